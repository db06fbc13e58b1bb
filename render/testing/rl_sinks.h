#pragma once
// Test views of what the recorder draws: a band sink that logs every call,
// and the pixels of a run-slice line as the line plotter walks them.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/band_sink.h"
#include "render/page_recorder.h"

namespace rptest {

// Logs each call as one line: "<band> <Operation> <arguments>".
class RecordingSink : public BandSink {
 public:
  RecordingSink(std::vector<std::string>* log, std::vector<std::pair<uint16_t, SliceLine>>* slices, uint16_t band)
      : log_(log), slices_(slices), band_(band) {}
  void SetRopBrush(uint8_t rop, uint32_t brush) override;
  void SetColors(uint8_t mode, uint32_t fg, uint32_t bg) override;
  void SetPenStyle(uint8_t style, const CVPENSTYLE* record) override;
  void MoveTo(int16_t row, int16_t column) override;
  void SetEndColumn(int16_t column) override;
  void AddSpan(int16_t row, int16_t left, int16_t right) override;
  void FillRect(int16_t top, int16_t left, int16_t bottom, int16_t right) override;
  void LineTo(int16_t x0, int16_t y0, int16_t x1, int16_t y1) override;
  void DrawBitmap(int16_t column, int16_t row, uint32_t object, uint16_t factor) override;
  void DrawBitmapObject(int16_t column, int16_t row, uint32_t object) override;
  void DrawSliceLine(const SliceLine& line) override;
  void SetStylePhase(int16_t phase) override;
  void BreakRun() override;

 private:
  void Log(const std::string& text);
  std::vector<std::string>* log_;
  std::vector<std::pair<uint16_t, SliceLine>>* slices_;  // may be null
  uint16_t band_;
};

// Makes the recorder's sinks RecordingSinks that log into log, and keep
// the slice lines drawn (with their band) in slices.
void RecordInto(PageRecorder* recorder, std::vector<std::string>* log,
                std::vector<std::pair<uint16_t, SliceLine>>* slices = nullptr);

// The pixels a run-slice line draws, in order (column, row).
std::vector<std::pair<int, int>> SlicePixels(const SliceLine& line);

// Pixels (column, row) that the logged spans, rectangles and straight
// lines of a log cover; lines cover their start up to, not including,
// their end.
std::set<std::pair<int, int>> CoveredPixels(const std::vector<std::string>& log);

}  // namespace rptest
