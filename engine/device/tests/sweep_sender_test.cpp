#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/device/pen_layout.h"
#include "engine/device/raster_store.h"
#include "engine/device/scp_protocol.h"
#include "engine/device/sweep_record.h"
#include "engine/device/sweep_sender.h"
#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "platform/printer/command_stream.h"
#include "platform/testing/root_fixture.h"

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
  for (int32_t quality : {0, 1}) {
    SCOPED_TRACE(quality);
    log_->stream.clear();
    SweepSender& sender = Make(0, quality);
    sender.PageStart(0);
    for (int i = 0; i < 5; ++i) sender.AddSweep(Colour(100 + 10 * i));
    sender.AddSweep(Black(200));
    sender.AddSweep(Colour(300));
    sender.AddSweep(Black(400));  // one colour sweep since: no request
    sender.PageEnd();
    const auto maintenance = Commands(386);
    ASSERT_EQ(maintenance.size(), quality == 0 ? 1u : 0u);
    if (quality == 0) {
      EXPECT_EQ(maintenance[0].U8(0), 2u);
    }
    // Every sweep went out, each previewing the next.
    const auto sweeps = Commands(384);
    ASSERT_EQ(sweeps.size(), 8u);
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
  const Case cases[] = {
      {0, 0, 2, 0, 1, 2400, 900},  {7, 0, 2, 0, 1, 1800, 1500}, {0, 5, 1, 0, 1, 1800, 1500},
      {27, 0, 1, 0, 1, 1800, 900}, {21, 0, 0, 0, 1, 1800, 2400}, {10, 0, 1, 1, 4, 1800, 1500},
      {3, 3, 2, 0, 1, 2400, 1500},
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

}  // namespace
