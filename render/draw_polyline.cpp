#include <algorithm>
#include <cstdlib>

#include "render/band_sink.h"
#include "render/fill_polygon.h"
#include "render/line_geometry.h"
#include "render/page_recorder.h"

namespace {

int16_t LargerDelta(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  return static_cast<int16_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
}

// One segment, cut into run-slice pieces per band.
int DrawSliced(PageRecorder& rec, int16_t x0, int16_t y0, int16_t x1, int16_t y1, const PenDraw& pen,
               bool styled, int16_t& phase) {
  SliceLine line;
  SetupSliceLine(x0, y0, x1, y1, styled, &line);
  while (SlicePixelCount(line) > 0) {
    // The band of the next pixel drawn, so every piece draws something.
    int16_t px, py;
    SliceFirstPixel(line, &px, &py);
    if (py < 0) return 1;
    const uint16_t band = rec.BandOfRow(py);
    SliceLine piece;
    const int more = ClipSliceLine(static_cast<int16_t>(rec.FirstRowOf(band)),
                                   static_cast<int16_t>(rec.LastRowOf(band)), &line, &piece);
    BandSink* sink = rec.GetBandSink(band);
    if (!sink || rec.HasError()) return 0;
    sink->SetColors(pen.colours.mode, pen.colours.foreground, pen.colours.background);
    if (styled) {
      sink->SetStylePhase(phase);
      phase = static_cast<int16_t>(phase + LargerDelta(piece.x0, piece.y0, piece.x1, piece.y1));
    }
    sink->SetRopBrush(pen.rop, 0);
    sink->SetPenStyle(pen.style, pen.record);
    sink->DrawSliceLine(piece);
    if (!more) break;
  }
  return 1;
}

// One segment along an axis, cut to the rows of each band it crosses; the
// last band takes the rest.
int DrawStraight(PageRecorder& rec, int16_t x0, int16_t y0, int16_t x1, int16_t y1, const CVRECT& clip,
                 const PenDraw& pen, bool styled, int16_t& phase) {
  const int first = rec.BandOfRow(y0), last = rec.BandOfRow(y1);
  const int dir = last >= first ? 1 : -1;
  for (int band = first;; band += dir) {
    int16_t a = x0, b = y0, c = x1, d = y1;
    if (band != last) {
      const auto n = static_cast<uint16_t>(band);
      const CVRECT rows{clip.left, static_cast<int16_t>(rec.FirstRowOf(n)), clip.right,
                        static_cast<int16_t>(rec.LastRowOf(n) + 1)};
      if (ClipLine(&a, &b, &c, &d, rows)) continue;
      x0 = c, y0 = d;  // the next band starts where this piece ends
    }
    BandSink* sink = rec.GetBandSink(static_cast<uint16_t>(band));
    if (!sink || rec.HasError()) return 0;
    sink->SetColors(pen.colours.mode, pen.colours.foreground, pen.colours.background);
    sink->SetRopBrush(pen.rop, 0);
    sink->SetPenStyle(pen.style, pen.record);
    if (styled) {
      sink->SetStylePhase(phase);
      phase = static_cast<int16_t>(phase + LargerDelta(a, b, c, d));
    }
    sink->LineTo(a, b, c, d);
    if (band == last) break;
  }
  return 1;
}

}  // namespace

int DrawPolyline(PageRecorder& rec, const CVPOINT* p, uint16_t count, const CVRECT& clip, const PenDraw& pen) {
  const bool styled = pen.style != 0 || pen.record;
  int16_t phase = 0;
  for (uint16_t i = 0; i + 1 < count; ++i) {
    const int16_t segment_phase = phase;
    for (int pass = 0; pass < (pen.thicken ? 2 : 1); ++pass) {
      int16_t x0 = p[i].x, y0 = p[i].y, x1 = p[i + 1].x, y1 = p[i + 1].y;
      if (pass == 1) {
        // The second stroke lies one column right of a vertical segment,
        // else one row below, and starts the segment's dashes again.
        if (x0 == x1)
          ++x0, ++x1;
        else
          ++y0, ++y1;
        phase = segment_phase;
      }
      if (ClipLine(&x0, &y0, &x1, &y1, clip) || (x0 == x1 && y0 == y1)) continue;
      const int ok = (pen.slice || (x0 != x1 && y0 != y1))
                         ? DrawSliced(rec, x0, y0, x1, y1, pen, styled, phase)
                         : DrawStraight(rec, x0, y0, x1, y1, clip, pen, styled, phase);
      if (!ok) return 0;
    }
  }
  return 1;
}
