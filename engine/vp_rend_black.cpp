// The band renderer's black: black-plane processing set-up and flush, pure
// black pulled out of the colour band, white thinning of composite black
// and the rows kept for the next band.
#include <algorithm>
#include <cstring>

#include "engine/engine_status.h"
#include "engine/kf_black.h"
#include "engine/vp_rend_impl.h"

namespace {

// Five rows of eight pattern bytes, one row per intensity.
constexpr uint8_t kWhiteFill[40] = {
    0x54, 0x61, 0x56, 0xA9, 0x56, 0xAC, 0x51, 0x96,  //
    0x16, 0x69, 0x64, 0xA9, 0x16, 0x64, 0x61, 0x96,  //
    0x16, 0x61, 0x61, 0x81, 0x16, 0x61, 0x61, 0x16,  //
    0x14, 0x21, 0x61, 0x81, 0x14, 0x61, 0x61, 0x16,  //
    0x14, 0x21, 0x60, 0x01, 0x14, 0x61, 0x41, 0x16,  //
};

// With 20, the cancel question is asked at rows 19, 39, 59 and so on.
constexpr uint32_t kYieldRows = 20;

// The planes of one row lie one after another. With 3 planes of 100 bytes, plane 1 of row 2 starts
// at byte 700; the size_t keeps the product from wrapping at 32 bits on 64-bit builds.
uint8_t* PlaneRow(const DEVBITMAP* h, uint32_t row, uint32_t plane) {
  return h->bits + (size_t(row) * h->planes + plane) * h->widthBytes;
}

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Gives 0, 2 or 3; kind 1 comes only from the adjustment in SetUpBlackPlanes, which has already
// turned away a depth of 0.
uint32_t KindOfColourDepth(uint16_t depth) { return depth == 1 ? 0 : depth <= 32 ? 2 : 3; }

}  // namespace

// Sizes and starts black-plane processing for the page. If the page has nothing to process, it
// sets the mode to 0 and answers 0, so the page goes on without it; a negative answer is a real
// failure.
int32_t VPRenderer::Impl::SetUpBlackPlanes() {
  PrintModeView mode = Mode();
  if (mode.ColourDepth() == 0) {
    mode.SetBlackPlaneMode(0);
    return 0;
  }
  // The dyes as the bands will be halftoned, from the page's defaults.
  colour = context->colourBand ? context->colourBand : colour;
  black = context->blackBand ? context->blackBand : black;
  cx = mode.ColourXRes(), cy = mode.ColourYRes();
  // A mode without a black resolution of its own uses the colour one.
  bx = mode.BlackXRes() ? mode.BlackXRes() : cx;
  by = mode.BlackYRes() ? mode.BlackYRes() : cy;
  if (!colour || !colour->header || FillConfiguration() < 0 || config.dyeCount < 4) {
    // Without the page's colour band there is nothing to process.
    rowBlock.Free();
    mode.SetBlackPlaneMode(0);
    return 0;
  }
  // The widest plane on each side of firstColourPlane is taken, so that the buffers hold a
  // halftoned row even where it is longer than the bitmap's.
  uint32_t layout_black = 0, layout_colour = 0;
  for (uint16_t n = 0; n < raster.planeCount; ++n) {
    if (n < firstColourPlane) layout_black = std::max<uint32_t>(layout_black, planes[n].width);
    else layout_colour = std::max<uint32_t>(layout_colour, planes[n].width);
  }
  rowBlock.Free();

  const DEVBITMAP* ch = colour->header;
  blackRowLen = black && black->header ? black->header->widthBytes : 0;
  // Divides by the bytes per pixel: 2400 bytes at 24 bits give 800. Depths below 8 bits divide by
  // 1 and keep the full row.
  colourRowLen = ch->widthBytes / std::max<uint32_t>(1, ch->bitsPixel / 8);
  const PrintModeView::Plane d0 = mode.Descriptor(0), d1 = mode.Descriptor(1);
  const int fc = mode.FirstColour();
  // Without a black band its row length is derived from colour: a colour row of 100 becomes 200
  // when plane 0 has twice the x resolution of plane 1.
  if (blackRowLen == 0) {
    blackRowLen = colourRowLen;
    if (d0.xRes == 2 * d1.xRes) {
      blackRowLen *= 2;
    } else if (fc >= 0 && mode.Descriptor(fc).xRes == 2 * cx && mode.ColourDepth() == 32) {
      blackRowLen *= 4;
      colourRowLen *= 4;
    }
  }
  const uint32_t kf_black = std::max(blackRowLen, layout_black);
  const uint32_t kf_colour = std::max(colourRowLen, layout_colour);

  kfKind = int32_t(KindOfColourDepth(mode.ColourDepth()));
  // 0 means equal x resolutions, 1 equal y only, 2 neither. 1200x600 against 600x600 gives 1, and
  // 1200x1200 against 600x600 gives 2.
  int32_t relation = d0.xRes == d1.xRes ? 0 : d0.yRes == d1.yRes ? 1 : 2;
  kfRowsPerInput = 1;
  if (relation == 2) {
    // When both resolutions differ, kind 0 becomes 1, while kinds 2 and 3 stay as they are.
    if (kfKind != 2 && kfKind != 3) kfKind = 1;
    kfRowsPerInput = 2;
  }
  const uint16_t kdepth = mode.BlackDepth();
  // The factors multiply: relation 2 with a black depth of 16 gives 4 rows per input row, and with
  // 128 it gives 6.
  if (kdepth == 16 || kdepth == 32) kfRowsPerInput *= 2;
  if (kdepth == 128) kfRowsPerInput *= 3;

  const uint32_t size = KFGetBuffSize(kfKind, kf_black, kf_colour);
  if (size == 0) return kEngNoMemory;
  if (int32_t s = kfState.Allocate(pool, size); s < 0) return s;
  // Room for two black rows, the most that SaveBlackRows keeps.
  if (int32_t s = lineBuffer.Allocate(pool, 2 * std::max<uint32_t>(blackRowLen, 1)); s < 0) return s;
  lineRows = 0;
  const int32_t status = KFInit(kfState.data(), kfKind, relation, dyes, kf_black, kf_colour, self);
  if (status < 0) {
    FreeBlackPlanes();
    return status;
  }
  // FlushBlackPlanes falls back on these lengths for planes whose width was not recorded from a
  // processed group.
  kfBlackRow = kf_black, kfColourRow = kf_colour;
  // Set last, so that the flag is true only when the state, the line buffer and the initialisation
  // all succeeded.
  bppActive = true;
  return 0;
}

// Can be called at any time, also when nothing is allocated; StartPage, EndPage and a failed
// set-up rely on that.
void VPRenderer::Impl::FreeBlackPlanes() {
  kfState.Free();
  lineBuffer.Free();
  lineRows = 0;
  bppActive = false;
}

int32_t VPRenderer::Impl::ProcessBlackPlanes(THTRaster* group) {
  // The widths of the group are noted so that a later flush can build rows of the same size. The
  // group itself serves as both input and output.
  heldPlanes = std::min<uint16_t>(group->planeCount, kMaxPlanes);
  for (uint16_t n = 0; n < heldPlanes; ++n) heldWidths[n] = group->planes[n].width;
  return KFProcessRaster(kfState.data(), group, group, self);
}

// Sends every group black-plane processing still holds, with the band
// bitmaps set aside: the rows it holds belong to the band before.
int32_t VPRenderer::Impl::FlushBlackPlanes() {
  if (!kfState.data()) return 0;
  // The group: the black dye's rows at the black row length, the others at
  // the colour row length.
  uint32_t count = 0;
  // Finds the lowest y resolution among dyes 1 to 3 that have one; failing that, dye 0's is used,
  // and at last 1, so it is not 0.
  uint16_t smallest = 0xFFFF;
  for (int i = 1; i < 4; ++i)
    if (dyes[i].resY) smallest = std::min(smallest, dyes[i].resY);
  if (smallest == 0xFFFF) smallest = dyes[0].resY ? dyes[0].resY : 1;
  THTPlane group_planes[kMaxPlanes];
  uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i) {
    // Two levels need one bit, three or four need two, and more need three. A dye at 1200 with
    // four levels, where the smallest is 600, thus takes 2 x 2 = 4 planes.
    const uint32_t bits = dyes[i].levels > 4 ? 3 : dyes[i].levels > 2 ? 2 : 1;
    const uint32_t rows = (dyes[i].resY > smallest ? 2 : 1) * bits;
    for (uint32_t n = 0; n < rows && count < kMaxPlanes; ++n) {
      const uint32_t len = count < heldPlanes ? heldWidths[count] : i == 0 ? kfBlackRow : kfColourRow;
      group_planes[count++] = THTPlane{nullptr, uint16_t(len), 0, 0, 1};
      // Each row is rounded up to an even length, 101 to 102. The loop that hands out addresses
      // must round the same way or the rows would run past the block.
      bytes += (len + 1) & ~1u;
    }
  }
  PoolBlock block;
  if (int32_t s = block.Allocate(pool, bytes); s < 0) return s;
  uint32_t at = 0;
  for (uint32_t n = 0; n < count; ++n) {
    group_planes[n].row = block.data() + at;
    at += (group_planes[n].width + 1u) & ~1u;
  }
  THTRaster group{dyes, group_planes, uint16_t(count), 4, 0, smallest};

  // The members are changed for the flush and put back after the loop, so no return may be added
  // in between.
  const int32_t saved_colour_dye = firstColourDye, saved_black_dye = blackDye;
  const uint16_t saved_first_plane = firstColourPlane;
  const uint32_t saved_bits = kBits, saved_tall = kTall;
  BITMAP_OBJ* saved_colour = colour;
  BITMAP_OBJ* saved_black = black;
  // Moving the planes out leaves plane1 and plane2 empty, so the new band's extracted black cannot
  // mix with the held rows.
  std::unique_ptr<BITMAP_OBJ> saved_plane1 = std::move(plane1), saved_plane2 = std::move(plane2);
  blackDye = 0, firstColourDye = 1;
  kBits = dyes[0].levels > 4 ? 3 : dyes[0].levels > 2 ? 2 : 1;
  kTall = dyes[0].resY > smallest ? 2 : 1;
  firstColourPlane = uint16_t(kBits * kTall);
  colour = nullptr;
  if (combine) black = nullptr;
  // The held rows are the last band's: their black is in the line buffer.
  currentRow = 0;
  flushing = true;

  int32_t status = 0;
  while (status >= 0) {
    // A positive answer means that the group was filled and must be sent, 0 that nothing is left,
    // and a negative one is an error. A failed send ends the loop as well, and the saved state is
    // still restored.
    const int32_t released = KFFlush(kfState.data(), &group, self);
    if (released <= 0) {
      if (released < 0) status = released;
      break;
    }
    status = SendGroup(&group);
  }

  flushing = false;
  colour = saved_colour, black = saved_black;
  plane1 = std::move(saved_plane1), plane2 = std::move(saved_plane2);
  blackDye = saved_black_dye, firstColourDye = saved_colour_dye, firstColourPlane = saved_first_plane;
  kBits = saved_bits, kTall = saved_tall;
  return status;
}

// Turns some black pixels of a one-bit composite band white, following a pattern that repeats
// every eight rows, but spares black next to certain white neighbours. A set bit in all three
// planes is white, and a clear bit in all three is black.
void VPRenderer::Impl::ThinWhite() {
  const DEVBITMAP* h = colour->header;
  // The pattern table has five rows, so an intensity above 4 would read past its end.
  if (h->planes < 3 || h->bitsPixel != 1 || page->intensity > 4) return;
  const uint32_t bytes = (h->width + 7u) / 8u, height = h->height;
  const uint8_t* pattern = kWhiteFill + page->intensity * 8u;
  auto white = [&](uint32_t row, uint32_t j) -> uint8_t {
    return PlaneRow(h, row, 0)[j] & PlaneRow(h, row, 1)[j] & PlaneRow(h, row, 2)[j];
  };
  for (uint32_t i = 0; i < height; ++i) {
    const uint8_t p = pattern[i % 8];
    uint8_t* const r = PlaneRow(h, i, 0);
    uint8_t* const g = PlaneRow(h, i, 1);
    uint8_t* const b = PlaneRow(h, i, 2);
    // Repeats the pattern byte in all eight bytes: 0x54 becomes 0x5454545454545454.
    const uint64_t p8 = p * 0x0101010101010101ull;
    for (uint32_t j = 0; j < bytes; ++j) {
      // Eight bytes at a time where none is black under the pattern (most
      // of a page): they would each be passed over.
      if (j % 8 == 0 && j + 8 <= bytes && !(p8 & ~(Word(r + j) | Word(g + j) | Word(b + j)))) {
        // Together with the loop's own step this moves on eight bytes, so j stays a multiple of 8
        // for the next word test.
        j += 7;
        continue;
      }
      uint8_t c = uint8_t(p & ~(r[j] | g[j] | b[j]));
      if (!c) continue;
      // The row above has already been thinned, so its new white pixels count here; the row below
      // is still as received. Beyond the band's edges there is no white.
      const uint8_t d = i > 0 ? white(i - 1, j) : 0;
      const uint8_t e = i + 1 < height ? white(i + 1, j) : 0;
      const uint8_t a = uint8_t(r[j] & g[j] & b[j] & (d | e));
      // A pixel is spared where the row above or below has at least two white pixels side by side,
      // or where it adjoins a white pixel that continues up or down. Above, 0x18 spares both its
      // bits, while a lone 0x10 spares none there.
      const uint8_t lose = uint8_t((d & ((d >> 1) | (d << 1))) | (e & ((e >> 1) | (e << 1))) | (a >> 1) | (a << 1));
      c = uint8_t(c & ~lose);
      r[j] |= c, g[j] |= c, b[j] |= c;
    }
  }
}

// Moves the black pixels of the colour band into the given plane and leaves white in their place,
// so that they are not printed again in colour. Resolutions that are not in a 1:1 or 1:2 ratio are
// left alone with an answer of 0.
int32_t VPRenderer::Impl::ExtractBlack(BITMAP_OBJ* into, bool for_plane1) {
  const DEVBITMAP* ch = colour->header;
  const DEVBITMAP* kh = into->header;
  const uint16_t format = Mode().ColourFormat();
  if (!cx || !cy) return 0;
  const uint32_t xs = bx / cx, ys = by / cy;
  if ((xs != 1 && xs != 2) || (ys != 1 && ys != 2) || bx % cx || by % cy) return 0;
  // For plane1, while processing state exists, the value 1 counts as black like 0 in the 8-bit
  // formats.
  const bool low_too = for_plane1 && kfState.data();
  const uint32_t colour_bytes = (ch->width + 7u) / 8u;
  const uint32_t black_bytes = (kh->width + 7u) / 8u;

  auto put = [&](uint32_t black_row, uint32_t j, uint8_t bits) {
    if (!bits) return;
    // Each colour row fills ys black rows, and rows or bytes outside the plane are dropped. At
    // double width 0x80 becomes 0xC000, written as 0xC0 and then 0x00.
    for (uint32_t dy = 0; dy < ys; ++dy) {
      const uint32_t row = black_row + dy;
      if (row >= kh->height) return;
      uint8_t* out = PlaneRow(kh, row, 0);
      if (xs == 1) {
        if (j < black_bytes) out[j] |= bits;
      } else if (2 * j + 1 < black_bytes) {
        const uint16_t d = DoubledBits(bits);
        out[2 * j] |= uint8_t(d >> 8), out[2 * j + 1] |= uint8_t(d);
      }
    }
  };

  for (uint32_t row = 0; row < ch->height; ++row) {
    // A cancelled job leaves the band partly converted, which ReceiveBitmaps answers by returning
    // before anything of it is sent.
    if (row % kYieldRows == kYieldRows - 1 && Yield()) return kEngCancelled;
    const uint32_t black_row = row * ys;
    if (format == 1) {
      if (ch->planes < 3) return kRendErrFormat;
      uint8_t* r = PlaneRow(ch, row, 0);
      uint8_t* g = PlaneRow(ch, row, 1);
      uint8_t* b = PlaneRow(ch, row, 2);
      for (uint32_t j = 0; j < colour_bytes; ++j) {
        // Eight bytes at a time where none is black (most of a page).
        if (j % 8 == 0 && j + 8 <= colour_bytes && !~(Word(r + j) | Word(g + j) | Word(b + j))) {
          j += 7;
          continue;
        }
        const uint8_t bits = uint8_t(~(r[j] | g[j] | b[j]));
        if (!bits) continue;
        r[j] |= bits, g[j] |= bits, b[j] |= bits;
        put(black_row, j, bits);
      }
    } else if (format == 2 || format == 64) {
      // Format 2 holds one 8-bit plane and format 64 three; in both a pixel is a byte, where 255
      // serves as white.
      const uint32_t planes = format == 2 ? 1 : 3;
      if (ch->planes < planes || ch->bitsPixel != 8) return kRendErrFormat;
      uint8_t* p[3] = {PlaneRow(ch, row, 0), planes == 3 ? PlaneRow(ch, row, 1) : nullptr,
                       planes == 3 ? PlaneRow(ch, row, 2) : nullptr};
      for (uint32_t j = 0; j * 8 < ch->width; ++j) {
        uint8_t bits = 0;
        for (uint32_t k = 0; k < 8 && j * 8 + k < ch->width; ++k) {
          const uint32_t x = j * 8 + k;
          const uint8_t last = planes == 3 ? p[2][x] : p[0][x];
          // With three planes the first two must be exactly 0; only the last may have the value 1,
          // and only when low_too is set.
          const bool black = (planes == 1 || (p[0][x] == 0 && p[1][x] == 0)) && (last == 0 || (low_too && last == 1));
          if (!black) continue;
          // The leftmost pixel goes to the highest bit, as in the one-bit planes: pixel 0 gives
          // 0x80 and pixel 7 gives 0x01.
          bits |= uint8_t(0x80 >> k);
          for (uint32_t q = 0; q < planes; ++q) p[q][x] = 255;
        }
        put(black_row, j, bits);
      }
    } else {
      return kRendErrFormat;
    }
  }
  return 0;
}

// Keeps the band's last black rows (one input row of them) for the first
// group of the next band, which black-plane processing sends one row late.
void VPRenderer::Impl::SaveBlackRows() {
  if (!lineBuffer.data() || blackRowLen == 0) return;
  const uint32_t n = std::min<uint32_t>(blackRowsPerInput, 2);
  // Rows or row ends that the band cannot supply keep 0xFF, also when there is no black bitmap at
  // all.
  std::memset(lineBuffer.data(), 0xFF, lineBuffer.size());
  lineRows = n;
  if (!black) return;
  const DEVBITMAP* h = black->header;
  const uint32_t bytes = std::min<uint32_t>(blackRowLen, h->widthBytes);
  for (uint32_t i = 0; i < n; ++i) {
    // Signed arithmetic handles a band shorter than n: with a height of 1 and n of 2 the rows are
    // -1 and 0, and the first is skipped.
    const int64_t row = int64_t(h->height) - n + i;
    if (row < 0) continue;
    std::memcpy(lineBuffer.data() + size_t(i) * blackRowLen, PlaneRow(h, uint32_t(row), 0), bytes);
  }
}
