// A job printing in another process meets a prompt (the next sheet of
// one-sheet-at-a-time media): its status dialog here shows it, and the
// user's Continue lets the job finish.
#include <gtest/gtest.h>

#include "platform/ui/test_input.h"
#include "watcher/tests/remote_job_fixture.h"

namespace {


constexpr uint32_t kNextSheetCode = 0x224C00A7;  // event 49 of the model

using StatusPrompt = watchertest::RemoteJobTest;

TEST_F(StatusPrompt, AnotherProcesssPromptShowsHereAndContinueFinishesTheJob) {
  StartJob("prompt");
  ASSERT_TRUE(PumpUntil([&] { return context.errorDialog != nullptr; }))
      << "the prompt reaches the dialog; state " << context.devState.eventType << ", code " << std::hex
      << context.devState.eventError << ", shown " << context.shownCode << ", job " << std::dec
      << context.devState.jobOpen << ", ended " << job->Wait(0).value_or(-1) << ", result " << JobResult();
  EXPECT_EQ(context.devState.eventType, 49u);
  EXPECT_EQ(context.shownCode, kNextSheetCode);
  EXPECT_EQ(context.devState.jobOpen, 1u);

  ui::test::PressDlgItem(context.errorDialog, ui::IDOK);  // Continue
  EXPECT_EQ(JobEnded(), 0);
  EXPECT_EQ(JobResult(), 0) << "the job finished, its prompt answered";
  EXPECT_EQ(context.errorDialog, nullptr);
}

}  // namespace
