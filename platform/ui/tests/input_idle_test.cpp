// Input idle: a program that waits for its messages with an empty queue is
// idle to the process that started it; one that never looks at them is not.
#include "platform/ui/input_idle.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/root_fixture.h"
#include "platform/win/process.h"
#include "platform/win/tests/helper_process.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, AProgramWaitingForItsMessagesIsIdleToItsStarter) {
  const std::filesystem::path helper = testing_support::TestBinDir() / "ui_helper";
  const std::filesystem::path serving = root() / "serving", hanging = root() / "hanging";
  std::unique_ptr<win::Process> serve, hang;
  ASSERT_EQ(win::Process::Start(helper, {"ui_helper", "serve", "IdleServe", "", serving.string()}, &serve),
            win::Status::Ok);
  ASSERT_EQ(win::Process::Start(helper, {"ui_helper", "hang", hanging.string()}, &hang), win::Status::Ok);
  EXPECT_TRUE(ui::WaitForInputIdle(static_cast<uint32_t>(serve->pid()), 20000)) << "its message loop waits";
  ASSERT_TRUE(helper_process::AwaitFile(hanging)) << "the hanging program's window";
  EXPECT_FALSE(ui::WaitForInputIdle(static_cast<uint32_t>(hang->pid()), 0)) << "it never looks at its messages";
  serve->Kill();
  hang->Kill();
  EXPECT_TRUE(serve->Wait(20000));
  EXPECT_TRUE(hang->Wait(20000));
}

}  // namespace
