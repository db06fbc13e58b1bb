#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer/command_stream.h"
#include "platform/printer/export.h"
#include "platform/printer/head_layout.h"
#include "platform/printer/row_memory.h"
#include "platform/printer/sweep_command.h"

namespace printer {

// A row of a plane, and a plane's rows: in the memory of their page when
// the printer filled them (row_memory.h), else on the heap.
using PlaneRow = std::vector<uint8_t, RowAllocator<uint8_t>>;
using PlaneRows = std::vector<PlaneRow, RowAllocator<PlaneRow>>;

// One ink of a printed page on the 600-dpi grid of the printable area: one
// bit per grid dot, the first dot of a row in bit 7 of its first byte. The
// page's rows are kept as the printer filled them: a row may stop short of
// (width + 7) / 8 bytes and the rows may stop short of the height; what
// they do not hold has no dots.
struct PRINTER_API InkPlane {
  int32_t width = 0;
  int32_t height = 0;
  PlaneRows rows;

  size_t Stride() const { return (static_cast<size_t>(width) + 7) / 8; }
  bool Dot(int32_t x, int32_t y) const;
  size_t CountDots() const;
  // The first `n` bytes of row y, zeros where the row holds none.
  void CopyRow(int32_t y, uint8_t* out, size_t n) const;
};

// Where the drops of one cell size landed: per grid dot, whether drops
// have their cell's first (top-left) grid dot there, in the three planes
// of `counts` (one or more drops, two or more, three or more).
struct DropOrigins {
  int32_t dot = 2;    // grid dots a cell is wide
  int32_t pitch = 2;  // grid rows a cell is high
  std::array<InkPlane, 3> counts;
};

// Planes 0 black, 1-3 the colour pens in pen order.
struct PrintedPage {
  // Per ink, every grid dot that lies in the cell of some drop (its data
  // dot: the data resolution wide, the nozzle pitch high).
  std::array<InkPlane, 4> planes;
  // Per ink, the dots that took a second drop ([0]) and a third or more
  // ([1]); an empty plane when no dot did. `planes` holds every dot once.
  std::array<std::array<InkPlane, 2>, 4> more_drops;
  // Per colour ink, where its drops landed, by cell size: a drop covers
  // more than its cell on paper (drop_model.h), and its footprint is drawn
  // from here. Black drops cover their cells, so [0] stays empty.
  std::array<std::vector<DropOrigins>, 4> drops;
  uint32_t sweeps = 0;
  // Left of or above the printable area, or past the largest sheet the
  // printer holds.
  uint64_t dots_off_page = 0;
  bool aborted = false;        // a page-abort code came before its end
  bool ended = false;          // the page-end move came
};

// A drop as a sweep fired it: its pen and its cell's first grid dot on the
// page.
struct FiredDrop {
  int32_t pen = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t dot = 1;    // the cell's width, grid dots
  int32_t pitch = 1;  // its height, grid rows
};

// A print sweep as the printer took it, with every drop it fired.
struct TakenSweep {
  SweepCommand command;
  std::vector<FiredDrop> drops;
};

// What the stream does not carry.
struct PrintSettings {
  int32_t left_margin = 0;  // grid dots between the paper edge and the printable area
  int32_t top_margin = 0;   // grid rows
  HeadLayout head;
  // Told of every sweep that printed whole, in the stream's order (for
  // whoever checks a stream sweep by sweep); none by default.
  std::function<void(const TakenSweep&)> on_sweep;
};

struct PrintRun {
  std::vector<PrintedPage> pages;
  std::vector<std::string> text;  // every frame, as text
  std::string error;              // empty when the whole stream was printed
  size_t error_offset = 0;

  bool ok() const { return error.empty(); }
};

// Prints the items of a command stream as they are read: pages are added
// to the run as they end. A broken stream takes nothing more.
class PRINTER_API PagePrinter {
 public:
  explicit PagePrinter(const PrintSettings& settings);
  ~PagePrinter();
  PagePrinter(const PagePrinter&) = delete;
  PagePrinter& operator=(const PagePrinter&) = delete;

  // False when the item breaks the stream, or it was broken before.
  bool Take(const StreamItem& item);
  // The stream could not be read on at the offset.
  void Fail(const std::string& message, size_t offset);
  // Closes the open page.
  void End();
  const PrintRun& run() const;
  // A finished page moved out for whoever works on it while the printer
  // goes on, and given back to its place; meanwhile that place holds an
  // empty page. An index past the run's pages lends an empty page and takes
  // nothing back.
  PrintedPage LendPage(size_t index);
  void ReturnPage(size_t index, PrintedPage page);
  // The run moved out, its pages with it; the printer takes nothing more.
  PrintRun TakeRun();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs a command stream: page starts, sweeps, paper moves and ends. A
// faulty stream stops at its fault with the pages so far.
PRINTER_API PrintRun PrintStream(const uint8_t* data, size_t size, const PrintSettings& settings);

// One line of text per command.
PRINTER_API std::string DescribeCommand(const ScpCommand& command);

}  // namespace printer
