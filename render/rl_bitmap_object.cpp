// Drawing a stretched bitmap piece (type 11): the part visible in the band
// converted to a bitmap the blit slot takes, then blitted. The stored record
// is never written: the converted rows go into a temporary type-3 record
// that is the current bitmap object only for the blit.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "render/rasterisers.h"
#include "render/rl_bitmap_object.h"
#include "render/rl_bytes.h"
#include "render/synthesis.h"

namespace {

constexpr int16_t kMalformed = static_cast<int16_t>(kRPErrRenderList);
constexpr int16_t kNoMemory = static_cast<int16_t>(kRPErrNoMemory);

// Source pixel k of a stored row (phase counted in pixels).
uint8_t Mono(const uint8_t* row, uint32_t p) { return (row[p >> 3] >> (7 - (p & 7))) & 1; }
uint8_t Nibble(const uint8_t* row, uint32_t p) { return (p & 1) ? row[p >> 1] & 0x0F : row[p >> 1] >> 4; }

// The first source column (relative to the needed left) of destination
// column x' (relative to the destination left) when enlarging: the run of
// source column k' starts at floor(k' * dstW / srcW).
int32_t EnlargedSource(int64_t x, int64_t src, int64_t dst) { return static_cast<int32_t>(((x + 1) * src - 1) / dst); }

int32_t Clamp(int32_t v, int32_t n) { return std::clamp(v, 0, n - 1); }

// Writes the red, green, blue planes of one pixel (visW bytes apart); a
// pure black pixel becomes 1, 1, 1 so that it is told from "no ink".
void PutRgb(uint8_t* row, uint32_t vis_w, uint32_t x, uint32_t b, uint32_t g, uint32_t r) {
  if ((r | g | b) == 0) r = g = b = 1;
  row[x] = static_cast<uint8_t>(r);
  row[vis_w + x] = static_cast<uint8_t>(g);
  row[2 * vis_w + x] = static_cast<uint8_t>(b);
}

// The source row of output row j (relative to the needed top) when rows are
// replicated or taken one to one.
std::vector<int32_t> RowMap(const RLStretchPiece& p) {
  const int32_t vis_h = p.visH(), needed = p.neededBottom - p.neededTop;
  std::vector<int32_t> map(vis_h);
  for (int32_t j = 0; j < vis_h; ++j) {
    int32_t k;
    if (needed == vis_h) {
      k = j;
    } else if (p.srcH() < p.dstH()) {
      k = EnlargedSource(p.visTop - p.dstTop + j, p.srcH(), p.dstH()) - (p.neededTop - p.srcTop);
    } else {
      k = static_cast<int32_t>(int64_t(p.visTop - p.dstTop + j) * p.srcH() / p.dstH()) - (p.neededTop - p.srcTop);
    }
    map[j] = Clamp(k, p.rows);
  }
  return map;
}

uint32_t OutRowBytes(const RLStretchPiece& p) {
  return p.bitsPixel == 24 ? 3u * p.visW() : (uint32_t{p.bitsPixel} * p.visW() + 7) / 8;
}

void Finish(RLStretchPiece* p) {
  p->rows = static_cast<uint16_t>(p->visH());
  p->width = static_cast<uint16_t>(p->visW());
  p->rowBytes = static_cast<uint16_t>(OutRowBytes(*p));
  p->phase = 0;
}

}  // namespace

bool RLStretchPiece::Read(const RLObjectView& v, RLStretchPiece* p) {
  if (!v.record || !v.bits || v.size < sizeof(RPLSTRETCHOBJ)) return false;
  const uint8_t* h = v.record;
  auto i16 = [h](int at) { return static_cast<int16_t>(rl::Get16(h + at)); };
  p->srcLeft = i16(12), p->srcTop = i16(14), p->srcRight = i16(16), p->srcBottom = i16(18);
  p->dstLeft = i16(20), p->dstTop = i16(22), p->dstRight = i16(24), p->dstBottom = i16(26);
  p->neededLeft = i16(28), p->neededTop = i16(30), p->neededRight = i16(32), p->neededBottom = i16(34);
  p->visLeft = i16(36), p->visTop = i16(38), p->visRight = i16(40), p->visBottom = i16(42);
  p->synthesis = rl::Get32(h + 48);
  const uint8_t* d = h + 64;
  p->phase = d[1];
  p->rows = rl::Get16(d + 2);
  p->width = rl::Get16(d + 4);
  p->bitsPixel = d[7];
  p->rowBytes = rl::Get16(d + 8);
  p->paletteCount = rl::Get16(d + 16);
  p->palette = h + sizeof(RPLSTRETCHOBJ);
  p->bits = v.bits;
  if (d[6] != 1) return false;
  if (p->bitsPixel != 1 && p->bitsPixel != 4 && p->bitsPixel != 8 && p->bitsPixel != 24) return false;
  if (p->bitsPixel == 24) p->paletteCount = 0;
  if (p->srcW() <= 0 || p->srcH() <= 0 || p->dstW() <= 0 || p->dstH() <= 0) return false;
  if (p->rows == 0 || p->width == 0) return false;
  const uint64_t bits_at = uint64_t(v.bits - v.record);
  if (sizeof(RPLSTRETCHOBJ) + 3ull * p->paletteCount > bits_at) return false;
  if ((uint64_t{p->phase} + p->width) * p->bitsPixel > uint64_t{p->rowBytes} * 8) return false;
  return bits_at + uint64_t{p->rows} * p->rowBytes <= v.size;
}

int16_t RLSplitRGBPlanes(RLRENDERER*, RLStretchPiece* p, uint8_t* out) {
  const uint32_t w = p->width;
  for (uint32_t y = 0; y < p->rows; ++y) {
    const uint8_t* s = p->bits + size_t{y} * p->rowBytes + 3u * p->phase;
    uint8_t* o = out + size_t{y} * 3 * w;
    for (uint32_t x = 0; x < w; ++x) PutRgb(o, w, x, s[3 * x], s[3 * x + 1], s[3 * x + 2]);
  }
  p->rowBytes = static_cast<uint16_t>(3 * w);
  p->phase = 0;
  return 0;
}

int16_t RLEnlargeBitmap(RLRENDERER*, RLStretchPiece* p, uint8_t* out) {
  const int32_t vis_w = p->visW(), vis_h = p->visH();
  const uint32_t out_row = OutRowBytes(*p);
  // The stored pixel (phase counted) of each output column.
  std::vector<uint32_t> cols(vis_w);
  for (int32_t i = 0; i < vis_w; ++i)
    cols[i] = uint32_t(Clamp(EnlargedSource(p->visLeft - p->dstLeft + i, p->srcW(), p->dstW()) -
                                 (p->neededLeft - p->srcLeft),
                             p->width)) +
              p->phase;
  const std::vector<int32_t> rows = RowMap(*p);
  for (int32_t j = 0; j < vis_h; ++j) {
    uint8_t* o = out + size_t(j) * out_row;
    // Rows enlarged from one source row are the same bytes.
    if (j > 0 && rows[j] == rows[j - 1]) {
      std::memcpy(o, o - out_row, out_row);
      continue;
    }
    const uint8_t* s = p->bits + size_t(rows[j]) * p->rowBytes;
    switch (p->bitsPixel) {
      case 1:
        std::memset(o, 0, out_row);
        for (int32_t i = 0; i < vis_w; ++i) o[i >> 3] |= uint8_t(Mono(s, cols[i]) << (7 - (i & 7)));
        break;
      case 4:
        std::memset(o, 0, out_row);
        for (int32_t i = 0; i < vis_w; ++i) o[i >> 1] |= uint8_t(Nibble(s, cols[i]) << ((i & 1) ? 0 : 4));
        break;
      case 8:
        for (int32_t i = 0; i < vis_w; ++i) o[i] = s[cols[i]];
        break;
      default:
        for (int32_t i = 0; i < vis_w; ++i) {
          const uint32_t k = cols[i];
          PutRgb(o, vis_w, i, s[3 * k], s[3 * k + 1], s[3 * k + 2]);
        }
        break;
    }
  }
  Finish(p);
  return 0;
}

int16_t RLReduceBitmap(RLRENDERER*, RLStretchPiece* p, uint8_t* out) {
  const int32_t vis_w = p->visW(), vis_h = p->visH();
  const int32_t needed = p->neededBottom - p->neededTop;
  const uint32_t out_row = OutRowBytes(*p);
  std::vector<uint32_t> sums;
  try {
    sums.resize(3 * size_t{p->width});
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // Cell columns of output column i: [first[i], first[i + 1]).
  std::vector<int32_t> first(vis_w + 1);
  for (int32_t i = 0; i <= vis_w; ++i) {
    const int64_t x = p->visLeft - p->dstLeft + i;
    first[i] = std::clamp<int32_t>(static_cast<int32_t>(x * p->srcW() / p->dstW()) - (p->neededLeft - p->srcLeft), 0,
                                   p->width);
  }
  const bool row_cells = vis_h < needed;
  std::vector<int32_t> top(vis_h + 1);
  if (row_cells) {
    for (int32_t j = 0; j <= vis_h; ++j) {
      const int64_t y = p->visTop - p->dstTop + j;
      top[j] = std::clamp<int32_t>(static_cast<int32_t>(y * p->srcH() / p->dstH()) - (p->neededTop - p->srcTop), 0,
                                   p->rows);
    }
  } else {
    const std::vector<int32_t> map = RowMap(*p);
    for (int32_t j = 0; j < vis_h; ++j) top[j] = map[j];
  }
  for (int32_t j = 0; j < vis_h; ++j) {
    const int32_t r0 = top[j];
    const int32_t r1 = row_cells ? std::max(top[j + 1], r0 + 1) : r0 + 1;
    uint8_t* o = out + size_t(j) * out_row;
    std::memset(o, 0, out_row);
    for (int32_t i = 0; i < vis_w; ++i) {
      const int32_t c0 = std::min(first[i], p->width - 1);
      const int32_t c1 = std::max(first[i + 1], c0 + 1);
      const uint64_t cell = uint64_t(r1 - r0) * uint64_t(c1 - c0);
      if (p->bitsPixel == 4 || p->bitsPixel == 8) {
        const uint8_t* s = p->bits + size_t(std::min(r0, p->rows - 1)) * p->rowBytes;
        const uint32_t k = uint32_t(c0) + p->phase;
        if (p->bitsPixel == 8)
          o[i] = s[k];
        else
          o[i >> 1] |= uint8_t((i & 1) ? Nibble(s, k) : Nibble(s, k) << 4);
        continue;
      }
      uint64_t ones = 0, b = 0, g = 0, r = 0;
      for (int32_t y = r0; y < r1 && y < p->rows; ++y) {
        const uint8_t* s = p->bits + size_t(y) * p->rowBytes;
        for (int32_t x = c0; x < c1; ++x) {
          const uint32_t k = uint32_t(x) + p->phase;
          if (p->bitsPixel == 1) {
            ones += Mono(s, k);
          } else {
            b += s[3 * k], g += s[3 * k + 1], r += s[3 * k + 2];
          }
        }
      }
      if (p->bitsPixel == 1) {
        if (2 * ones >= cell) o[i >> 3] |= uint8_t(0x80 >> (i & 7));
      } else {
        PutRgb(o, vis_w, i, uint32_t(b / cell), uint32_t(g / cell), uint32_t(r / cell));
      }
    }
  }
  Finish(p);
  return 0;
}

namespace {

// Exact doubling of a 1-bit image through the edge-following doubler, then
// the visible part cut out, starting at bit 7, the bits past visW set.
int16_t DoubleMono(RLRENDERER* r, RLStretchPiece* p, uint8_t* out) {
  const uint32_t dw = 2u * p->width, drow = (dw + 7) / 8, drows = 2u * p->rows;
  std::vector<uint8_t> scratch;
  try {
    scratch.assign(size_t{drow} * drows + 1, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  RLBITMAPDESC source{p->phase, p->rows, p->width, 1, p->rowBytes, const_cast<uint8_t*>(p->bits)};
  RLBITMAPDESC target{0, static_cast<uint16_t>(drows), static_cast<uint16_t>(dw), 1, static_cast<uint16_t>(drow),
                      scratch.data()};
  RLDoubleMonoBitmap(r->context, source, target, false, 0, p->rows);
  const int32_t vis_w = p->visW(), vis_h = p->visH();
  const int32_t x0 = (p->visLeft - p->dstLeft) - 2 * (p->neededLeft - p->srcLeft);
  const int32_t y0 = (p->visTop - p->dstTop) - 2 * (p->neededTop - p->srcTop);
  const uint32_t out_row = (uint32_t(vis_w) + 7) / 8;
  for (int32_t j = 0; j < vis_h; ++j) {
    const int32_t y = Clamp(y0 + j, int32_t(drows));
    const uint8_t* s = scratch.data() + size_t(y) * drow;
    uint8_t* o = out + size_t(j) * out_row;
    std::memset(o, 0xFF, out_row);
    for (int32_t i = 0; i < vis_w; ++i)
      if (!Mono(s, uint32_t(Clamp(x0 + i, int32_t(dw))))) o[i >> 3] &= uint8_t(~(0x80 >> (i & 7)));
  }
  Finish(p);
  return 0;
}

}  // namespace

namespace {

// Doubles a marked piece's bordered rows by resolution synthesis into rows
// (top row first) and makes the piece describe them in the doubled image,
// whose rows the recorder numbers from source top + 2 and whose columns from
// source left. 0 with nothing to draw when synthesis is not there.
int16_t Synthesise(RLRENDERER* r, RLStretchPiece* p, std::vector<uint8_t>* rows, bool* drawn) {
  *drawn = false;
  const SynthesisOps* ops = r->synthesisOps;
  if (!ops || !ops->RefinaInitRE || !ops->DoRefinaRE) return 0;
  if (p->bitsPixel != 24) return kMalformed;
  const int32_t w = p->width, h = p->rows;
  if (w < 5 || h < 5) return kMalformed;
  const int32_t out_w = 2 * w - 8, out_h = 2 * h - 8;
  if (3 * out_w > 0xFFFF || out_h > 0xFFFF) return kMalformed;
  if (!r->synthesis) {
    REFINAREHANDLE* handle = nullptr;
    const int32_t st = ops->RefinaInitRE(&handle);
    if (st < 0) return static_cast<int16_t>(st);
    r->synthesis = handle;
  }
  // The synthesis takes rows of exactly 3w bytes, the last in memory on top.
  std::vector<uint8_t> in, out;
  try {
    in.resize(size_t(3) * w * h);
    out.assign(size_t(3) * out_w * out_h, 0);
    rows->resize(out.size());
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(in.data() + size_t(h - 1 - y) * 3 * w, p->bits + size_t(y) * p->rowBytes + 3u * p->phase,
                size_t(3) * w);
  int32_t rect[4] = {};
  uint8_t* buffer = out.data();
  const int32_t st = ops->DoRefinaRE(r->synthesis, p->neededLeft, p->neededTop, p->neededLeft + w, p->neededTop + h,
                                     in.data(), rect, &buffer);
  if (st < 0) return static_cast<int16_t>(st);
  if (st > 0 || rect[2] - rect[0] != out_w || rect[3] - rect[1] != out_h) return kMalformed;
  for (int32_t y = 0; y < out_h; ++y)
    std::memcpy(rows->data() + size_t(y) * 3 * out_w, out.data() + size_t(out_h - 1 - y) * 3 * out_w,
                size_t(3) * out_w);
  const int32_t left = 2 * p->neededLeft - p->srcLeft, top = 2 * p->neededTop - p->srcTop + 2;
  p->srcRight = static_cast<int16_t>(2 * (p->srcRight - 4) - p->srcLeft);
  p->srcBottom = static_cast<int16_t>(2 * p->srcBottom - p->srcTop - 6);
  p->srcTop = static_cast<int16_t>(p->srcTop + 2);
  p->neededLeft = static_cast<int16_t>(left), p->neededRight = static_cast<int16_t>(left + out_w);
  p->neededTop = static_cast<int16_t>(top), p->neededBottom = static_cast<int16_t>(top + out_h);
  p->bits = rows->data();
  p->rows = static_cast<uint16_t>(out_h);
  p->width = static_cast<uint16_t>(out_w);
  p->rowBytes = static_cast<uint16_t>(3 * out_w);
  p->phase = 0;
  *drawn = p->srcW() > 0 && p->srcH() > 0;
  return 0;
}

}  // namespace

int16_t RLDrawBitmapObject(RLRENDERER* r) {
  RLPLAYSTATE& s = r->play;
  if (!s.stretched.record) return kMalformed;
  RLStretchPiece p;
  if (!RLStretchPiece::Read(s.stretched, &p)) return kMalformed;
  if (p.visW() <= 0 || p.visH() <= 0) return 0;
  std::vector<uint8_t> synthesised;
  if (p.synthesis != 0) {
    bool drawn = false;
    if (const int16_t st = Synthesise(r, &p, &synthesised, &drawn)) return st;
    if (!drawn) return 0;
  }
  if (p.bitsPixel == 24 && 3u * uint32_t(std::max(p.visW(), int32_t{p.width})) > 0xFFFF) return kMalformed;
  // The temporary type-3 record: header, palette, padding to 4, rows.
  const bool rgb = p.bitsPixel == 24;
  const bool same = p.srcW() == p.dstW() && p.srcH() == p.dstH();
  const size_t palette = 3 * size_t{p.paletteCount};
  const size_t bits_at = (sizeof(RPLBITMAPOBJ) + palette + 4) & ~size_t{3};
  // Unscaled pieces keep all their stored rows; the others are cut to the
  // visible rectangle.
  const size_t out_size = same ? size_t{p.rows} * (rgb ? 3u * p.width : p.rowBytes)
                               : size_t(p.visH()) * (rgb ? 3u * p.visW() : (uint32_t{p.bitsPixel} * p.visW() + 7) / 8);
  std::vector<uint8_t> object;
  try {
    object.assign(bits_at + out_size + 1, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  uint8_t* out = object.data() + bits_at;
  int16_t st = 0;
  if (same && !rgb) {
    std::memcpy(out, p.bits, out_size);
  } else if (same) {
    st = RLSplitRGBPlanes(r, &p, out);
  } else if (p.dstW() < p.srcW()) {
    st = RLReduceBitmap(r, &p, out);
  } else if (p.bitsPixel == 1 && p.dstW() == 2 * p.srcW() && p.dstH() == 2 * p.srcH()) {
    st = DoubleMono(r, &p, out);
  } else {
    st = RLEnlargeBitmap(r, &p, out);
  }
  if (st != 0) return st;
  // The converted rows' header; the 16-bit fields were checked by the size
  // of the band (visW, visH) or come from the stored header.
  uint8_t* d = object.data() + 12;
  d[1] = p.phase;
  rl::Put16(d + 2, p.rows);
  rl::Put16(d + 4, p.width);
  d[6] = rgb ? 3 : 1;
  d[7] = rgb ? 8 : p.bitsPixel;
  rl::Put16(d + 8, rgb ? static_cast<uint16_t>(p.rowBytes / 3) : p.rowBytes);
  rl::Put16(d + 16, p.paletteCount);
  if (palette) std::memcpy(object.data() + sizeof(RPLBITMAPOBJ), p.palette, palette);
  const RLObjectView selected = s.bitmap;
  s.bitmap = RLObjectView{object.data(), static_cast<uint32_t>(object.size()), out};
  st = r->slots.blit ? r->slots.blit(r) : 0;
  s.bitmap = selected;
  return st;
}
