// Input-idle marks: a mark counts only for the process that made it.
#include "platform/ui/input_idle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "platform/win/root.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, AProcessThatMarksItselfIsIdleToItsWaiters) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ui::WaitMessage();  // an empty queue: idle, and waits for ever
    ::_exit(0);
  }
  EXPECT_TRUE(ui::WaitForInputIdle(static_cast<uint32_t>(child), 10000));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(RootTest, AMarkLeftUnderARecycledIdDoesNotCount) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  // What an earlier process of that id left behind (a crash, no clean exit).
  std::ofstream(win::RunFolder("input-idle") / std::to_string(child)) << "idle\n";
  EXPECT_FALSE(ui::WaitForInputIdle(static_cast<uint32_t>(child), 0));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
