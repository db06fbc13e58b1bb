// A job printing in another process meets a prompt (the next sheet of
// one-sheet-at-a-time media): its status dialog here shows it, and the
// user's Continue lets the job finish.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "engine/device/tests/scp_model_fixture.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_dialog.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNextSheetCode = 0x224C00A7;  // event 49 of the model

class StatusPrompt : public scptest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(watcher::EmbeddedResources())));
    Monitor::MonInit(nullptr);
    ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
    context.Attach(u"Desk", u"LPT1:");
    context.modelIndex = 0;
    ASSERT_TRUE(context.OpenEngineLink());
    main = ui::CreateWindowExW(0, u"Static", u"", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 500, 190, nullptr, nullptr,
                               nullptr, nullptr);
    setup.context = &context;
    setup.contexts = {&context};
    dialog = CreateStatusDialog(&setup, main);
    ASSERT_NE(dialog, nullptr);
    TakePortAt(context, false);  // the engine's events come to the dialog
    ASSERT_EQ(context.statusReading, 1u);
  }
  void TearDown() override {
    if (job) job->Wait(30000);
    if (dialog) ui::DestroyWindow(dialog);
    if (main) ui::DestroyWindow(main);
    context.Destroy();
    Monitor::MonFreePrtRes();
    Monitor::MonDeInit();
    ModelTest::TearDown();
  }
  // Dispatches this process's messages until the condition holds (real
  // time, bounded). The dialog reads the job's state only when the job's
  // trap comes.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ui::MSG m;
      while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  PrinterContext context;
  StatusDialogSetup setup;
  ui::HWND main = nullptr, dialog = nullptr;
  std::unique_ptr<win::Process> job;
};

TEST_F(StatusPrompt, AnotherProcesssPromptShowsHereAndContinueFinishesTheJob) {
  ASSERT_TRUE(win::Ok(win::Process::Start(testing_support::TestBinDir() / "prncore_remote_job",
                                          {"prncore_remote_job", "prompt"}, &job)));
  ASSERT_TRUE(PumpUntil([&] { return context.errorDialog != nullptr; }))
      << "the prompt reaches the dialog; state " << context.devState.eventType << ", code " << std::hex
      << context.devState.eventError << ", shown " << context.shownCode << ", job " << std::dec
      << context.devState.jobOpen << ", ended " << job->Wait(0).value_or(-1);
  EXPECT_EQ(context.devState.eventType, 49u);
  EXPECT_EQ(context.shownCode, kNextSheetCode);
  EXPECT_EQ(context.devState.jobOpen, 1u);

  ui::test::PressDlgItem(context.errorDialog, ui::IDOK);  // Continue
  std::optional<int> ended;
  ASSERT_TRUE(PumpUntil([&] { return ended || (ended = job->Wait(0)); }));
  EXPECT_EQ(ended, 0);
  job.reset();
  int32_t status = 1;
  std::ifstream(win::RuntimeRoot() / "remote-job" / "result") >> status;
  EXPECT_EQ(status, 0) << "the job finished, its prompt answered";
  EXPECT_EQ(context.errorDialog, nullptr);
}

}  // namespace
