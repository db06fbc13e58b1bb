/*
 * Trims the white margins off one input row, so that later work covers only the stretch that may
 * carry ink. Each row format first cuts its dirty range to the row's width, then scans inward from
 * both ends, eight pixels at a time where they lie packed and singly otherwise. What remains is
 * widened to whole groups of eight pixels. The caller's span is written only when the answer is
 * kSpan; blank and bad rows leave it as it was.
 */
#include "halftone/ht_span.h"

#include <algorithm>
#include <cstring>

#include "platform/win/le_bytes.h"

namespace dotscrn {

namespace {

constexpr uint64_t kAllOnes = ~uint64_t{0};

using le::Load32;
using le::Load64;

// The first and last pixels of [from, to) that are not white, by a white
// test on one pixel and one on eight packed pixels at once (used where
// packed says the row allows it).
template <class One, class Eight>
bool InkedRange(uint32_t from, uint32_t to, bool packed, One white, Eight white8, uint32_t* first, uint32_t* last) {
  // Needs from < to. Once x rests on an inked pixel, the backward scan needs no lower bound for
  // its single steps, since that pixel stops it.
  uint32_t x = from;
  if (packed)
    while (x + 8 <= to && white8(x)) x += 8;
  while (x < to && white(x)) ++x;
  if (x == to) return false;
  *first = x;
  uint32_t y = to;
  if (packed)
    while (y >= x + 8 && white8(y - 8)) y -= 8;
  while (white(y - 1)) --y;
  *last = y - 1;
  return true;
}

SpanResult Make(uint32_t first, uint32_t last, uint32_t width, uint32_t step, RowSpan* span) {
  // Inked pixels 13 to 18 give start 8 and end 24, or end 20 in a row 20 pixels wide.
  span->start = first & ~7u;
  span->end = std::min(width, (last | 7u) + 1);
  span->byteOffset = span->start * step;
  return SpanResult::kSpan;
}

}  // namespace

SpanResult ChunkySpan(const THTChunky& row, RowSpan* span) {
  const THTPlane* p = row.plane;
  uint32_t from = UINT32_MAX, count = 0, limit = UINT32_MAX;
  for (int q = 0; q < 3; ++q) {
    from = std::min<uint32_t>(from, p[q].dirtyStart);
    count = std::max<uint32_t>(count, p[q].dirtyCount);
    limit = std::min<uint32_t>(limit, p[q].width);
  }
  // Tested before the row pointers, so a row with nothing dirty is blank even when it has no data.
  if (count == 0) return SpanResult::kBlank;
  if (!p[0].row || !p[1].row || !p[2].row) return SpanResult::kBad;
  const uint32_t to = std::min(from + count, limit);
  if (from >= to) return SpanResult::kBlank;
  const uint8_t *r0 = p[0].row, *r1 = p[1].row, *r2 = p[2].row;
  const size_t s0 = p[0].step, s1 = p[1].step, s2 = p[2].step;
  // The AND of the three bytes is 0xFF only when each of them is.
  auto white = [&](uint32_t x) { return (r0[x * s0] & r1[x * s1] & r2[x * s2]) == 0xFF; };
  auto white8 = [&](uint32_t x) { return (Load64(r0 + x) & Load64(r1 + x) & Load64(r2 + x)) == kAllOnes; };
  uint32_t first, last;
  if (!InkedRange(from, to, s0 == 1 && s1 == 1 && s2 == 1, white, white8, &first, &last)) return SpanResult::kBlank;
  return Make(first, last, p[0].width, p[0].step, span);
}

SpanResult Rgb32Span(const THTRGB32& row, RowSpan* span) {
  const THTPlane& p = row.plane;
  const uint32_t from = p.dirtyStart, to = std::min<uint32_t>(from + p.dirtyCount, p.width);
  if (from >= to) return SpanResult::kBlank;
  if (!p.row) return SpanResult::kBad;
  const uint8_t* r = p.row;
  const size_t step = p.step;
  constexpr uint32_t kColour = 0xFFFFFF00;  // bytes 1 to 3 of a little-endian pixel
  auto white = [&](uint32_t x) { return (Load32(r + x * step) & kColour) == kColour; };
  // Eight pixels are four 64-bit words of two pixels each.
  auto white8 = [&](uint32_t x) {
    // The colour mask of two neighbouring pixels, leaving byte 0 of both out of the test.
    constexpr uint64_t kColours = uint64_t{kColour} << 32 | kColour;
    const uint8_t* q = r + size_t(x) * 4;
    return (Load64(q) & Load64(q + 8) & Load64(q + 16) & Load64(q + 24) & kColours) == kColours;
  };
  uint32_t first, last;
  if (!InkedRange(from, to, step == 4, white, white8, &first, &last)) return SpanResult::kBlank;
  return Make(first, last, p.width, p.step, span);
}

SpanResult IndexSpan(const THTIndex8& row, const uint32_t* palette, uint32_t white, RowSpan* span) {
  const THTPlane& p = row.plane;
  const uint32_t from = p.dirtyStart & ~7u, to = std::min<uint32_t>(uint32_t(p.dirtyStart) + p.dirtyCount, p.width);
  // The count needs its own test because the start was rounded down: start 13 with count 0 gives
  // from 8 and to 13, which is not an empty range.
  if (p.dirtyCount == 0 || from >= to) return SpanResult::kBlank;
  if (!p.row || !palette) return SpanResult::kBad;
  const uint8_t* r = p.row;
  const size_t step = p.step;
  auto index = [&](uint32_t x) { return r[x * step]; };
  // Times an index, this repeats it in all eight bytes, so one comparison tests eight pixels.
  constexpr uint64_t kBytes = 0x0101010101010101ull;
  // Runs of the first and of the last pixel's index, when white.
  const uint8_t lead = index(from), trail = index(to - 1);
  uint32_t first = from;
  if (palette[lead] == white) {
    if (step == 1)
      while (first + 8 <= to && Load64(r + first) == kBytes * lead) first += 8;
    while (first < to && index(first) == lead) ++first;
  }
  if (first == to) return SpanResult::kBlank;
  // Here the bound at first is needed, as no inked pixel is known to stop the scan. White indexes
  // between the two runs stay in the span: with 5 and 7 both white, 5 5 7 5 still yields one.
  uint32_t y = to;
  if (palette[trail] == white) {
    if (step == 1)
      while (y >= first + 8 && Load64(r + y - 8) == kBytes * trail) y -= 8;
    while (y > first && index(y - 1) == trail) --y;
  }
  // Only pixels of two different white indexes: nothing to print.
  if (y == first) return SpanResult::kBlank;
  return Make(first, y - 1, p.width, p.step, span);
}

}  // namespace dotscrn
