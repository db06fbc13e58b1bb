// What the job-run tests of one printer share: the root they print in, a
// program run on a thread of its own, and a wait for the state a test
// checks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo/tests/fault_runs/kept_document.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace fault_runs {

// Bounds of a program, far above what it takes: one that hangs fails.
inline constexpr int kProgramMs = 240000;

// A program run on a thread of its own, in the runtime root the test
// process names when it starts.
class Background {
 public:
  Background(const std::filesystem::path& program, std::vector<std::string> args)
      : thread_([this, program, args = std::move(args)] {
          run_ = testing_support::RunProgram(program, args, 2048, kProgramMs);
        }) {}
  ~Background() { Wait(); }
  const testing_support::ProgramRun& Wait() {
    if (thread_.joinable()) thread_.join();
    return run_;
  }

 private:
  testing_support::ProgramRun run_;
  std::thread thread_;
};

// A root of its own with the printer "Office" on LPT1: and no status
// monitor, as the runs are about the pages and the jobs' ends; the kept
// document they play is made first.
inline void MakeOfficeRoot(std::unique_ptr<testing_support::TempRoot>* root) {
  ASSERT_EQ(KeptDocument::Problem(), "");
  *root = std::make_unique<testing_support::TempRoot>();
  std::filesystem::remove((*root)->path() / "drivers" / "watcher");
  const testing_support::ProgramRun add =
      testing_support::RunProgram(PRNADMIN_PATH, {"add", "Office", "LPT1:", "CV Brevant B87 Printer"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
}

// Whether `done` came true within `limit`, asked every 10 ms.
template <class F>
bool WaitFor(F done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace fault_runs
