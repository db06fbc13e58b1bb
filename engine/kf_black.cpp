/*
 * Holds each row group back for one call so that dots can be added where black is solid in the
 * previous, held and next group alike. KFInit carves the caller's block into a work record, two
 * rasters and three masks. KFProcessRaster copies the new group into the free raster, builds its
 * mask, then finishes the raster held from the call before and copies it out. KFFlush copies out
 * the last group without dots, as it has no next mask. All state lives in the block, and
 * processing and flushing need the marker that KFInit writes.
 */
#include "engine/kf_black.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "engine/common/cv_plane.h"
#include "engine/engine_status.h"

namespace {

constexpr int kDyes = 4;
constexpr int kMaxPlanes = 12;  // two black, three per colour dye

// One of the two rasters: its planes point into the row memory after the
// work record.
struct KFRaster {
  THTRaster raster;
  THTPlane planes[kMaxPlanes];
};

// A mask row: a bit per colour pixel, 1 where the pixel is fully black.
struct KFMask {
  THTPlane plane;
};

// The work record at the head of the block; row memory follows it.
struct KFWork {
  uint32_t marker;
  int32_t kind;
  int32_t mode;
  uint32_t size;
  uint32_t blackRow;   // row lengths plus 7, lowered to a multiple of 4
  uint32_t colourRow;
  KFRaster rasters[2];
  uint32_t held;       // index of the raster that holds the previous group
  THTDye dyes[kDyes];
  int32_t black1, black2, cyan, magenta;  // plane indexes, -1 when absent
  KFMask masks[3];                        // previous, middle, next
  uint32_t toggle;
  uint32_t groups;
  uint8_t pairs[256];
};

constexpr uint32_t kMarker = 0x4B465752;  // "KFWR"

// The result is a multiple of 4 and exceeds n by 4 to 7: 5 gives 12, 8 gives 12, 9 gives 16. Fill
// relies on this to read mask rows in whole words.
uint32_t Rounded(uint32_t n) { return (n + 7) & ~3u; }

// Row bytes one raster of a kind takes.
uint64_t RasterBytes(int32_t kind, uint64_t a, uint64_t b) {
  switch (kind) {
    case 0: return a + 3 * b;
    case 1: return 2 * a + 3 * b;
    case 2: return 2 * a + 6 * b;
    case 3: return 2 * a + 9 * b;
    default: return 0;
  }
}

// A level count not listed here gives 0 bits, so KFInit makes no planes for that dye.
int BitsOf(uint16_t levels) {
  if (levels == 2) return 1;
  if (levels == 3 || levels == 4) return 2;
  if (levels == 8) return 3;
  return 0;
}

bool IsBlack(int32_t kind) { return kind == 0 || kind == 1; }

// The first byte goes to the top, so bit 31 is the leftmost pixel and a shift by one moves a whole
// word by one pixel across byte borders.
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Or32(uint8_t* p, uint32_t v) {
  p[0] |= uint8_t(v >> 24), p[1] |= uint8_t(v >> 16), p[2] |= uint8_t(v >> 8), p[3] |= uint8_t(v);
}

KFWork* WorkOf(void* work) {
  auto* w = static_cast<KFWork*>(work);
  return w && w->marker == kMarker ? w : nullptr;
}

uint8_t* RowMemory(KFWork* w) { return reinterpret_cast<uint8_t*>(w) + sizeof(KFWork); }

// Copies a group's planes: the dirty span's bytes, zero elsewhere.
void CopyGroup(const THTRaster& from, THTRaster& to) {
  const uint16_t n = std::min(from.planeCount, to.planeCount);
  for (uint16_t i = 0; i < n; ++i) {
    const THTPlane& s = from.planes[i];
    THTPlane& d = to.planes[i];
    if (!d.row) continue;
    // Clearing the whole row first removes the bytes of the group that used this raster before;
    // the copy below touches only the dirty span.
    std::memset(d.row, 0, d.width);
    d.dirtyStart = s.dirtyStart, d.dirtyCount = s.dirtyCount, d.step = s.step;
    if (s.dirtyCount == 0 || !s.row) continue;
    // Both ends are limited to the narrower of the two rows, so a span reaching past either one is
    // cut.
    const uint32_t start = std::min<uint32_t>(s.dirtyStart, std::min(s.width, d.width));
    const uint32_t end = std::min<uint32_t>(uint32_t(s.dirtyStart) + s.dirtyCount, std::min(s.width, d.width));
    if (end > start) std::memcpy(d.row + start, s.row + start, end - start);
  }
}

// The black plane's dirty span in black bytes, for the mask builders.
void BlackSpan(const KFWork& w, const THTRaster& r, uint32_t* start, uint32_t* end) {
  *start = *end = 0;
  // Widens the span to cover both planes, including a gap between them; equal ends mean nothing
  // has been added yet.
  auto add = [&](int32_t index) {
    if (index < 0 || index >= r.planeCount) return;
    const THTPlane& p = r.planes[index];
    if (p.dirtyCount == 0) return;
    const uint32_t s = p.dirtyStart, e = uint32_t(p.dirtyStart) + p.dirtyCount;
    if (*end == *start) *start = s, *end = e;
    else *start = std::min(*start, s), *end = std::max(*end, e);
  };
  add(w.black1);
  if (w.kind != 0) add(w.black2);
}

// An absent plane or a position past the row reads as 0, which means not black, so callers need no
// bounds checks.
uint8_t BlackByte(const THTRaster& r, int32_t index, uint32_t at) {
  if (index < 0 || index >= r.planeCount) return 0;
  const THTPlane& p = r.planes[index];
  return p.row && at < p.width ? p.row[at] : 0;
}

// Builds the mask of a group into `mask`.
void BuildMask(const KFWork& w, const THTRaster& r, KFMask& mask) {
  THTPlane& m = mask.plane;
  std::memset(m.row, 0, m.width);
  m.dirtyStart = m.dirtyCount = 0;
  uint32_t bs = 0, be = 0;
  BlackSpan(w, r, &bs, &be);
  if (be <= bs) return;
  uint32_t ms, me;
  if (w.mode == 0) {
    ms = bs & ~3u, me = (be + 3) & ~3u;
  } else {
    // Two black bytes make one mask byte, so the span is widened to 8 black bytes and halved:
    // black bytes 10 to 20 (bs 10, be 21) become mask bytes 4 to 11.
    ms = (bs & ~7u) / 2, me = ((be + 7) & ~7u) / 2;
  }
  me = std::min<uint32_t>(me, m.width & ~3u);
  if (me <= ms) return;
  m.dirtyStart = static_cast<uint16_t>(ms);
  m.dirtyCount = static_cast<uint16_t>(me - ms);
  const bool both = w.kind >= 2 && r.planeCount != 7;
  for (uint32_t at = ms; at < me; ++at) {
    uint8_t v = 0;
    if (w.mode == 0) {
      v = BlackByte(r, w.black1, at);
      if (both) v &= BlackByte(r, w.black2, at);
    } else if (w.mode == 1) {
      // Each black byte yields four mask bits, the left byte the upper four: 0xFF and 0xC0 give
      // 0xF8.
      v = uint8_t(w.pairs[BlackByte(r, w.black1, 2 * at)] << 4 | w.pairs[BlackByte(r, w.black1, 2 * at + 1)]);
    } else {
      // Per 4 black bytes of both rows: a zero word of either gives nothing.
      const uint32_t word = (2 * at) & ~3u;
      uint32_t a = 0, b = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        a = a << 8 | BlackByte(r, w.black1, word + k);
        b = b << 8 | BlackByte(r, w.black2, word + k);
      }
      if (a != 0 && b != 0) {
        // A mask bit needs its pixel pair black in both rows, that is four black pixels in a
        // square.
        const uint32_t both_rows = a & b;
        const uint32_t half = (2 * at) & 3u;  // 0: first two bytes, 2: last two
        // With at 5, word is 8 and half is 2, so hi is black byte 10 and lo is byte 11.
        const uint8_t hi = uint8_t(both_rows >> (24 - 8 * half));
        const uint8_t lo = uint8_t(both_rows >> (16 - 8 * half));
        v = uint8_t(w.pairs[hi] << 4 | w.pairs[lo]);
      }
    }
    m.row[at] = v;
  }
}

// Adds the checkerboard under black interiors of the raster to finish.
void Fill(KFWork& w, THTRaster& r) {
  const THTPlane& p = w.masks[0].plane;
  const THTPlane& c = w.masks[1].plane;
  const THTPlane& n = w.masks[2].plane;
  const uint32_t toggle = w.toggle;
  // The toggle flips before the early returns, so cyan and magenta keep alternating by group even
  // when a group gets no dots.
  w.toggle ^= 1;
  if (p.dirtyCount == 0 || c.dirtyCount == 0 || n.dirtyCount == 0) return;
  // Only the part common to all three spans can be black in all three masks, so the work is
  // limited to it.
  const uint32_t start = std::max({p.dirtyStart, c.dirtyStart, n.dirtyStart}) & ~3u;
  uint32_t end = std::min({uint32_t(p.dirtyStart) + p.dirtyCount, uint32_t(c.dirtyStart) + c.dirtyCount,
                           uint32_t(n.dirtyStart) + n.dirtyCount});
  end = std::min<uint32_t>((end + 3) & ~3u, c.width & ~3u);
  if (end <= start) return;
  const int32_t target = toggle == 0 ? w.cyan : w.magenta;
  if (target < 0 || target >= r.planeCount) return;
  THTPlane& out = r.planes[target];
  // With bit 31 leftmost, cyan takes the odd pixel positions of a word and magenta the even ones,
  // which staggers the dots from group to group.
  const uint32_t keep = toggle == 0 ? 0x55555555u : 0xAAAAAAAAu;
  auto all = [&](uint32_t at) { return Load32(p.row + at) & Load32(c.row + at) & Load32(n.row + at); };
  uint32_t before = 0;  // the preceding position's m
  uint32_t m = all(start);
  for (uint32_t at = start; at < end; at += 4) {
    // Beyond the end counts as not black, so the last pixel of the span never gets a dot.
    const uint32_t next = at + 4 < end ? all(at + 4) : 0;
    if (m != 0) {
      // Keeps a pixel only if its left and right neighbours are black too, with before and next
      // supplying the neighbours across word borders. For m 0x0FF00000 between zero words, u is
      // 0x07E00000 and the cyan dots are 0x05400000.
      const uint32_t u = m & (m >> 1 | before << 31) & (m << 1 | next >> 31);
      const uint32_t dots = u & keep;
      if (dots && out.row && at + 4 <= out.width) Or32(out.row + at, dots);
    }
    before = m;
    m = next;
  }
}

// Opens the span to the whole row before CVPlaneSetDirty, since Fill may have put dots outside the
// span that came with the group and CopyGroup copies only what the span covers.
void Redirty(THTRaster& r, int32_t index) {
  if (index < 0 || index >= r.planeCount) return;
  THTPlane& p = r.planes[index];
  p.dirtyStart = 0;
  p.dirtyCount = p.width;
  CVPlaneSetDirty(&p);
}

}  // namespace

uint32_t KFGetBuffSize(int32_t kind, uint32_t black_row, uint32_t colour_row) {
  const uint64_t a = Rounded(black_row), b = Rounded(colour_row);
  // Summed in 64 bits so that a total too large for the result shows up and returns 0. For kind 1
  // with rows of 100 and 50 bytes, a is 104 and b is 56, giving 920 row bytes plus the record.
  const uint64_t bytes = sizeof(KFWork) + 3 * b + 2 * RasterBytes(kind, a, b);
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

int32_t KFInit(void* work, int32_t kind, int32_t mode, const THTDye* dyes, uint32_t black_row, uint32_t colour_row,
               void*) {
  if (kind < 0 || kind > 3 || mode < 0 || mode > 2) return kKFErrKind;
  if (!work || !dyes) return kEngBadArg;
  // This limit keeps the rounded lengths within the 16-bit plane width: 0xFFF0 becomes 0xFFF4.
  if (black_row > 0xFFF0 || colour_row > 0xFFF0) return kEngBadArg;
  const uint32_t need = KFGetBuffSize(kind, black_row, colour_row);
  if (need == 0) return kEngBadArg;
  std::memset(work, 0, need);
  auto* w = new (work) KFWork{};
  w->marker = kMarker;
  w->kind = kind, w->mode = mode, w->size = need;
  w->blackRow = Rounded(black_row), w->colourRow = Rounded(colour_row);
  std::copy(dyes, dyes + kDyes, w->dyes);
  w->black1 = w->black2 = w->cyan = w->magenta = -1;
  // Maps a black byte to four bits, one per pixel pair, set only when both pixels are black: 0xCF,
  // pairs 11 00 11 11, gives 0xB.
  for (int v = 0; v < 256; ++v) {
    uint8_t bits = 0;
    for (int pair = 0; pair < 4; ++pair)
      if (((v >> (6 - 2 * pair)) & 3) == 3) bits |= uint8_t(8 >> pair);
    w->pairs[v] = bits;
  }

  // The lowest non-zero resolution is the base for plane counts; dyes with resolution 0 are passed
  // over, which also keeps the division below from dividing by zero.
  uint16_t min_res = 0xFFFF;
  for (const THTDye& d : w->dyes)
    if (d.resY) min_res = std::min(min_res, d.resY);
  if (min_res == 0xFFFF) return kKFErrKind;

  uint8_t* rows = RowMemory(w);
  const uint64_t capacity = RasterBytes(kind, w->blackRow, w->colourRow);
  for (int k = 0; k < 2; ++k) {
    KFRaster& kr = w->rasters[k];
    uint64_t used = 0;
    uint16_t count = 0;
    for (int d = 0; d < kDyes; ++d) {
      const THTDye& dye = w->dyes[d];
      // A dye at twice the base resolution gets a set of planes for each of its two rows: 600
      // against 300 with 2 levels gives 2 planes.
      const int planes = dye.resY / min_res * BitsOf(dye.levels);
      const uint32_t length = IsBlack(dye.kind) ? w->blackRow : w->colourRow;
      for (int q = 0; q < planes; ++q) {
        if (count == kMaxPlanes || used + length > capacity) return kKFErrKind;
        if (k == 0) {
          if (IsBlack(dye.kind) && w->black1 < 0) w->black1 = count;
          else if (IsBlack(dye.kind) && w->black2 < 0) w->black2 = count;
          else if (dye.kind == 2 && w->cyan < 0) w->cyan = count;
          else if (dye.kind == 4 && w->magenta < 0) w->magenta = count;
        }
        kr.planes[count++] = THTPlane{rows + used, static_cast<uint16_t>(length), 0, 0, 1};
        used += length;
      }
    }
    // The raster points at dyes, planes and rows inside the block, so the block must stay at its
    // address after KFInit.
    kr.raster = THTRaster{w->dyes, kr.planes, count, kDyes, 0, min_res};
    rows += capacity;
  }
  for (KFMask& m : w->masks) {
    m.plane = THTPlane{rows, static_cast<uint16_t>(w->colourRow), 0, 0, 1};
    rows += w->colourRow;
  }
  return 0;
}

int32_t KFProcessRaster(void* work, const THTRaster* in, THTRaster* out, void*) {
  KFWork* w = WorkOf(work);
  if (!w || !in || !out || !in->planes || !out->planes) return kEngBadArg;
  // The first group has nothing above it, so masks left from an earlier run are emptied and Fill
  // adds no dots to it.
  if (w->groups == 0) {
    for (KFMask& m : w->masks) {
      std::memset(m.plane.row, 0, m.plane.width);
      m.plane.dirtyStart = m.plane.dirtyCount = 0;
    }
  }
  // The held raster becomes the one to finish; the other takes the group.
  const uint32_t finish = w->held;
  const uint32_t receive = finish ^ 1;
  // The masks move up one place and the oldest one's row memory is reused for the incoming group,
  // so no mask bytes are copied.
  const KFMask oldest = w->masks[0];
  w->masks[0] = w->masks[1];
  w->masks[1] = w->masks[2];
  w->masks[2] = oldest;
  CopyGroup(*in, w->rasters[receive].raster);
  BuildMask(*w, w->rasters[receive].raster, w->masks[2]);
  w->held = receive;
  if (w->groups == 0) {
    w->groups = 1;
    return 0;
  }
  THTRaster& done = w->rasters[finish].raster;
  Fill(*w, done);
  Redirty(done, w->black1);
  Redirty(done, w->cyan);
  Redirty(done, w->magenta);
  if (w->kind != 0) Redirty(done, w->black2);
  CopyGroup(done, *out);
  w->groups = 2;
  return 1;
}

int32_t KFFlush(void* work, THTRaster* out, void*) {
  KFWork* w = WorkOf(work);
  if (!w || !out || !out->planes) return kEngBadArg;
  if (w->groups == 0) return 0;
  CopyGroup(w->rasters[w->held].raster, *out);
  // The next group then starts a new run with empty masks.
  w->groups = 0;
  return 1;
}

int32_t KFSaveState(void*, uint32_t) { return kKFNotSupported; }
int32_t KFRestoreState(void*, uint32_t) { return kKFNotSupported; }
