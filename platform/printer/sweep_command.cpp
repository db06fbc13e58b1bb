/*
 * Turns the parameter bytes of a print-sweep command into a SweepCommand, refusing it with a text
 * at the first rule it breaks, and works out from the result the order in which the column data
 * arrives. Reading goes from the fixed part to the ink records, then to the checks that need all
 * columns at once: the sweep's travel and each column's phase. ColumnSteps relies on those checks,
 * as it rebuilds each column's place from its phase and a reference position. Both functions take
 * that reference from the sweep's start going up and from its end going down.
 */
#include "platform/printer/sweep_command.h"

#include <algorithm>
#include <cstdlib>

namespace printer {

namespace {

// Fixed fields of the command.
constexpr uint32_t kFormat = 1;             // field 1
constexpr uint32_t kCarriageRate = 18000;   // field 8: 600 x 30
constexpr uint32_t kInkRecordMark = 8;      // field 22
// Ink record i starts at byte 48 + 16 * i, so a black sweep has 48 + 2 * 16 = 80 parameter bytes
// and a colour sweep 48 + 6 * 16 = 144.
constexpr size_t kFixedPart = 48;
constexpr size_t kInkRecord = 16;

// The columns the ink records describe, in record order, by the pens the
// sweep prints with: the black pen alone or the three colour pens.
constexpr std::array<int, 2> kBlackRecords = {1, 0};
constexpr std::array<int, 6> kColourRecords = {3, 2, 5, 4, 7, 6};

// Carriage positions are signed 16-bit values: 0xFFFE reads as -2.
int32_t S16(const ScpCommand& c, size_t at) { return static_cast<int16_t>(c.U16(at)); }

std::string Record(size_t i, int column) {
  return "ink record " + std::to_string(i + 1) + " (column " + std::to_string(column) + ")";
}

SweepMotion Motion(const ScpCommand& c, size_t at) {
  SweepMotion m;
  m.direction = c.U8(at);
  m.pen_bits = c.U8(at + 1);
  m.paper_position = static_cast<int32_t>(c.U32(at + 2));
  m.start = S16(c, at + 6);
  m.end = S16(c, at + 8);
  m.speed = c.U16(at + 10);
  m.move_distance = c.U16(at + 12);
  return m;
}

// The phase that the column's first byte boundary gives, counted from the
// sweep's reference position (its start going up, its end going down).
uint32_t PhaseOf(const SweepColumn& col, bool down, int32_t reference) {
  const int32_t travel_start = down ? col.last : col.first;
  // The remainder keeps the sign of the distance.
  const int32_t t = (travel_start - reference) % col.byte;
  // Adding a byte width first keeps the result from going negative. With byte 8, a column 3 above
  // the reference going up gives (8 - 3) % 8 = 5; one 3 below it going down gives (8 + 3) % 8 = 3.
  return static_cast<uint32_t>(((col.byte - t) % col.byte) & 0xFF);
}

}  // namespace

std::string ReadSweepCommand(const ScpCommand& c, const HeadLayout& head, SweepCommand* out) {
  // Filled apart from *out, which keeps its old value when the command is refused.
  SweepCommand sweep;
  // The fixed offsets read below all lie under 48, so this test has to come before them.
  if (c.params.size() < kFixedPart) return "print sweep shorter than its fixed part";
  if (c.U16(0) != kFormat) return "print sweep format " + std::to_string(c.U16(0)) + ", not 1";
  sweep.motion.direction = c.U8(2);
  sweep.motion.pen_bits = c.U8(3);
  sweep.data_length = c.U32(4);
  sweep.delay_ms = c.U32(8);
  sweep.wait_ms = c.U32(12);
  sweep.motion.paper_position = static_cast<int32_t>(c.U32(16));
  sweep.motion.start = S16(c, 22);
  sweep.motion.end = S16(c, 24);
  sweep.motion.speed = c.U16(26);
  sweep.motion.move_distance = c.U16(28);
  sweep.move_value = c.U8(30);
  sweep.next = Motion(c, 32);
  const SweepMotion& m = sweep.motion;

  if (sweep.data_length != c.following_length)
    return "print sweep counts " + std::to_string(sweep.data_length) + " data bytes, its packet " +
           std::to_string(c.following_length);
  if (m.direction != 1 && m.direction != 2) return "sweep direction " + std::to_string(m.direction);
  if (c.U16(20) != kCarriageRate) return "carriage rate " + std::to_string(c.U16(20)) + ", not 18000";
  if (m.speed == 0 || m.speed % 600 != 0) return "sweep speed " + std::to_string(m.speed) + " is no multiple of 600";
  if (c.U8(46) != kInkRecordMark) return "ink record mark " + std::to_string(c.U8(46)) + ", not 8";

  const bool black = m.pen_bits == 0x1;
  const bool colour = m.pen_bits == 0xE;
  if (!black && !colour)
    return "pen bits " + std::to_string(m.pen_bits) + ": a sweep prints with the black pen or the three colour pens";
  const size_t records = c.U8(47);
  const size_t expected = black ? kBlackRecords.size() : kColourRecords.size();
  if (records != expected)
    return std::to_string(records) + " ink records for pen bits " + std::to_string(m.pen_bits) + ", not " +
           std::to_string(expected);
  // The exact size also keeps the record reads in the loop below within the parameters.
  if (c.params.size() != kFixedPart + kInkRecord * records)
    return "print sweep of " + std::to_string(c.params.size()) + " parameter bytes for " + std::to_string(records) +
           " ink records";

  const bool down = m.direction == 1;
  for (size_t i = 0; i < records; ++i) {
    const size_t at = kFixedPart + kInkRecord * i;
    SweepColumn col;
    col.number = black ? kBlackRecords[i] : kColourRecords[i];
    col.pen = col.number / 2;
    col.odd = kPenColumns[col.pen][0] == col.number;
    col.resolution = c.U16(at);
    col.nozzles = c.U16(at + 2);
    col.first_nozzle = c.U16(at + 4);
    const std::string what = Record(i, col.number);
    if (col.resolution == 0 || col.resolution > 600 || 600 % col.resolution != 0)
      return what + ": resolution " + std::to_string(col.resolution);
    if (c.U16(at + 6) != 1) return what + ": field 4 is " + std::to_string(c.U16(at + 6)) + ", not 1";
    if (c.U16(at + 8) != col.nozzles)
      return what + ": nozzle counts " + std::to_string(col.nozzles) + " and " + std::to_string(c.U16(at + 8));
    if (col.first_nozzle % 2 == 0) return what + ": first nozzle " + std::to_string(col.first_nozzle) + " is even";
    const uint32_t pen_nozzles = head.nozzles[static_cast<size_t>(col.pen)];
    // A column's nozzles lie two apart, and the sum is the highest nozzle of the pen's two
    // columns: first nozzle 1 with 3 per column covers 1..6.
    if (col.nozzles == 0 || col.first_nozzle + 2 * col.nozzles - 1 > pen_nozzles)
      return what + ": nozzles " + std::to_string(col.first_nozzle) + ".." +
             std::to_string(col.first_nozzle + 2 * col.nozzles - 1) + " of a pen of " + std::to_string(pen_nozzles);
    // The resolution test above makes this division exact and its divisor nonzero: 300 dpi gives
    // dot 2 and byte 16.
    col.dot = static_cast<int32_t>(600 / col.resolution);
    col.byte = 8 * col.dot;
    const int32_t start = S16(c, at + 10);
    const int32_t end = S16(c, at + 12);
    // Both are the boundaries at which a byte begins in the direction of travel, so the far edge
    // moves in by one byte. With start 100, end 140 and byte 8, going up gives 100 and 132, going
    // down 108 and 140: 5 byte columns either way.
    col.first = down ? start + col.byte : start;
    col.last = down ? end : end - col.byte;
    col.phase = c.U8(at + 14);
    // The travel covers its data and the two blank bytes at its end, in
    // whole bytes.
    if (col.last - col.first < col.byte || (col.last - col.first) % col.byte != 0)
      return what + ": span " + std::to_string(start) + ".." + std::to_string(end) + " is not whole bytes of " +
             std::to_string(col.byte) + " dots with room for the end of its travel";
    if (i % 2 == 1) {
      // The two records of a pen are neighbours, and this column is not yet appended, so back() is
      // its mate.
      const SweepColumn& mate = sweep.columns.back();
      if (mate.resolution != col.resolution || mate.nozzles != col.nozzles || mate.first_nozzle != col.first_nozzle)
        return what + " and the record before it describe one pen differently";
    }
    sweep.columns.push_back(col);
  }

  // The sweep's start is the start of the column that starts lowest, its
  // end the end of the column whose data ends highest (equal ends: the lower
  // column number).
  const SweepColumn* low = nullptr;
  const SweepColumn* high = nullptr;
  // The tie rule matters because columns that share a position may differ in byte width, and the
  // chosen one's width goes into the travel limits below.
  for (const SweepColumn& col : sweep.columns) {
    if (!low || col.first < low->first || (col.first == low->first && col.number < low->number)) low = &col;
    if (!high || col.last > high->last || (col.last == high->last && col.number < high->number)) high = &col;
  }
  const int32_t start = down ? low->first - low->byte : low->first;
  const int32_t end = down ? high->last : high->last + high->byte;
  if (m.start != start || m.end != end)
    return "sweep travel " + std::to_string(m.start) + ".." + std::to_string(m.end) + ", its columns give " +
           std::to_string(start) + ".." + std::to_string(end);
  // The test above has made this equal to m.end going down and m.start going up, so ColumnSteps
  // can take it from the motion.
  const int32_t reference = down ? high->last : low->first;
  for (size_t i = 0; i < sweep.columns.size(); ++i) {
    const SweepColumn& col = sweep.columns[i];
    const uint32_t phase = PhaseOf(col, down, reference);
    if (col.phase != phase)
      return Record(i, col.number) + ": phase " + std::to_string(col.phase) + ", its place gives " +
             std::to_string(phase);
  }
  *out = std::move(sweep);
  return {};
}

// Takes a sweep that ReadSweepCommand accepted. There must be at least one column, since the
// rounds stop only when the ending column does.
std::vector<ColumnStep> ColumnSteps(const SweepCommand& sweep) {
  const bool down = sweep.motion.direction == 1;
  const int32_t reference = down ? sweep.motion.end : sweep.motion.start;
  struct Travel {
    int index;
    int32_t from;   // the first byte boundary the carriage meets
    int32_t key;    // how far from the reference that is
    int32_t enter;  // the round the column's span begins in
    int32_t bytes;  // byte columns in its span, the two blank ones included
  };
  std::vector<Travel> travels;
  for (size_t i = 0; i < sweep.columns.size(); ++i) {
    const SweepColumn& col = sweep.columns[i];
    const int32_t p = static_cast<int32_t>(col.phase);
    // Undoes PhaseOf: with reference 100 and byte 8, phase 5 going up gives 100 - 5 + 8 = 103, and
    // phase 3 going down gives 97.
    const int32_t from = down ? reference - p : (p == 0 ? reference : reference - p + col.byte);
    const int32_t span_start = down ? col.last : col.first;
    travels.push_back({static_cast<int>(i), from, std::abs(from - reference),
                       std::abs(span_start - from) / col.byte, (col.last - col.first) / col.byte + 1});
  }
  std::stable_sort(travels.begin(), travels.end(), [&](const Travel& a, const Travel& b) {
    if (a.key != b.key) return a.key < b.key;
    return kColumnRank[static_cast<size_t>(sweep.columns[static_cast<size_t>(a.index)].number)] <
           kColumnRank[static_cast<size_t>(sweep.columns[static_cast<size_t>(b.index)].number)];
  });
  // The column that ends the sweep: the highest last byte going up, the
  // lowest first byte going down; equal ones the lower column number.
  int ending = 0;
  // The same choice, ties included, that set the far limit of the travel in ReadSweepCommand.
  for (size_t i = 1; i < sweep.columns.size(); ++i) {
    const SweepColumn& col = sweep.columns[i];
    const SweepColumn& best = sweep.columns[static_cast<size_t>(ending)];
    const bool further = down ? col.first < best.first : col.last > best.last;
    const bool same = down ? col.first == best.first : col.last == best.last;
    if (further || (same && col.number < best.number)) ending = static_cast<int>(i);
  }
  std::vector<ColumnStep> steps;
  for (int32_t round = 0;; ++round) {
    for (const Travel& t : travels) {
      const int32_t k = round - t.enter;
      if (k < 0 || k >= t.bytes) continue;
      const SweepColumn& col = sweep.columns[static_cast<size_t>(t.index)];
      // Rounds count from the boundary nearest the reference, not from the column's entry: from
      // 103 with byte 8, a column whose first byte is at 119 enters in round 2, at 103 + 2 * 8.
      const int32_t position = t.from + (down ? -1 : 1) * round * col.byte;
      // Of a span of 5 bytes, k 0 to 2 are data, 3 and 4 blank.
      steps.push_back({t.index, k < t.bytes - 2, position});
      // Columns later in this round's order yield no further step.
      if (t.index == ending && k == t.bytes - 1) return steps;
    }
  }
}

}  // namespace printer
