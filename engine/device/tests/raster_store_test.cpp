#include "engine/device/raster_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/device/sweep_pacing_estimator.h"
#include "platform/win/clock.h"
#include "platform/win/message_pump.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBlack[] = {0};

// A store whose black plane (and, when asked, colour planes) is configured
// as a mode would do it. Widths are in 600-dpi bytes.
struct StoreFixture {
  explicit StoreFixture(uint16_t depth, uint16_t bytes_per_row, SweepPacingEstimator* estimator = nullptr)
      : store(estimator) {
    records.push_back({0, depth, 600, 600, 600, 600, 1});
    Allocate(bytes_per_row);
    Configure({0, 7}, {7}, 1);
  }
  void Allocate(uint16_t bytes_per_row) {
    const StoreLayout layout{static_cast<uint8_t>(records.size()), records.data(), 32 * bytes_per_row, 2400, 600, 600};
    ASSERT_NE(store.AllocateRings(layout), 0);
  }
  void Configure(std::vector<uint8_t> a, std::vector<uint8_t> b, uint8_t ratio) {
    list_a = std::move(a);
    list_b = std::move(b);
    store.Configure(list_a, list_b, ratio);
  }
  // A row whose every byte tells its row and column apart.
  static Bytes Pattern(int row, size_t width) {
    Bytes b(width);
    for (size_t i = 0; i < width; ++i) b[i] = static_cast<uint8_t>(1 + (row * 7 + i * 13) % 255);
    return b;
  }
  int32_t Add(const Bytes& bytes, uint16_t first = 0, int count = -1) {
    const RowSlot slot{bytes.data(), static_cast<uint16_t>(bytes.size()), first,
                       static_cast<uint16_t>(count < 0 ? bytes.size() - first : count)};
    return store.AddRow(std::span(&slot, 1));
  }
  Bytes Column(uint8_t plane, const RowWindow& w, int32_t position, uint16_t dot_width = 1) {
    auto reader = store.CreateReader(plane, dot_width, w);
    EXPECT_NE(reader, nullptr);
    Bytes out(static_cast<size_t>(w.RowCount()), 0xEE);
    if (reader) {
      EXPECT_EQ(reader->Produce(position, out), out.size());
    }
    return out;
  }

  RasterStore store;
  std::vector<PlaneRecord> records;
  std::vector<uint8_t> list_a, list_b;
};

TEST(RasterStore, RowsReadBackAcrossChunksAndRingWraps) {
  // 20,000 bytes a row: three rows a chunk, so a ring of 8 rows has chunks
  // of 3, 3 and 2 rows.
  constexpr uint16_t kWidth = 20000;
  StoreFixture f(8, kWidth);
  const PlaneRing* ring = f.store.Ring(0);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->chunk_count(), 3u);
  for (int r = 0; r < 8; ++r) ASSERT_EQ(f.Add(StoreFixture::Pattern(r, kWidth)), 0);
  EXPECT_FALSE(ring->HasRoom());

  auto expect_rows = [&](const RowWindow& w, size_t runs) {
    auto reader = f.store.CreateReader(0, 1, w);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->RunCount(), runs);
    for (int32_t column : {0, 1, 9999, kWidth - 1}) {
      const Bytes got = f.Column(0, w, column * 8);
      ASSERT_EQ(static_cast<int32_t>(got.size()), w.RowCount());
      for (int32_t i = 0; i < w.RowCount(); ++i)
        EXPECT_EQ(got[i], StoreFixture::Pattern(w.first + i * w.step, kWidth)[column])
            << "row " << w.first + i * w.step << " column " << column;
    }
  };
  expect_rows({0, 1, 6, 1}, 3);  // crosses both chunk boundaries

  f.store.Consume(0, {0, 0, 4, 1});
  for (int r = 8; r < 13; ++r) ASSERT_EQ(f.Add(StoreFixture::Pattern(r, kWidth)), 0);
  EXPECT_FALSE(ring->HasRoom());
  const RowWindow pending = f.store.PendingWindow(0, false);
  EXPECT_EQ(pending.first, 0);  // nothing was marked swept
  EXPECT_EQ(pending.last, 12);
  // Rows 5..12 sit in ring rows 5, 6, 7, 0, 1, 2, 3, 4: they wrap.
  expect_rows({0, 5, 12, 1}, 4);
  expect_rows({0, 6, 12, 2}, 3);
  expect_rows({0, 12, 12, 1}, 1);
  // Past the stored row nothing is read.
  EXPECT_EQ(f.Column(0, {0, 5, 6, 1}, kWidth * 8), Bytes(2, 0));
}

TEST(RasterStore, RowsAreKeptTrimmedToTheirInkedSpan) {
  StoreFixture f(4, 8);
  const Bytes row = {9, 9, 0, 5, 0, 6, 0, 9};
  ASSERT_EQ(f.Add(row, 2, 5), 0);  // bytes 2..6: 0 5 0 6 0
  ASSERT_EQ(f.Add(Bytes(8, 0), 0, 8), 0);
  ASSERT_EQ(f.Add({}, 0, 0), 0);
  ASSERT_EQ(f.Add(row, 6, 200), 0);  // a span past the row keeps what fits

  Bytes column;
  for (int c = 0; c < 8; ++c) column.push_back(f.Column(0, {0, 0, 0, 1}, c * 8)[0]);
  EXPECT_EQ(column, (Bytes{0, 0, 0, 5, 0, 6, 0, 0}));
  EXPECT_EQ(f.store.LeftmostInk(0, {0, 0, 0, 1}), 3 * 8);
  EXPECT_EQ(f.store.RightmostInk(0, {0, 0, 0, 1}), 6 * 8 - 1);
  EXPECT_EQ(f.store.LeftmostInk(0, {0, 3, 3, 1}), 7 * 8);  // byte 6 is 0
  EXPECT_EQ(f.store.RightmostInk(0, {0, 3, 3, 1}), 8 * 8 - 1);

  // Blank rows: no ink edges, and blank for every search.
  const RowWindow blank{0, 1, 2, 1};
  EXPECT_EQ(f.store.LeftmostInk(0, blank), 8 * 8);
  EXPECT_EQ(f.store.RightmostInk(0, blank), -8);
  EXPECT_TRUE(f.store.AllBlank(kBlack, 1));
  EXPECT_TRUE(f.store.AllBlank(kBlack, 2));
  EXPECT_TRUE(f.store.AnyInk(kBlack, 0));
  const RowWindow run = f.store.FindBlankRun(kBlack, 2, 0, 3, 0, false);
  EXPECT_EQ(run.first, 1);
  EXPECT_EQ(run.last, 2);
  EXPECT_EQ(f.store.FindDataRun(kBlack, 1, 1, 2, 0).RowCount(), 0);
}

TEST(RasterStore, RunSearches) {
  StoreFixture f(16, 2);
  const Bytes ink = {0x80, 0}, blank = {0, 0};
  // Rows 0..9: I I B I I I B B B I
  for (const Bytes* row : {&ink, &ink, &blank, &ink, &ink, &ink, &blank, &blank, &blank, &ink})
    ASSERT_EQ(f.Add(*row), 0);
  auto rows = [](const RowWindow& w) { return std::vector<int32_t>{w.first, w.last, w.step}; };

  EXPECT_EQ(rows(f.store.FindDataRun(kBlack, 3, 0, 5, 0)), (std::vector<int32_t>{3, 5, 1}));
  EXPECT_EQ(rows(f.store.FindDataRun(kBlack, 2, 0, 9, 0)), (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(rows(f.store.FindDataRun(kBlack, 2, 0, 9, 1)), (std::vector<int32_t>{3, 5, 1}));
  EXPECT_EQ(rows(f.store.FindBlankRun(kBlack, 2, 0, 9, 0, false)), (std::vector<int32_t>{6, 8, 1}));
  EXPECT_EQ(rows(f.store.FindBlankRun(kBlack, 1, 0, 9, 1, false)), (std::vector<int32_t>{6, 8, 1}));
  // Not found: an empty window at the start.
  EXPECT_EQ(rows(f.store.FindBlankRun(kBlack, 4, 0, 9, 0, false)), (std::vector<int32_t>{0, -1, 1}));
  EXPECT_EQ(rows(f.store.FindDataRun(kBlack, 4, 2, 9, 1)), (std::vector<int32_t>{2, 1, 1}));
  // Any other direction: the all-zero window, which holds no rows.
  const RowWindow zero = f.store.FindBlankRun(kBlack, 1, 0, 9, 2, false);
  EXPECT_EQ(rows(zero), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(zero.RowCount(), 0);

  // The row limit ends blank searches (with clamp) and data searches at
  // limit - 1, and pulls in the clamped windows.
  f.store.SetRowLimit(8, 3);
  EXPECT_EQ(f.store.GetLimitValue(), 3);
  EXPECT_EQ(rows(f.store.FindBlankRun(kBlack, 3, 0, 9, 0, true)), (std::vector<int32_t>{0, -1, 1}));
  EXPECT_EQ(rows(f.store.FindBlankRun(kBlack, 3, 0, 9, 0, false)), (std::vector<int32_t>{6, 8, 1}));
  EXPECT_EQ(rows(f.store.FindDataRun(kBlack, 1, 7, 9, 0)), (std::vector<int32_t>{7, 6, 1}));
  EXPECT_EQ(f.store.PendingWindow(0, true).last, 7);
  EXPECT_EQ(f.store.PendingWindow(0, false).last, 9);
  f.store.ClearRowLimit();
  EXPECT_EQ(f.store.PendingWindow(0, true).last, 9);
}

TEST(RasterStore, MarksFlagsAndConsumesWindows) {
  StoreFixture f(8, 2);
  for (int r = 0; r < 6; ++r) ASSERT_EQ(f.Add({1, 1}), 0);
  PlaneRing* ring = f.store.Ring(0);

  const RowWindow none{0, 5, 4, 1};
  f.store.MarkSwept(0, none);
  f.store.Consume(0, none);
  EXPECT_EQ(f.store.PendingWindow(0, false).first, 0);
  EXPECT_EQ(ring->held(), 6u);

  f.store.MarkSwept(0, {0, 0, 2, 1});
  EXPECT_EQ(f.store.PendingWindow(0, false).first, 3);
  EXPECT_EQ(f.store.MarkedWindow(0, false).first, 3);
  f.store.SetRowFlag(0, 4, 1);  // a planned pass over row 4
  EXPECT_EQ(f.store.GetRowFlag(0, 4), 1);
  EXPECT_EQ(f.store.MarkedWindow(0, false).first, 5);
  EXPECT_EQ(f.store.PendingWindow(0, false).first, 3);
  f.store.SetRowFlag(0, 1, 0);  // a zero flag moves nothing
  EXPECT_EQ(f.store.MarkedWindow(0, false).first, 5);

  f.store.Consume(0, {0, 0, 2, 1});
  EXPECT_EQ(ring->held(), 3u);
  EXPECT_EQ(ring->consumed(), 3u);
  EXPECT_EQ(ring->consumed_end(), 3);
  // A window cannot give back more than the ring holds.
  f.store.Consume(0, {0, 3, 100, 1});
  EXPECT_EQ(ring->held(), 0u);
  // New rows clear their flags.
  ASSERT_EQ(f.Add({1, 1}), 0);
  EXPECT_EQ(f.store.PendingWindow(0, false).last, 6);
}

TEST(RasterStore, PlaneListsDistributeEachRow) {
  RasterStore store(nullptr);
  // Black at 600 dpi, three colour planes with their second bits at 300.
  std::vector<PlaneRecord> records = {{0, 8, 600, 600, 600, 600, 1}};
  for (uint8_t p : {1, 4, 2, 5, 3, 6}) records.push_back({p, 8, 300, 300, 300, 300, 1});
  ASSERT_NE(store.AllocateRings({7, records.data(), 32 * 4, 2400, 600, 600}), 0);
  EXPECT_EQ(store.Ring(1)->shape().bytes_per_row, 2);
  EXPECT_EQ(store.Ring(1)->shape().grid_rows1, 2);
  EXPECT_EQ(store.Ring(1)->shape().dot_width1, 2);

  // Rows alternate: black with the second bits, black with the first bits.
  const uint8_t list_a[] = {0, 4, 5, 6, 7, 0, 1, 2, 3, 7};
  const uint8_t list_b[] = {7};
  store.Configure(list_a, list_b, 1);
  const uint8_t bytes[7][4] = {{10}, {11}, {12}, {13}, {14}, {15}, {16}};
  std::vector<RowSlot> slots;
  for (const auto& b : bytes) slots.push_back({b, 4, 0, 4});
  for (int r = 0; r < 4; ++r) ASSERT_EQ(store.AddRow(slots), 0);
  EXPECT_EQ(store.RowCount(), 4);
  EXPECT_EQ(store.Ring(0)->held(), 4u);
  for (uint8_t p = 1; p <= 6; ++p) EXPECT_EQ(store.Ring(p)->held(), 2u) << int(p);
  // Slot k of a row went to the k-th plane of its list row.
  auto first_byte = [&](uint8_t plane) {
    uint8_t out = 0;
    store.CreateReader(plane, 2, {plane, 0, 0, 2})->Produce(0, std::span(&out, 1));
    return out;
  };
  EXPECT_EQ(first_byte(4), 11);
  EXPECT_EQ(first_byte(6), 13);
  EXPECT_EQ(first_byte(1), 11);
  EXPECT_EQ(first_byte(3), 13);

  // Black-only rows leave blank rows in the colour rings every other row;
  // list B starts again, list A keeps its place.
  const uint8_t black_only[] = {0, 7};
  const uint8_t colour_blank[] = {1, 2, 3, 7, 7};
  store.Configure(black_only, colour_blank, 2);
  for (int r = 0; r < 3; ++r) ASSERT_EQ(store.AddRow(slots), 0);
  EXPECT_EQ(store.RowCount(), 10);
  EXPECT_EQ(store.Ring(0)->held(), 7u);
  EXPECT_EQ(store.Ring(1)->held(), 4u);
  EXPECT_EQ(store.Ring(4)->held(), 2u);
  EXPECT_TRUE(store.AllBlank(std::span<const uint8_t>(colour_blank, 3), 4));
}

TEST(RasterStore, StoredRowsOfTwoGridRowsCountInSubRows) {
  // 300-dpi black rows on the 600-dpi grid: each stored row is two sub-rows.
  RasterStore store(nullptr);
  const PlaneRecord record{0, 4, 300, 300, 300, 600, 1};
  ASSERT_NE(store.AllocateRings({1, &record, 32 * 2, 2400, 600, 600}), 0);
  const uint8_t list_a[] = {0, 7}, list_b[] = {7};
  store.Configure(list_a, list_b, 2);
  EXPECT_EQ(store.Ring(0)->capacity(), 8u);
  for (uint8_t r = 1; r <= 4; ++r) {
    const uint8_t bytes[1] = {r};
    const RowSlot slot{bytes, 1, 0, 1};
    ASSERT_EQ(store.AddRow(std::span(&slot, 1)), 0);
  }
  EXPECT_FALSE(store.Ring(0)->HasRoom());
  const RowWindow pending = store.PendingWindow(0, false);
  EXPECT_EQ(pending.last, 7);
  EXPECT_EQ(pending.step, 1);
  uint8_t out[4] = {};
  auto reader = store.CreateReader(0, 2, {0, 1, 7, 2});  // odd grid rows: one per stored row
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Produce(0, out), 4u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(store.AnyInk(kBlack, 5));
  // Consuming sub-rows frees whole stored rows.
  store.Consume(0, {0, 0, 1, 1});
  EXPECT_TRUE(store.Ring(0)->HasRoom());
}

TEST(RasterStore, ReadersNeedTheRingsDotWidth) {
  StoreFixture f(4, 2);
  ASSERT_EQ(f.Add({1, 2}), 0);
  EXPECT_EQ(f.store.CreateReader(0, 2, {0, 0, 0, 1}), nullptr);
  EXPECT_EQ(f.store.CreateReader(3, 1, {3, 0, 0, 1}), nullptr);  // no such ring
  auto empty = f.store.CreateReader(0, 1, {0, 3, 2, 1});
  ASSERT_NE(empty, nullptr);
  uint8_t out[2] = {7, 7};
  EXPECT_EQ(empty->Produce(0, out), 0u);
  EXPECT_EQ(out[0], 7);
}

TEST(RasterStore, AReaderKeepsItsRowsWhenTheRingsGo) {
  auto f = std::make_unique<StoreFixture>(4, 2);
  ASSERT_EQ(f->Add({1, 2}), 0);
  auto reader = f->store.CreateReader(0, 1, {0, 0, 0, 1});
  f->Allocate(2);  // new rings for a format announced again
  f.reset();
  uint8_t out = 0;
  EXPECT_EQ(reader->Produce(8, std::span(&out, 1)), 1u);
  EXPECT_EQ(out, 2);
}

TEST(RasterStore, UnusableRecordsMakeNoRing) {
  RasterStore store(nullptr);
  const PlaneRecord bad[] = {
      {0, 0, 600, 600, 600, 600, 1},  // no depth
      {1, 8, 0, 300, 300, 300, 1},    // no resolution
      {2, 8, 300, 300, 300, 600, 1},  // fine
      {9, 8, 300, 300, 300, 300, 1},  // no such plane
      {3, 8, 300, 300, 600, 300, 1},  // a stored row shorter than a sub-row
  };
  EXPECT_EQ(store.AllocateRings({5, bad, 32 * 10, 2400, 600, 600}), 0);
  EXPECT_EQ(store.Ring(0), nullptr);
  EXPECT_EQ(store.Ring(1), nullptr);
  EXPECT_NE(store.Ring(2), nullptr);
  EXPECT_EQ(store.Ring(3), nullptr);
  const PlaneRecord fine{0, 8, 600, 600, 600, 600, 1};
  EXPECT_EQ(store.AllocateRings({1, &fine, 0, 2400, 600, 600}), 0);  // no printable width
  EXPECT_EQ(store.AllocateRings({1, &fine, 32 * 70000, 2400, 600, 600}), 0);
  EXPECT_NE(store.AllocateRings({1, &fine, 32, 2400, 600, 600}), 0);
  EXPECT_EQ(store.Ring(2), nullptr) << "allocating replaces every ring";
}

// A full ring waits on the platform clock, dispatching the thread's window
// messages, which stand here for the engine's status and cancel handling.
class FullRingTest : public ::testing::Test {
 protected:
  static inline std::function<void()> on_message;
  static inline uint64_t deliver_at = 0;  // the message is pending from then on
  static inline int dispatched = 0;
  static bool Dispatch(bool remove) {
    if (!on_message || win::GetTickCount64() < deliver_at) return false;
    ++dispatched;
    auto message = on_message;
    if (remove) on_message = nullptr;
    message();
    return true;
  }
  void SetUp() override {
    on_message = nullptr;
    deliver_at = 0;
    dispatched = 0;
    win::SetMessageDispatcher(Dispatch);
  }
  void TearDown() override { win::SetMessageDispatcher(nullptr); }

  win::ManualClock clock_{5000};
  SweepPacingEstimator estimator_{{8, 16}, {8, 2}};
  StoreFixture f_{138, 2, &estimator_};
};

TEST_F(FullRingTest, TheRowAfterTheDepthWaitsUntilRowsAreConsumed) {
  estimator_.StartTiming();
  for (int r = 0; r < 138; ++r) ASSERT_EQ(f_.Add({1, 0}), 0);
  EXPECT_EQ(dispatched, 0);
  // The sweep that frees rows arrives as a message 40 ms later.
  deliver_at = win::GetTickCount64() + 40;
  on_message = [&] { f_.store.Consume(0, {0, 0, 9, 1}); };
  ASSERT_EQ(f_.Add({2, 0}), 0);
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(f_.store.Ring(0)->held(), 129u);
  EXPECT_EQ(f_.store.PendingWindow(0, false).last, 138);
  EXPECT_EQ(f_.Column(0, {0, 138, 138, 1}, 0), Bytes{2});
  // Four looks after the first found no room, each 10 ms after the last.
  EXPECT_EQ(estimator_.waiting_time(), 40u);
}

TEST_F(FullRingTest, AFullRingEndsWithAStatusAtTheBound) {
  for (int r = 0; r < 138; ++r) ASSERT_EQ(f_.Add({1, 0}), 0);
  const uint64_t before = win::GetTickCount64();
  EXPECT_EQ(f_.Add({2, 0}), kRasterStoreFull);
  EXPECT_GE(win::GetTickCount64() - before, kRasterStoreWaitLimitMs);
  EXPECT_LT(win::GetTickCount64() - before, kRasterStoreWaitLimitMs + 100);
  // The page's later rows are dropped at once, even with room again.
  f_.store.Consume(0, {0, 0, 9, 1});
  const uint64_t after = win::GetTickCount64();
  EXPECT_EQ(f_.Add({3, 0}), kRasterStoreFull);
  EXPECT_EQ(win::GetTickCount64(), after);
  EXPECT_EQ(f_.store.Ring(0)->held(), 128u);
}

TEST_F(FullRingTest, AbortEndsTheWait) {
  for (int r = 0; r < 138; ++r) ASSERT_EQ(f_.Add({1, 0}), 0);
  on_message = [&] { f_.store.Abort(); };
  EXPECT_EQ(f_.Add({2, 0}), kRasterStoreCancelled);
  EXPECT_EQ(dispatched, 1);
  f_.store.Consume(0, {0, 0, 9, 1});
  EXPECT_EQ(f_.Add({3, 0}), kRasterStoreCancelled);
  EXPECT_EQ(f_.store.Ring(0)->held(), 128u) << "rows after the abort are dropped";
}

}  // namespace
