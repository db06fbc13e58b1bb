#include "halftone/ht_error_rows.h"

#include <algorithm>
#include <cstring>

namespace dotscrn {

namespace {

// The rows of one ink and the scale of its row across.
struct InkRows {
  int16_t* error;     // entry 0; the guard is entry -1
  uint8_t* distance;  // entry 0
  uint32_t scale;
  bool aniso;
};

bool BlackPresent(const THTWorld* w) { return w->inkSet != kHTInkColour; }
bool ColourPresent(const THTWorld* w) { return w->inkSet != kHTInkBlack; }

InkRows RowsOf(const THTWorld* w, int plane) {
  const bool black = plane == 0;
  return InkRows{w->bandTables.errorBase[plane], w->bandTables.diffusionBase[plane], black ? w->kScaleX : w->cScaleX,
                 (black ? w->kAniso : w->cAniso) != 0};
}

// Calls f for the black ink (planes {0}) or the colour inks present.
template <typename F>
void ForInks(const THTWorld* w, bool black, F f) {
  if (black) {
    if (BlackPresent(w)) f(RowsOf(w, 0));
    return;
  }
  if (!ColourPresent(w)) return;
  const int last = w->inkSet == kHTInkSix ? 5 : 3;
  for (int plane = 1; plane <= last; ++plane) f(RowsOf(w, plane));
}

// Entries [first, last] of an error row (first may be the guard, -1).
void ClearErrors(int16_t* row, int64_t first, int64_t last) {
  if (row && first <= last) std::memset(row + first, 0, static_cast<size_t>(last - first + 1) * sizeof(int16_t));
}

void FillDistances(uint8_t* row, uint8_t fill, int64_t first, int64_t end) {
  if (row && first < end) std::memset(row + first, fill, static_cast<size_t>(end - first));
}

int32_t Reset(THTWorld* w, bool distances) {
  const uint8_t fill = DistanceFill(w->configuration.algorithm);
  const uint32_t width = w->configuration.maxInputWidth;
  auto reset = [&](const InkRows& ink) {
    const int64_t entries = int64_t(width) * ink.scale;
    ClearErrors(ink.error, -1, entries);
    if (distances) FillDistances(ink.distance, fill, 0, entries);
  };
  ForInks(w, true, reset);
  ForInks(w, false, reset);
  return kHTOk;
}

// Spans past the configured width are cut to it, so that no entry outside
// a row is touched.
int32_t ClearSpan(THTWorld* w, bool black, bool distances, uint32_t start, uint32_t end, uint32_t prev_start,
                  uint32_t prev_end) {
  const uint32_t width = w->configuration.maxInputWidth;
  start = std::min(start, width), end = std::min(end, width);
  prev_start = std::min(prev_start, width), prev_end = std::min(prev_end, width);
  const uint8_t fill = DistanceFill(w->configuration.algorithm);
  ForInks(w, black, [&](const InkRows& ink) {
    // The dot-spacing rows of a wider-than-tall plane hold a column per
    // pair of pixels.
    const int64_t half = distances && ink.aniso ? 2 : 1;
    const int64_t s = int64_t(start) * ink.scale / half, e = int64_t(end) * ink.scale / half;
    const int64_t ps = int64_t(prev_start) * ink.scale / half, pe = int64_t(prev_end) * ink.scale / half;
    if (prev_start < start) {
      ClearErrors(ink.error, ps - 1, s - 1);
      if (distances) FillDistances(ink.distance, fill, ps, s);
    }
    if (end < prev_end) {
      ClearErrors(ink.error, e, pe);
      if (distances) FillDistances(ink.distance, fill, e, pe);
    }
  });
  return kHTOk;
}

}  // namespace

uint8_t DistanceFill(int32_t algorithm) { return algorithm == kHTSprings ? 9 : 72; }

int32_t ResetEdRows(THTWorld* w, void*) { return Reset(w, false); }
int32_t ResetFedRows(THTWorld* w, void*) { return Reset(w, true); }

int32_t ClearKSpanEd(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void*) {
  return ClearSpan(w, true, false, start, end, prevStart, prevEnd);
}

int32_t ClearColourSpanEd(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void*) {
  return ClearSpan(w, false, false, start, end, prevStart, prevEnd);
}

int32_t ClearKSpanFed(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void*) {
  return ClearSpan(w, true, true, start, end, prevStart, prevEnd);
}

int32_t ClearColourSpanFed(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void*) {
  return ClearSpan(w, false, true, start, end, prevStart, prevEnd);
}

}  // namespace dotscrn
