// The band renderer's row groups: black merged into the black ink rows,
// black-plane processing, and the rows handed to the encapsulator.
#include <algorithm>
#include <cstring>

#include "engine/engine_status.h"
#include "engine/kf_black.h"
#include "engine/vp_rend_impl.h"

// Rows of a band bitmap (white as 1 when `white_is_one`) as ink rows for
// the group: blackRowsPerInput of them from `first`, rows before the band
// from the line buffer. Answers how many were taken; 0 when none holds ink.
uint32_t VPRenderer::Impl::GatherRows(BITMAP_OBJ* band, int64_t first, bool white_is_one, RowSet* set) {
  // Cleared first, so an early return leaves an empty set that MergeBlack ignores.
  set->count = 0;
  const uint32_t n = std::min<uint32_t>(blackRowsPerInput, 2);
  // With no band the saved rows' length is used, so rows from the line buffer can still be
  // gathered.
  const uint32_t width_bytes = band ? (band->header->width + 7u) / 8u : blackRowLen;
  if (width_bytes == 0 || width_bytes > RowSet::kBytes) return 0;
  set->bytes = width_bytes;
  bool inked = false;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t row = first + i;
    uint8_t* out = set->rows[i];
    // Starting from white makes rows past the band's end, rows not saved and the tail of shorter
    // saved rows read as blank.
    std::memset(out, white_is_one ? 0xFF : 0, width_bytes);
    if (row < 0) {
      // Row -1 is the last row kept: with lineRows 2, rows -2 and -1 map to 0 and 1, and row -3
      // stays white. Saved rows are inverted along with the others below, so they must use the
      // band's polarity.
      const int64_t saved = row + int64_t(lineRows);
      if (lineBuffer.data() && saved >= 0)
        std::memcpy(out, lineBuffer.data() + size_t(saved) * blackRowLen, std::min(width_bytes, blackRowLen));
    } else if (band && row < band->header->height) {
      std::memcpy(out, band->header->bits + size_t(row) * band->header->planes * band->header->widthBytes,
                  width_bytes);
    }
    if (white_is_one ? !AllOnes(out, width_bytes) : !AllZero(out, width_bytes)) inked = true;
  }
  if (!inked) return 0;
  if (white_is_one)
    for (uint32_t i = 0; i < n; ++i) InvertBytes(set->rows[i], set->rows[i], width_bytes);
  set->count = n;
  return n;
}

// ORs ink into all of black's bit planes and widens their dirty spans. Rows are found at t * kBits
// + b from the start of the group, so black must be its first dye. Resolution ratios other than
// those tested leave the group unchanged.
void VPRenderer::Impl::MergeBlack(THTRaster* group, const RowSet& set) {
  if (blackDye < 0 || set.count == 0) return;
  const bool same_x = kResX == bx;
  const bool double_x = kResX == 2 * bx;
  if (!same_x && !double_x) return;
  // y: equal (or the black dye twice as tall, taken like equal), or two
  // band rows per black-dye row.
  const bool two_per_row = by == 2 * kResY;
  if (!two_per_row && !(kResY == by || kResY == 2 * by)) return;
  for (uint32_t t = 0; t < kTall; ++t) {
    // With kTall 2, two band rows go one to each dye row, and a single one serves both. When by is
    // twice kResY, dye row 0 takes the OR of rows 0 and 1.
    const uint32_t from = two_per_row ? 2 * t : t * set.count / kTall;
    const uint32_t to = std::min(two_per_row ? 2 * t + 2 : from + 1, set.count);
    if (from >= to) continue;
    for (uint32_t b = 0; b < kBits; ++b) {
      const uint32_t index = t * kBits + b;
      if (index >= group->planeCount) return;
      THTPlane& k = group->planes[index];
      // Start as an empty span, so the update below runs only if something was written.
      uint32_t first = k.width, last = 0;
      for (uint32_t i = 0; i < set.bytes; ++i) {
        uint8_t v = 0;
        for (uint32_t r = from; r < to; ++r) v |= set.rows[r][i];
        if (!v) continue;
        if (double_x) {
          // Byte i fills bytes 2i and 2i + 1: 0xA0 at i = 3 puts 0xCC in byte 6 and 0x00 in byte
          // 7.
          const uint32_t at = 2 * i;
          if (at + 1 >= k.width) break;
          const uint16_t d = DoubledBits(v);
          k.row[at] |= uint8_t(d >> 8), k.row[at + 1] |= uint8_t(d);
          first = std::min(first, at), last = at + 2;
        } else {
          if (i >= k.width) break;
          k.row[i] |= v;
          first = std::min(first, i), last = i + 1;
        }
      }
      if (last > first) {
        // The new span is the union of both: 10 to 15 joined with 3 to 12 gives start 3, count 12.
        const uint32_t s = k.dirtyCount ? std::min<uint32_t>(k.dirtyStart, first) : first;
        const uint32_t e = k.dirtyCount ? std::max<uint32_t>(k.dirtyStart + k.dirtyCount, last) : last;
        k.dirtyStart = uint16_t(s), k.dirtyCount = uint16_t(e - s);
      }
    }
  }
}

void VPRenderer::Impl::AdvanceRow() {
  if (halfAdvance) {
    // The first call of a pair only flips the toggle; the second flips it back and advances.
    advanceToggle = !advanceToggle;
    if (advanceToggle) return;
  }
  currentRow += blackRowsPerInput;
}

// Order matters: plane1, and the band's black if combine is set, go in before black processing;
// otherwise the band's black follows it, and plane2 is always added last.
int32_t VPRenderer::Impl::SendGroup(THTRaster* group) {
  dump.PostHalftoneGroup(group);
  RowSet band_rows;
  // Without a colour band the halftoned input is the black band itself, so it is merged again only
  // when a merge is pending.
  if (colour || mergePending) {
    const int64_t first = int64_t(currentRow) - (mergePending ? int64_t(blackRowsPerInput) : 0);
    GatherRows(black, first, true, &band_rows);
    RowSet buffer_rows;
    if (GatherRows(plane1.get(), currentRow, false, &buffer_rows)) MergeBlack(group, buffer_rows);
  }
  if (bppActive && kfState.data() && !flushing) {
    if (combine) MergeBlack(group, band_rows);
    const int32_t released = ProcessBlackPlanes(group);
    if (released < 0) return released;
    // The group was held back and nothing is sent, but the row position must still move so that
    // the next group gets its own black rows.
    if (released == 0) {
      AdvanceRow();
      return 0;
    }
  }
  if (!combine) MergeBlack(group, band_rows);
  RowSet buffer_rows;
  if (GatherRows(plane2.get(), currentRow, false, &buffer_rows)) MergeBlack(group, buffer_rows);
  dump.PreEncapsulateGroup(group);
  const int32_t status = Announce(group);
  AdvanceRow();
  return status;
}

// Hands one group to the encapsulator: the row announcement, then every
// plane unless the group is blank. Six-plane groups go as planes 1, 2, 4,
// 6, 3, 5.
int32_t VPRenderer::Impl::Announce(const THTRaster* group) {
  // Maps output position to group index: position 2 sends group plane 3. The encapsulator is given
  // the position, not the index.
  static constexpr uint16_t kSixOrder[6] = {0, 1, 3, 5, 2, 4};
  const uint16_t count = group->planeCount;
  bool blank = true;
  for (uint16_t n = 0; n < count; ++n)
    if (group->planes[n].dirtyCount) blank = false;
  int16_t row_value = blank ? int16_t(-1) : int16_t(count - 1);
  // With no colour dye the first colour lies past the last plane.
  const uint16_t first_colour = firstColourDye < 0 ? count : firstColourPlane;
  int32_t status = enc->StartRasterRow(context, count, first_colour, &row_value, rowFlags);
  if (status < 0) return status;
  if (!blank) {
    for (uint16_t n = 0; n < count; ++n) {
      const THTPlane& p = group->planes[count == 6 ? kSixOrder[n] : n];
      status = enc->SendRasterPlane(context, p.row, p.width, p.dirtyCount, n);
      if (status < 0) return status;
    }
  }
  // Asked after blank groups too, so a long white stretch can still be cancelled.
  return Yield() ? kEngCancelled : status;
}
