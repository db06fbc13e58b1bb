#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printer/command_stream.h"
#include "platform/printer/export.h"
#include "platform/printer/head_layout.h"

namespace printer {

// What the printer takes from one print-sweep command (code 384): the
// carriage's travel, the paper position, the preview of the next sweep and,
// per nozzle column, which nozzles fire where.
struct SweepColumn {
  int number = 0;          // nozzle column 0-7
  int pen = 0;             // 0 black, 1-3 the colour pens
  bool odd = true;         // the pen's odd-nozzle column
  uint32_t resolution = 0; // dots per inch of its data
  int32_t dot = 1;         // grid dots per data dot
  int32_t byte = 8;        // grid dots per data byte
  uint32_t nozzles = 0;    // bytes per data column: one per nozzle of the column
  uint32_t first_nozzle = 1;  // the pen's first nozzle, odd
  // Carriage positions of its first and last data byte, and its phase.
  int32_t first = 0;
  int32_t last = 0;
  uint32_t phase = 0;
};

// The sweep a command describes, or the preview of the next one.
struct SweepMotion {
  uint32_t direction = 0;  // 1 towards lower carriage positions, 2 higher
  uint32_t pen_bits = 0;
  int32_t paper_position = 0;
  int32_t start = 0;  // carriage positions
  int32_t end = 0;
  uint32_t speed = 0;  // 600 x the speed value
  uint32_t move_distance = 0;

  bool operator==(const SweepMotion&) const = default;
  bool None() const { return *this == SweepMotion{}; }
};

struct SweepCommand {
  SweepMotion motion;
  SweepMotion next;
  uint32_t data_length = 0;
  uint32_t delay_ms = 0;
  uint32_t wait_ms = 0;
  uint32_t move_value = 0;
  std::vector<SweepColumn> columns;  // in the order of the ink records
};

// Reads a print-sweep command and checks it against what the head can do
// and the rules its fields follow: field values that are fixed, ink records
// in column order (columns 1, 0 for the black pen; 3, 2, 5, 4, 7, 6 for the
// three colour pens), an odd first nozzle, nozzles within the pen, data
// spans of whole bytes, the sweep's start and end, and each column's phase
// against the place of its data. An empty text when it holds.
PRINTER_API std::string ReadSweepCommand(const ScpCommand& command, const HeadLayout& head, SweepCommand* out);

// One step of the carriage that the sweep's data accounts for: a column's
// data byte column (data) or a column it passes without printing (blank).
struct ColumnStep {
  int column = 0;        // index into SweepCommand::columns
  bool data = false;
  int32_t position = 0;  // carriage position
};

// The steps in the order their bytes arrive. The carriage moves in rounds:
// each round every column whose travel is not over moves on by one data
// byte, the columns taken in the order of their phase (the column that
// reaches a byte boundary first goes first; equal phases by the head's
// column rank). A column yields nothing outside its span, data bytes up to
// two bytes before the end of its travel and two blank bytes there; the
// sweep ends when the column whose travel ends last in the direction of
// motion has ended.
PRINTER_API std::vector<ColumnStep> ColumnSteps(const SweepCommand& sweep);

}  // namespace printer
