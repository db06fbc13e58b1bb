// A status monitor and a job in two processes: the test is the monitor, a
// helper process prints the job. They meet only through the printer state
// the root's processes share.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/cancel_state.h"
#include "engine/device/tests/scp_model_fixture.h"
#include "engine/dev_cont.h"
#include "engine/devstate.h"
#include "engine/engine_status.h"
#include "engine/shared_printer_state.h"
#include "engine/virtual_printer.h"
#include "engine/vp.h"
#include "platform/printer/page_builder.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kModel[] = u"CV Brevant B87 Printer";
constexpr uint32_t kTrapMessage = 0x400 + 6;
constexpr uint32_t kPageSent = 1060;
constexpr uint32_t kMonitorStop = 1031;
// How long a step of the helper's job may take, on a loaded machine.
constexpr auto kStepLimit = std::chrono::seconds(60);

// The test process plays the monitor: it has its own printer object, a window that takes the job's
// messages and a helper process that prints. The job's state comes through FindState on the test's
// printer object; marker files in Dir() keep the two processes in step.
class RemoteJob : public scptest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(VPGetPointer(u"LPT1:", u"LPT1:", kModel, u"Desk", &vp, &value), 0);
    window = ui::CreateWindowExW(0, u"Static", u"monitor", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The window has to exist by now, since traps go to it as messages.
    ASSERT_EQ(vp->EnableTraps(ui::HwndToValue(window), kTrapMessage), 0);
  }
  void TearDown() override {
    // The helper is waited for first, so that it does not print on while the fixture is taken
    // down. vp may be null because a test has destroyed it already.
    if (helper) helper->Wait(60000);
    if (vp) VPDestroy(vp);
    if (window) ui::DestroyWindow(window);
    ModelTest::TearDown();
  }

  void StartHelper(const std::string& mode) {
    ASSERT_TRUE(win::Ok(win::Process::Start(testing_support::TestBinDir() / "prncore_remote_job",
                                            {"prncore_remote_job", mode}, &helper)));
  }
  static fs::path Dir() { return win::RuntimeRoot() / "remote-job"; }
  // Waits (real time, bounded) for the helper's marker, taking the window's
  // messages meanwhile.
  bool AwaitFile(const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + kStepLimit;
    while (!fs::exists(Dir() / name)) {
      Pump();
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void Pump() {
    ui::MSG m;
    // Every message is taken off the queue, but only those for the monitor's window are kept, each
    // wParam under its message number.
    while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE))
      if (m.hwnd == window) received[m.message].push_back(m.wParam);
  }
  // The helper's job status once it has ended.
  int32_t Result() {
    // Stays empty while the helper runs, so a timeout fails the exit check below instead of
    // blocking the test.
    std::optional<int> exit;
    const auto end = std::chrono::steady_clock::now() + kStepLimit;
    while (!exit && std::chrono::steady_clock::now() < end) {
      Pump();
      exit = helper->Wait(10);
    }
    EXPECT_EQ(exit, 0);
    // A last pass collects messages sent just before the helper ended.
    Pump();
    std::ifstream in(Dir() / "result");
    // Stays 1, which no test here accepts, when the result file cannot be opened.
    int32_t status = 1;
    in >> status;
    return status;
  }

  VirtualPrinter* vp = nullptr;
  uint32_t value = 0;
  ui::HWND window = nullptr;
  std::unique_ptr<win::Process> helper;
  std::map<uint32_t, std::vector<uintptr_t>> received;
};

TEST_F(RemoteJob, ACancelFromTheMonitorEndsTheJobWithinABand) {
  StartHelper("held");
  ASSERT_TRUE(AwaitFile("band-1"));
  EXPECT_EQ(VPIsVPBusy(u"LPT1", kModel), kVPBusy);
  _devstate state;
  ASSERT_EQ(vp->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.jobOpen, 1u);
  ASSERT_NE(state.documentName, nullptr);
  EXPECT_EQ(std::u16string(state.documentName), u"Remote report");
  EXPECT_EQ(state.documentName, state.documentText) << "the monitor's own copy";
  ASSERT_EQ(vp->FindState(&state, 0, 7), 0);
  int32_t cancelled = 0;
  EXPECT_EQ(TlxGetCancelState(kModel, u"LPT1:", kBackEnd, &cancelled), 0);
  EXPECT_EQ(cancelled, kCancelled) << "the job's cancel state, not only this process's";
  // go-1 is written after the cancel is in place, so the held job meets it at its next check and
  // does not get as far as band-2.
  std::ofstream(Dir() / "go-1") << "1\n";
  EXPECT_EQ(Result(), kEngCancelled);
  EXPECT_FALSE(fs::exists(Dir() / "band-2")) << "the job ended within the band";
  // What reached the printer, if anything, printed no page.
  for (const auto& job : Jobs()) {
    const printer::PrintRun run = printer::PrintStream(job.data(), job.size(), {});
    EXPECT_TRUE(run.ok()) << run.error;
    for (const printer::PrintedPage& page : run.pages) EXPECT_TRUE(page.aborted || !page.ended);
  }
  EXPECT_EQ(VPIsVPBusy(u"LPT1", kModel), kVPNotBusy);
  EXPECT_FALSE(received[kMonitorStop].empty());
  ASSERT_EQ(vp->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.jobOpen, 0u);
}

TEST_F(RemoteJob, APromptIsReadAndAnsweredByTheMonitor) {
  StartHelper("prompt");
  _devstate state;
  const auto end = std::chrono::steady_clock::now() + kStepLimit;
  // Polls until the prompt shows up; the messages are looked at afterwards, from what Pump() has
  // collected.
  do {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(vp->FindState(&state, 0, 2), 0);
  } while (state.eventType != 49 && std::chrono::steady_clock::now() < end);
  ASSERT_EQ(state.eventType, 49u) << "the one-sheet prompt of the second page";
  EXPECT_EQ(state.jobOpen, 1u);
  // Query 8 answers the prompt, which lets the job go on to its end with status 0; query 2 just
  // reads.
  ASSERT_EQ(vp->FindState(&state, 0, 8), 0);
  EXPECT_EQ(Result(), 0);
  EXPECT_EQ(received[kPageSent].size(), 2u) << "one per page";
  ASSERT_FALSE(received[kTrapMessage].empty());
  for (uintptr_t w : received[kTrapMessage]) EXPECT_EQ(w, 11u);
  EXPECT_FALSE(received[kMonitorStop].empty()) << "the end of the job, and of its printer";
}

// Like a status monitor, this reads the job's state only when a trap comes:
// each trap finds the head it announces already published.
TEST_F(RemoteJob, ATrapFindsItsHeadPublished) {
  StartHelper("prompt");
  _devstate state;
  size_t read = 0;
  const auto end = std::chrono::steady_clock::now() + kStepLimit;
  while (state.eventType != 49 && std::chrono::steady_clock::now() < end) {
    Pump();
    // read counts the traps already handled, so each trap gets one query. The loop stops at event
    // 49, because a further query could replace the prompt in state with something later.
    for (; read < received[kTrapMessage].size() && state.eventType != 49; ++read)
      ASSERT_EQ(vp->FindState(&state, 0, 2), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(state.eventType, 49u) << "the prompt, read at its trap";
  ASSERT_EQ(vp->FindState(&state, 0, 8), 0);
  EXPECT_EQ(Result(), 0);
}

TEST_F(RemoteJob, AnUnansweredPromptEndsAtItsBound) {
  StartHelper("silent");
  // Nobody sends query 8 here. The job has to end by itself with status 0, within the time
  // Result() waits.
  EXPECT_EQ(Result(), 0);
}

TEST_F(RemoteJob, TheSlotOfAnEndedProcessIsFree) {
  StartHelper("held");
  ASSERT_TRUE(AwaitFile("band-1"));
  // A killed process cannot clear its own entry, so the checks below show that others notice its
  // end.
  helper->Kill();
  helper->Wait(30000);
  // Without this, TearDown would wait for the process again.
  helper.reset();
  EXPECT_EQ(VPIsVPBusy(u"LPT1", kModel), kVPNotBusy) << "its document ended with it";
  _devstate state;
  ASSERT_EQ(vp->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.jobOpen, 0u) << "no job of an ended process";
  int32_t cancelled = 0;
  EXPECT_EQ(TlxGetCancelState(kModel, u"LPT1:", kBackEnd, &cancelled), 0) << "this process still holds the slot";
  // This was the last holder of the slot. vp is then set to null so that TearDown does not destroy
  // it twice.
  VPDestroy(vp);
  vp = nullptr;
  EXPECT_EQ(TlxGetCancelState(kModel, u"LPT1:", kBackEnd, &cancelled), kEngBadArg) << "no holder left";
}

}  // namespace
