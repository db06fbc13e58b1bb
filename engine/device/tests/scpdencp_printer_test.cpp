// The SCP back end against the simulated printer's answers: the first
// page's pen check with the pen in the printer, the firmware version and
// buffer size of a link that carries replies, and a link that stops taking
// sweep data.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "engine/cancel_state.h"
#include "engine/device/raster_store.h"
#include "engine/device/scp_device.h"
#include "engine/device/tests/printer_link.h"
#include "engine/device/tests/scp_model_fixture.h"
#include "engine/device/tests/tweaked_caps.h"
#include "engine/devstate.h"
#include "platform/printer/page_builder.h"
#include "platform/win/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using printer::Pen;

class FarPrinterTest : public scptest::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    tweaked = std::make_unique<engine_test::TweakedCaps>(caps);
    // A printer that holds one pen at a time: the first page checks it.
    tweaked->basic = [](BASICINFO& b) { b.word2 = 2; };
    int32_t status = -1;
    enc = std::make_unique<engine_test::LinkedEncapsulator>(&far, tweaked.get(), u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
    MakeContext(1, 0x0C00);
  }
  void TearDown() override {
    enc.reset();
    JobTest::TearDown();
  }

  // The first page of a job that needs `pen`, with a status monitor that
  // answers each prompt with what `answer` gives for its event (after
  // letting it change the printer).
  int32_t FirstPage(uint16_t pen, std::function<uint32_t(EVENT_TYPE)> answer) {
    EXPECT_EQ(enc->OpenJob(&context), 0);
    page.modeSelector = pen;
    std::atomic<bool> done{false};
    std::thread monitor([&] {
      while (!done.load()) {
        _devstate state{};
        enc->FindState(&state, 0, 11);
        if (state.eventType != 0) seen.insert(state.eventType);
        // A prompt is answered once the job waits on it.
        EVENT_TYPE awaited = 0;
        if (state.eventType != 0 && enc->Wait().Awaited(&awaited) && awaited == state.eventType) {
          prompts.push_back(state.eventType);
          enc->FindState(&state, 0, answer(state.eventType));
        }
        std::this_thread::yield();
      }
    });
    // The monitor has asked once before the page comes.
    while (!enc->Wait().MonitorHeard()) std::this_thread::yield();
    const int32_t status = enc->StartPage(&context, &page, 1);
    done = true;
    monitor.join();
    _devstate state{};
    enc->FindState(&state, 0, 11);
    if (state.eventType != 0) seen.insert(state.eventType);
    return status;
  }

  engine_test::FarPrinter far;
  std::unique_ptr<engine_test::TweakedCaps> tweaked;
  std::unique_ptr<engine_test::LinkedEncapsulator> enc;
  std::vector<EVENT_TYPE> prompts;
  std::set<EVENT_TYPE> seen;  // every event the monitor saw at the head
};

TEST_F(FarPrinterTest, TheWrongPenIsAskedForUntilTheUserChangesIt) {
  far.answers.setup().pen = Pen::Colour;
  EXPECT_EQ(FirstPage(20, [&](EVENT_TYPE) {
              far.answers.setup().pen = Pen::Black;
              return 8u;
            }),
            0);
  // The colour pen was found, the black one asked for, and found after the
  // answer.
  EXPECT_EQ(prompts, (std::vector<EVENT_TYPE>{33}));
  EXPECT_EQ(far.pen_questions, 2u);
  EXPECT_EQ(seen.count(44), 1u);  // "colour cartridge installed"
  enc->CloseJob(&context, 0);
}

TEST_F(FarPrinterTest, AMissingPenCancelledByTheUserCancelsTheJob) {
  far.answers.setup().pen = Pen::None;
  EXPECT_EQ(FirstPage(21, [](EVENT_TYPE) { return 7u; }), -6);
  EXPECT_EQ(prompts, (std::vector<EVENT_TYPE>{34}));
  int32_t state = 0;
  TlxGetCancelState(context.modelName, context.outputPort, static_cast<int32_t>(context.driverMode), &state);
  EXPECT_EQ(state, 1);
  enc->CloseJob(&context, 1);
}

TEST_F(FarPrinterTest, ThePenInPlacePassesAtOnce) {
  far.answers.setup().pen = Pen::Black;
  EXPECT_EQ(FirstPage(20, [](EVENT_TYPE) { return 8u; }), 0);
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(far.pen_questions, 1u);
  enc->CloseJob(&context, 0);
}

TEST_F(FarPrinterTest, APortThatCannotAskPromptsOnce) {
  far.pen_queries = false;
  EXPECT_EQ(FirstPage(21, [&](EVENT_TYPE) { return 9u; }), 0);
  EXPECT_EQ(prompts, (std::vector<EVENT_TYPE>{46}));
  enc->CloseJob(&context, 0);
}

// The printer is heard for the job that is open: each job starts unheard,
// and what the printer says between jobs, through I/O that another user (a
// status query, a control call) holds from one job to the next, counts for
// no job.
TEST_F(FarPrinterTest, EachJobStartsUnheardAlsoWhileAnotherUserHoldsTheIO) {
  constexpr uint32_t kReady1 = 0x00001000, kReady2 = 0x01000000;  // a ready printer's raw status
  auto heard = [&] {
    _devstate state{};
    enc->FindState(&state, 0, 3);
    return state.printerHeard;
  };
  ASSERT_EQ(enc->UseIO(1, nullptr), 1);  // the other user
  ASSERT_NE(far.path, nullptr);
  far.path->Report(kReady1, kReady2);
  EXPECT_EQ(heard(), 0u) << "no job is open";
  for (int job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    ASSERT_EQ(enc->OpenJob(&context), 0);
    EXPECT_EQ(heard(), 0u) << "the job opens unheard";
    far.path->Report(kReady1, kReady2);
    EXPECT_EQ(heard(), 1u);
    enc->CloseJob(&context, 0);
    EXPECT_EQ(heard(), 0u) << "the job closed";
    far.path->Report(kReady1, kReady2);
    EXPECT_EQ(heard(), 0u) << "between jobs";
  }
  enc->FreeIO();
}

TEST_F(FarPrinterTest, WithoutAStatusMonitorThePenCheckCostsNoWait) {
  win::ManualClock clock;
  far.answers.setup().pen = Pen::None;
  ASSERT_EQ(enc->ControlPrinter('m', 0, nullptr, nullptr), 0);  // a page of an earlier job never reported done
  ASSERT_EQ(enc->OpenJob(&context), 0);
  const uint64_t before = win::GetTickCount64();
  EXPECT_EQ(enc->StartPage(&context, &page, 1), 0);
  EXPECT_EQ(win::GetTickCount64(), before);
  EXPECT_EQ(far.pen_questions, 1u);
  enc->CloseJob(&context, 0);
}

TEST_F(FarPrinterTest, FirmwareVersionAndBufferComeFromThePrinter) {
  far.replies = true;
  far.answers.setup().firmware_major = 0x2A;
  far.answers.setup().firmware_minor = 5;
  far.answers.setup().buffer_k = 512;
  char version[16] = {};
  EXPECT_EQ(enc->GetFwVersion(version), 0);
  EXPECT_STREQ(version, "2a.5");
  uint32_t size = 0;
  EXPECT_EQ(enc->GetBufferSize(&size), 512000u);
  EXPECT_EQ(size, 512000u);
  EXPECT_GT(far.answers.queries(), 0u);
}

// A page whose printer stops taking data: once a ring stays full past the
// store's wait, the row that waited, every later row and the page end
// answer the failure, and the printer is told to drop the page.
TEST_F(FarPrinterTest, AStalledPageEndsWithAnError) {
  win::ManualClock clock;
  far.stalls = true;
  page.quality = 2;
  ASSERT_EQ(enc->OpenJob(&context), 0);
  enc->Device()->controller()->table().SetStoreWaitLimit(50);
  ASSERT_EQ(enc->StartPage(&context, &page, 1), 0);
  ASSERT_EQ(enc->SetPageFormat(&context, &page, 300, 300, 300), 0);
  const Bytes mode = QuickMode();
  ASSERT_EQ(enc->SetGraphicsMode(&context, &page, mode.data(), 0), 0);
  const uint64_t before = win::GetTickCount64();
  int32_t status = 0;
  int rows = 0;
  for (; rows < 2000 && status == 0; ++rows) {
    Bytes black(600, 0x5A), colour(300, 0);
    int16_t last = 4;
    status = enc->StartRasterRow(&context, 5, 2, &last, 2);
    for (uint16_t plane = 0; plane < 5 && status == 0; ++plane) {
      Bytes& bytes = plane < 2 ? black : colour;
      status = enc->SendRasterPlane(&context, bytes.data(), static_cast<uint32_t>(bytes.size()), 1, plane);
    }
  }
  EXPECT_EQ(status, kRasterStoreFull);
  EXPECT_LT(rows, 2000);
  EXPECT_GE(win::GetTickCount64() - before, 50u);
  int16_t last = 4;
  EXPECT_NE(enc->StartRasterRow(&context, 5, 2, &last, 2), 0);
  EXPECT_EQ(enc->FinishPageData(&context), kRasterStoreFull);
  enc->EndPage(&context);
  enc->CloseJob(&context, 1);
  const printer::PrintRun run =
      printer::PrintStream(far.log->stream.data(), far.log->stream.size(), printer::PrintSettings{});
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].aborted);
  EXPECT_FALSE(run.pages[0].ended);
}

}  // namespace
