// The rows of a printed page are cut from the page's own memory: pieces
// never overlap, pieces given back are cut again, and a row outlives the
// page and the printer that made it.
#include "platform/printer/row_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/printer/page_builder.h"
#include "platform/printer/tests/page_stream.h"

namespace {

using namespace stream_bytes;

TEST(RowMemory, PiecesOfEverySizeStayApartAlignedAndWhole) {
  printer::RowMemory memory;
  struct Piece {
    uint8_t* at;
    size_t size;
  };
  std::vector<Piece> pieces;
  // Small rows, row lists, and pieces larger than a block, over several
  // blocks.
  for (size_t i = 0; i < 6000; ++i) {
    const size_t size = i % 500 == 7 ? (size_t{3} << 20) + i : i % 97 == 0 ? 40 * (i + 1) : 1 + i % 1900;
    auto* at = static_cast<uint8_t*>(memory.Allocate(size));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % printer::RowMemory::kAlign, 0u) << i;
    std::memset(at, static_cast<int>(i & 0xFF), size);
    pieces.push_back({at, size});
  }
  EXPECT_GE(memory.reserved(), size_t{3} << 20);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    ASSERT_EQ(p.at[0], i & 0xFF) << i;
    ASSERT_EQ(p.at[p.size - 1], i & 0xFF) << i;
  }

  // The last piece given back is the next one cut; a large piece given back
  // serves the next of its size, wherever it lies.
  void* last = memory.Allocate(100);
  memory.Free(last, 100);
  EXPECT_EQ(memory.Allocate(100), last);
  void* list = memory.Allocate(40 * 1024);
  memory.Allocate(64);
  memory.Free(list, 40 * 1024);
  EXPECT_EQ(memory.Allocate(40 * 1024), list);
}

TEST(RowMemory, APagesRowsOutliveItsPrinterAndCopiesLiveOnTheHeap) {
  const Bytes stream = Cat({Move(1), Frame(0, kSweepData), Sweep(7), Move(2), Move(5)});
  printer::PlaneRows rows;
  printer::PlaneRow copy;
  {
    printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
    ASSERT_EQ(run.pages.size(), 1u);
    printer::InkPlane& black = run.pages[0].planes[0];
    ASSERT_EQ(black.CountDots(), 1u);
    ASSERT_NE(black.rows.get_allocator().memory(), nullptr) << "the printer's rows are cut from the page's memory";
    // A copy is a row of its own.
    const auto inked = std::find_if(black.rows.begin(), black.rows.end(), [](const auto& r) { return !r.empty(); });
    ASSERT_NE(inked, black.rows.end());
    copy = *inked;
    EXPECT_EQ(copy.get_allocator().memory(), nullptr);
    rows = std::move(black.rows);
  }
  // The run and its printer are gone; the rows moved out still hold their
  // dot (a sanitizer build sees any read of memory let go).
  size_t dots = 0;
  for (const printer::PlaneRow& row : rows)
    for (uint8_t b : row) dots += static_cast<size_t>(__builtin_popcount(b));
  EXPECT_EQ(dots, 1u);
  rows.clear();
  rows.shrink_to_fit();
  EXPECT_EQ(std::count(copy.begin(), copy.end(), 0), static_cast<std::ptrdiff_t>(copy.size()) - 1);
}

}  // namespace
