/*
 * Turns the recorder's drawing calls into text lines and works out the pixels that lines, spans
 * and rectangles stand for. RecordInto installs a factory whose sinks append to one shared log, so
 * the calls of different bands stay in the order they came. CoveredPixels parses that log again,
 * so the operation names and argument order written here must match what it reads. Slice lines
 * take another path: their full operands go to the slices list, from which SlicePixels can walk
 * them.
 */
#include "render/testing/rl_sinks.h"

#include <cstdio>
#include <sstream>

namespace rptest {

void RecordingSink::Log(const std::string& text) { log_->push_back(std::to_string(band_) + " " + text); }

void RecordingSink::SetRopBrush(uint8_t rop, uint32_t brush) {
  char b[64];
  std::snprintf(b, sizeof b, "SetRopBrush 0x%02X 0x%X", rop, brush);
  Log(b);
}
void RecordingSink::SetColors(uint8_t mode, uint32_t fg, uint32_t bg) {
  char b[64];
  std::snprintf(b, sizeof b, "SetColors %u 0x%06X 0x%06X", mode, fg, bg);
  Log(b);
}
void RecordingSink::SetPenStyle(uint8_t style, const CVPENSTYLE* record) {
  Log("SetPenStyle " + std::to_string(style) + (record ? " dashes" : ""));
}
void RecordingSink::MoveTo(int16_t row, int16_t column) {
  Log("MoveTo " + std::to_string(row) + " " + std::to_string(column));
}
void RecordingSink::SetEndColumn(int16_t column) { Log("SetEndColumn " + std::to_string(column)); }
void RecordingSink::AddSpan(int16_t row, int16_t left, int16_t right) {
  Log("AddSpan " + std::to_string(row) + " " + std::to_string(left) + " " + std::to_string(right));
}
void RecordingSink::FillRect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  Log("FillRect " + std::to_string(top) + " " + std::to_string(left) + " " + std::to_string(bottom) + " " +
      std::to_string(right));
}
// Logs column before row, the reverse of MoveTo and AddSpan; CoveredPixels relies on this.
void RecordingSink::LineTo(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  Log("LineTo " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
      std::to_string(y1));
}
void RecordingSink::DrawBitmap(int16_t column, int16_t row, uint32_t object, uint16_t factor) {
  Log("DrawBitmap " + std::to_string(column) + " " + std::to_string(row) + " " + std::to_string(object) + " " +
      std::to_string(factor));
}
void RecordingSink::DrawBitmapObject(int16_t column, int16_t row, uint32_t object) {
  Log("DrawBitmapObject " + std::to_string(column) + " " + std::to_string(row) + " " + std::to_string(object));
}
void RecordingSink::DrawSliceLine(const SliceLine& l) {
  Log("DrawSliceLine " + std::to_string(l.x0) + " " + std::to_string(l.y0) + " " + std::to_string(l.x1) + " " +
      std::to_string(l.y1));
  // The log line has just the end points; the run lengths and error terms that SlicePixels needs
  // are kept here.
  if (slices_) slices_->push_back({band_, l});
}
void RecordingSink::SetStylePhase(int16_t phase) { Log("SetStylePhase " + std::to_string(phase)); }
// Leaves no line, so a log does not show where runs were broken.
void RecordingSink::BreakRun() {}

void RecordInto(PageRecorder* recorder, std::vector<std::string>* log,
                std::vector<std::pair<uint16_t, SliceLine>>* slices) {
  // The lambda holds the bare pointers, so log and slices must outlive the sinks made from it.
  recorder->makeSink = [log, slices](PageRecorder&, uint16_t band) -> BandSink* {
    return new RecordingSink(log, slices, band);
  };
}

std::vector<std::pair<int, int>> SlicePixels(const SliceLine& l) {
  // As the line plotter walks it: the first run (followed by the
  // slice-end adjustment when it is not empty), the full slices (one pixel
  // longer while the error is not negative, each followed by the
  // adjustment), the last run; each pixel steps by the run step.
  std::vector<std::pair<int, int>> out;
  int x = l.x0, y = l.y0, e = l.errorStart;
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      out.push_back({x, y});
      x += l.runStepX;
      y += l.runStepY;
    }
  };
  if (l.firstRun > 0) {
    run(l.firstRun);
    x += l.adjustX, y += l.adjustY;
  }
  // With wholeRun 3, errorStart -1, errorAddNegative 2 and errorAddNonNegative -3, the error goes
  // -1, 1, -2 and three slices draw 3, 4 and 3 pixels.
  for (int s = 0; s < l.slices; ++s) {
    int n = l.wholeRun;
    if (e < 0) {
      e += l.errorAddNegative;
    } else {
      ++n;
      e += l.errorAddNonNegative;
    }
    run(n);
    x += l.adjustX, y += l.adjustY;
  }
  run(l.lastRun);
  return out;
}

// Operations other than these three add nothing, and neither do slanted lines. Overlapping shapes
// count once, as the result is a set.
std::set<std::pair<int, int>> CoveredPixels(const std::vector<std::string>& log) {
  std::set<std::pair<int, int>> px;
  for (const std::string& line : log) {
    std::istringstream in(line);
    int band;
    std::string op;
    in >> band >> op;
    int a, b, c, d;
    if (op == "AddSpan" && in >> a >> b >> c) {
      for (int x = b; x < c; ++x) px.insert({x, a});
    } else if (op == "FillRect" && in >> a >> b >> c >> d) {
      for (int y = a; y < c; ++y)
        for (int x = b; x < d; ++x) px.insert({x, y});
    } else if (op == "LineTo" && in >> a >> b >> c >> d && (a == c || b == d)) {
      // Steps are -1, 0 or 1: a line from (5, 2) to (2, 2) covers columns 5, 4 and 3. The loop
      // ends only on meeting the end point exactly, hence the test for a straight line above.
      const int dx = (c > a) - (c < a), dy = (d > b) - (d < b);
      for (int x = a, y = b; x != c || y != d; x += dx, y += dy) px.insert({x, y});
    }
  }
  return px;
}

}  // namespace rptest
