#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/device/pen_layout.h"
#include "engine/device/plane_source.h"
#include "engine/device/raster_store.h"
#include "engine/device/scp_protocol.h"
#include "engine/device/sweep_record.h"
#include "engine/device/sweep_pacing_estimator.h"
#include "engine/device/sweep_sender.h"
#include "engine/frame.h"
#include "engine/ioman.h"
#include "engine/device/tests/device_fixture.h"
#include "engine/tests/recording_path.h"
#include "platform/printer/command_stream.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/message_pump.h"

namespace {

// Hand-made sweeps through a sender on the engine's channel; the sources
// are left out, so every column is blank.
class SweepSenderTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    bool ok = false;
    io_ = std::make_unique<IOMan>(std::make_unique<engine_test::RecordingPath>(log_), nullptr, &ok);
    ASSERT_TRUE(ok);
    protocol_ = std::make_unique<SCPWriteOnlyProtocol>(io_.get());
  }
  void TearDown() override {
    sender_.reset();
    protocol_.reset();
    io_.reset();
    RootTest::TearDown();
  }

  SweepSender& Make(int32_t media_class, int32_t quality, SCPPageFormat format = {}) {
    SweepSender::Setup s;
    s.store = &store_;
    s.layout = &layout_;
    s.protocol = protocol_.get();
    s.io = io_.get();
    s.format = format;
    s.media_class = media_class;
    s.quality = quality;
    sender_ = std::make_unique<SweepSender>(s);
    return *sender_;
  }

  std::unique_ptr<SweepRecord> Black(int32_t position) {
    const SweepPen pen{0, 600, 800, 1199, 9, 40, RowWindow{0, 100, 131, 1}, nullptr};
    return std::make_unique<SweepRecord>(&store_, 20, kDirectionNearest, position, std::span<const RowWindow>(),
                                         std::span(&pen, 1));
  }
  std::unique_ptr<SweepRecord> Colour(int32_t position) {
    const SweepPen pens[2] = {{1, 300, 800, 1199, 1, 16, RowWindow{1, 100, 130, 2}, nullptr},
                              {2, 300, 800, 1199, 1, 16, RowWindow{2, 100, 130, 2}, nullptr}};
    return std::make_unique<SweepRecord>(&store_, 20, kDirectionNearest, position, std::span<const RowWindow>(),
                                         std::span(pens, 2));
  }

  // A sweep with no ink: its right edge lies left of its left one.
  std::unique_ptr<SweepRecord> Empty(int32_t position) {
    const SweepPen pen{0, 600, 800, 799, 9, 40, RowWindow{0, 100, 131, 1}, nullptr};
    return std::make_unique<SweepRecord>(&store_, 20, kDirectionNearest, position, std::span<const RowWindow>(),
                                         std::span(&pen, 1));
  }

  std::vector<printer::ScpCommand> Commands(uint16_t code) {
    const auto r = printer::ReadCommandStream(log_->stream.data(), log_->stream.size());
    EXPECT_TRUE(r.ok()) << r.message;
    std::vector<printer::ScpCommand> out;
    for (const auto& item : r.items)
      if (item.type == printer::FrameType::Command && item.command.code == code) out.push_back(item.command);
    return out;
  }

  std::shared_ptr<engine_test::PathLog> log_ = std::make_shared<engine_test::PathLog>();
  std::unique_ptr<IOMan> io_;
  std::unique_ptr<SCPWriteOnlyProtocol> protocol_;
  RasterStore store_{nullptr};
  PenLayout layout_;
  std::unique_ptr<SweepSender> sender_;
};

TEST_F(SweepSenderTest, ABlackSweepAfterFiveColourSweepsAsksForMaintenanceAtQualityZero) {
  struct Case {
    int32_t quality;
    int colour_sweeps;
    size_t requests;
  };
  for (const Case& c : {Case{0, 5, 1}, Case{0, 4, 0}, Case{0, 6, 1}, Case{1, 5, 0}}) {
    SCOPED_TRACE(::testing::Message() << "quality " << c.quality << ", " << c.colour_sweeps << " colour sweeps");
    log_->stream.clear();
    SweepSender& sender = Make(0, c.quality);
    sender.PageStart(0);
    for (int i = 0; i < c.colour_sweeps; ++i) sender.AddSweep(Colour(100 + 10 * i));
    sender.AddSweep(Black(200));
    sender.AddSweep(Colour(300));
    sender.AddSweep(Black(400));  // one colour sweep since: no request
    sender.PageEnd();
    const auto maintenance = Commands(386);
    ASSERT_EQ(maintenance.size(), c.requests);
    if (c.requests == 1) {
      EXPECT_EQ(maintenance[0].U8(0), 2u);
    }
    // Every sweep went out, each previewing the next.
    const auto sweeps = Commands(384);
    ASSERT_EQ(sweeps.size(), static_cast<size_t>(c.colour_sweeps + 3));
    for (size_t i = 0; i + 1 < sweeps.size(); ++i) {
      EXPECT_EQ(sweeps[i].U8(33), sweeps[i + 1].U8(3));
      EXPECT_EQ(sweeps[i].U32(34), sweeps[i + 1].U32(16));
      EXPECT_EQ(sweeps[i].U16(38), sweeps[i + 1].U16(22));
    }
    EXPECT_EQ(sweeps.back().U8(33), 0u);
    EXPECT_EQ(sweeps[0].U8(3), 6u);
    EXPECT_EQ(sweeps[0].U8(47), 4u);  // two columns per pen
  }
}

TEST_F(SweepSenderTest, PaperMovesFollowThePaperTheMediaAndTheQuality) {
  struct Case {
    uint32_t paper_code;
    int32_t media_class;
    int32_t quality;
    uint32_t page_word;
    uint32_t m;
    uint16_t a;
    uint16_t b;
  };
  // The boundaries of each rule: A by quality 2 and codes 6-9; B by codes
  // 0-5 and 27 (not on heavy media) and 20-23; M by the page word.
  const Case cases[] = {
      {0, 0, 2, 0, 1, 2400, 900},   {5, 0, 2, 0, 1, 2400, 900},   {6, 0, 2, 0, 1, 1800, 1500},
      {7, 0, 2, 0, 1, 1800, 1500},  {9, 0, 2, 0, 1, 1800, 1500},  {10, 0, 2, 0, 1, 2400, 1500},
      {0, 5, 1, 0, 1, 1800, 1500},  {27, 0, 1, 0, 1, 1800, 900},  {26, 0, 1, 0, 1, 1800, 1500},
      {28, 0, 1, 0, 1, 1800, 1500}, {19, 0, 0, 0, 1, 1800, 1500}, {20, 0, 0, 0, 1, 1800, 2400},
      {21, 0, 0, 0, 1, 1800, 2400}, {23, 0, 0, 0, 1, 1800, 2400}, {24, 0, 0, 0, 1, 1800, 1500},
      {10, 0, 1, 1, 4, 1800, 1500}, {3, 3, 2, 0, 1, 2400, 1500},  {3, 4, 1, 0, 1, 1800, 900},
      {3, 2, 1, 0, 1, 1800, 900},   {3, 6, 1, 0, 1, 1800, 1500},  {3, 7, 1, 0, 1, 1800, 1500},
      {3, 8, 1, 0, 1, 1800, 1500},  {22, 5, 1, 0, 1, 1800, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.paper_code << " " << c.media_class << " " << c.quality);
    SCPPageFormat format;
    format.paper_code = c.paper_code;
    format.page_word_flag = c.page_word;
    SweepSender& sender = Make(c.media_class, c.quality, format);
    EXPECT_EQ(sender.move_value(), c.m);
    EXPECT_EQ(sender.move_distance(), c.a);
    EXPECT_EQ(sender.end_distance(), c.b);
  }
}

TEST_F(SweepSenderTest, DryWaitsAfterSweeps) {
  struct Case {
    int32_t media_class;
    int32_t quality;
    uint32_t media_flag;
    uint32_t wait;
  };
  for (const Case& c : {Case{5, 1, 0, 120000}, Case{8, 0, 0, 120000}, Case{5, 1, 1, 0}, Case{5, 2, 0, 0},
                        Case{2, 1, 0, 0}, Case{0, 1, 0, 0}}) {
    SCOPED_TRACE(c.media_class);
    log_->stream.clear();
    SCPPageFormat format;
    format.media_flag = c.media_flag;
    SweepSender& sender = Make(c.media_class, c.quality, format);
    sender.PageStart(c.media_class);
    sender.AddSweep(Black(100));
    sender.AddSweep(Colour(200));
    sender.PageEnd();
    const auto sweeps = Commands(384);
    ASSERT_EQ(sweeps.size(), 2u);
    for (const auto& s : sweeps) EXPECT_EQ(s.U32(12), c.wait);
  }
}

// The dry wait after a dense black-only sweep, from the ink its odd-nozzle
// column carries: the densest window of 19 byte columns and all its bits.
class DryWaitTest : public SweepSenderTest {
 protected:
  // A black sweep over `rows` rows of `bytes` bytes: column 1 prints the
  // even rows. `ink` sets the bits of each byte by row and byte column.
  uint32_t WaitAfter(int32_t rows, int32_t bytes, const std::function<uint8_t(int32_t, int32_t)>& ink) {
    log_->stream.clear();
    RasterStore& store = store_;
    const PlaneRecord record{0, static_cast<uint16_t>(rows + 10), 600, 600, 600, 600, 1};
    const uint8_t list_a[] = {0, 7};
    const uint8_t list_b[] = {7};
    store.Configure(list_a, list_b, 1);
    EXPECT_NE(store.AllocateRings({1, &record, bytes * 8 * 4, 2400, 600, 600}), 0);
    for (int32_t r = 0; r < rows; ++r) {
      std::vector<uint8_t> row(static_cast<size_t>(bytes));
      for (int32_t j = 0; j < bytes; ++j) row[static_cast<size_t>(j)] = ink(r, j);
      EXPECT_EQ(store.AddRow(std::vector<RowSlot>{engine_test::SlotOf(row)}), kRasterStoreOk);
    }
    PlaneSource source(&store, 0, 1);
    const SweepPen pen{0, 600, 0, bytes * 8 - 1, 1, static_cast<uint16_t>(rows), RowWindow{0, 0, rows - 1, 1},
                       &source};
    SweepSender& sender = Make(0, 1);
    sender.PageStart(0);
    sender.AddSweep(std::make_unique<SweepRecord>(&store, 20, kDirectionNearest, 100, std::span<const RowWindow>(),
                                                  std::span(&pen, 1)));
    sender.PageEnd();
    const auto sweeps = Commands(384);
    EXPECT_EQ(sweeps.size(), 1u);
    return sweeps.empty() ? ~0u : sweeps[0].U32(12);
  }
};

TEST_F(DryWaitTest, DenseBlackSweepsWaitByTheirDensiestWindow) {
  // 32 rows: column 1 holds 16 of them; D set bits in the first window of
  // 19 byte columns give a density of 2 D x 100 / (32 x 152).
  struct Case {
    uint32_t bits;
    uint32_t wait;
  };
  for (const Case& c : {Case{1824, 30000}, Case{1800, 22000}, Case{1630, 22000}, Case{1606, 15000},
                        Case{1338, 15000}, Case{1314, 0}}) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(WaitAfter(32, 30,
                        [&](int32_t r, int32_t j) -> uint8_t {
                          if (r % 2 != 0 || j >= 19) return 0;
                          // Column-major order of the window's bytes.
                          const uint32_t before = 8 * static_cast<uint32_t>(j * 16 + r / 2);
                          if (before >= c.bits) return 0;
                          const uint32_t n = std::min<uint32_t>(8, c.bits - before);
                          return static_cast<uint8_t>(0xFF00 >> n);
                        }),
              c.wait);
  }
}

TEST_F(DryWaitTest, TheWindowIsNineteenByteColumnsWide) {
  // B bits in each of 30 byte columns: the densest window holds 19 B, a
  // density of 2 x 19 B x 100 / (32 x 152). 88 bits give 68 (18 columns
  // would give 65), 95 give 74 (20 columns would give 78).
  for (uint32_t bits : {88u, 95u}) {
    SCOPED_TRACE(bits);
    EXPECT_EQ(WaitAfter(32, 30,
                        [&](int32_t r, int32_t) -> uint8_t {
                          if (r % 2 != 0) return 0;
                          const uint32_t before = 8 * static_cast<uint32_t>(r / 2);
                          if (before >= bits) return 0;
                          return static_cast<uint8_t>(0xFF00 >> std::min<uint32_t>(8, bits - before));
                        }),
              22000u);
  }
}

TEST_F(DryWaitTest, AVeryInkedSweepWaitsLonger) {
  // 150 solid rows in column 1: 1200 bits per byte column; more than
  // 629999 / 2 bits in all make the wait 45 s, else the density's 30 s.
  EXPECT_EQ(WaitAfter(300, 263, [](int32_t, int32_t) -> uint8_t { return 0xFF; }), 45000u);
  EXPECT_EQ(WaitAfter(300, 262, [](int32_t, int32_t) -> uint8_t { return 0xFF; }), 30000u);
}

// Offsets in the print-sweep command: the sweep's paper position and the
// next sweep's, which the command previews.
constexpr size_t kPaperPosition = 16;
constexpr size_t kNextPaperPosition = 34;

// A sweep's command waits for a second sweep to preview; an empty sweep
// behind it is no second sweep.
TEST_F(SweepSenderTest, ASweepsCommandWaitsForTheNextSweep) {
  SweepSender& sender = Make(0, 1);
  sender.PageStart(0);
  sender.AddSweep(Colour(100));
  sender.AddSweep(Empty(150));
  EXPECT_TRUE(Commands(384).empty());
  sender.AddSweep(Colour(300));
  EXPECT_EQ(Commands(384).size(), 1u);  // the second sweep lets the first go
  sender.PageEnd();
  const auto sweeps = Commands(384);
  ASSERT_EQ(sweeps.size(), 2u);
  EXPECT_NE(sweeps[1].U32(kPaperPosition), 0u);
  EXPECT_EQ(sweeps[0].U32(kNextPaperPosition), sweeps[1].U32(kPaperPosition));
  EXPECT_EQ(sweeps[1].U32(kNextPaperPosition), 0u);
}

TEST_F(SweepSenderTest, AnAbortedSenderProducesNothingAndStillEndsThePage) {
  SweepSender& sender = Make(0, 1);
  sender.PageStart(0);
  sender.AddSweep(Black(100));
  sender.Abort();
  EXPECT_EQ(sender.queued_items(), 0u);
  uint8_t buffer[64];
  uint32_t written = 7;
  int32_t done = 0;
  sender.Produce(buffer, sizeof buffer, &written, &done, nullptr);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(sender.AddSweep(Black(200)), 0);
  log_->stream.clear();
  sender.PageEnd();
  EXPECT_TRUE(Commands(384).empty());
  EXPECT_EQ(Commands(385).size(), 2u);
}

// A link that is not write-only but streams producers as the engine's
// channel does.
class StreamingLink : public IOManBase {
 public:
  int32_t WriteData(const void* data, uint32_t count) override {
    Frame(kFrameData, static_cast<const uint8_t*>(data), count);
    return 0;
  }
  int32_t WriteFromProducer(IOProducer producer, void* context) override {
    std::vector<uint8_t> buffer(kIOProducerBufferSize);
    for (;;) {
      uint32_t count = 0;
      int32_t done = 0;
      producer(context, buffer.data(), kIOProducerBufferSize, &count, nullptr, &done);
      Frame(kFrameData, buffer.data(), count);
      if (done == 1) return 0;
    }
  }
  int32_t SendCommandWithReply(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t* length) override {
    *length = 0;
    return -1107;
  }
  int32_t SendCommand(const uint8_t* packet, uint32_t length) override {
    Frame(kFrameCommand, packet, length);
    return 0;
  }
  int32_t SetStatusCallback(IOStatusCallback, void*) override { return 0; }
  int32_t ClearStatusCallback() override { return 0; }
  void Abort() override {}
  int32_t SupportsReplies() override { return 0; }
  int32_t IsWriteOnly() override { return 0; }
  int32_t SupportsStatusReports() override { return 1; }
  int32_t IsWritePending() override { return 0; }

  std::vector<uint8_t> stream;

 private:
  void Frame(uint8_t type, const uint8_t* data, uint32_t count) {
    uint8_t header[kFrameHeaderSize];
    EncodeFrameHeader(header, type, static_cast<uint16_t>(count));
    stream.insert(stream.end(), header, header + kFrameHeaderSize);
    stream.insert(stream.end(), data, data + count);
  }
};

TEST_F(SweepSenderTest, OnALinkThatIsNotWriteOnlySweepsWaitThePacingEstimate) {
  win::ManualClock clock;
  StreamingLink link;
  SweepPacingEstimator estimator({8, 16}, {8, 2});
  estimator.SetQuality(1);
  SweepSender::Setup s;
  s.store = &store_;
  s.layout = &layout_;
  s.protocol = protocol_.get();
  s.io = &link;
  s.estimator = &estimator;
  s.quality = 1;
  SweepSender sender(s);
  sender.PageStart(0);
  sender.AddSweep(Colour(100));
  clock.Advance(400);
  sender.AddSweep(Colour(200));
  clock.Advance(400);
  sender.AddSweep(Black(200));  // black after colour at the same paper position
  clock.Advance(400);
  sender.AddSweep(Colour(300));
  sender.PageEnd();

  const auto r = printer::ReadCommandStream(link.stream.data(), link.stream.size());
  ASSERT_TRUE(r.ok()) << r.message;
  std::vector<uint32_t> delays;
  for (const auto& item : r.items)
    if (item.type == printer::FrameType::Command && item.command.code == 384) delays.push_back(item.command.U32(8));
  ASSERT_EQ(delays.size(), 4u);
  EXPECT_GT(delays[0], 0u);
  // The colour sweep and the black one after it share the estimate.
  EXPECT_GT(delays[1], 0u);
  EXPECT_EQ(delays[1], delays[2]);
  EXPECT_LT(delays[1], delays[0]);
  // The last sweep of the page waits for nothing after it.
  EXPECT_EQ(delays[3], 0u);
}

// A link whose writes complete later: it takes each sweep's data at once but
// keeps the write pending until the test completes it through the
// continuation the producer named, as an asynchronous channel would.
class PendingLink : public StreamingLink {
 public:
  int32_t WriteFromProducer(IOProducer producer, void* context) override {
    std::vector<uint8_t> buffer(kIOProducerBufferSize);
    for (;;) {
      uint32_t count = 0;
      int32_t done = 0;
      IOContinuation next = nullptr;
      producer(context, buffer.data(), kIOProducerBufferSize, &count, &next, &done);
      StreamingLink::WriteData(buffer.data(), count);
      if (next != nullptr) continuation_ = next, context_ = context;
      if (done == 1) return 0;
    }
  }
  int32_t IsWritePending() override { return 1; }
  void Complete() {
    IOContinuation next = continuation_;
    continuation_ = nullptr;
    if (next != nullptr) next(context_, nullptr, 0);
  }

 private:
  IOContinuation continuation_ = nullptr;
  void* context_ = nullptr;
};

// The thread's messages while the sender waits; a wait that finds nothing
// to do for long aborts the sender, so that a wait that never ends fails.
std::deque<std::function<void()>> g_messages;
SweepSender* g_waiting = nullptr;
int g_idle = 0;

bool DispatchTestMessage(bool remove) {
  if (g_messages.empty()) {
    if (++g_idle > 1000 && g_waiting != nullptr && !g_waiting->aborted()) g_waiting->Abort();
    return false;
  }
  std::function<void()> message = g_messages.front();
  if (remove) g_messages.pop_front();
  message();
  return true;
}

// With a write pending, a finished sweep's command waits (running the
// thread's messages) until a second sweep is queued to preview, and goes at
// once when one already is.
TEST_F(SweepSenderTest, WithAWritePendingTheCommandWaitsForASecondQueuedSweep) {
  struct Case {
    const char* name;
    int32_t queued_before;   // sweeps queued before the first one's write completes
    size_t messages_left;    // of the one message posted (adding the second sweep)
  } cases[] = {{"one queued: waits", 1, 0}, {"two queued: goes at once", 2, 1}};
  struct Pump {
    Pump() { win::SetMessageDispatcher(DispatchTestMessage); }
    ~Pump() {
      win::SetMessageDispatcher(nullptr);
      g_messages.clear();
      g_waiting = nullptr;
    }
  } pump;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingLink link;
    SweepSender::Setup s;
    s.store = &store_;
    s.layout = &layout_;
    s.protocol = protocol_.get();
    s.io = &link;
    s.quality = 1;
    SweepSender sender(s);
    g_waiting = &sender;
    g_idle = 0;
    g_messages.clear();
    sender.PageStart(0);
    sender.AddSweep(Colour(100));
    if (c.queued_before == 2) sender.AddSweep(Colour(300));
    g_messages.push_back([&] {
      if (c.queued_before == 1) sender.AddSweep(Colour(300));
    });
    link.Complete();
    EXPECT_FALSE(sender.aborted());
    EXPECT_EQ(g_messages.size(), c.messages_left);

    const auto r = printer::ReadCommandStream(link.stream.data(), link.stream.size());
    ASSERT_TRUE(r.ok()) << r.message;
    std::vector<printer::ScpCommand> sweeps;
    for (const auto& item : r.items)
      if (item.type == printer::FrameType::Command && item.command.code == 384) sweeps.push_back(item.command);
    ASSERT_EQ(sweeps.size(), 1u);
    EXPECT_NE(sweeps[0].U32(kNextPaperPosition), 0u);  // the second sweep's
    g_waiting = nullptr;
  }
}

}  // namespace
