// An idle printer on a parallel port reads as a local printer in the status
// monitor's process, where no job of its own ever named the port: before
// a job of another process, and again once that job has ended. Cancel
// Printing is offered only while the job is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/tests/remote_job_fixture.h"

namespace {

namespace fs = std::filesystem;
using StatusLocal = watchertest::RemoteJobTest;

TEST_F(StatusLocal, AnIdleParallelPrinterReadsReadyBeforeAndAfterAJob) {
  ui::HWND cancel = ui::GetDlgItem(dialog, 919);
  Ticks(4);  // one poll of the engine
  EXPECT_EQ(context.devState.remote, 0u);
  EXPECT_EQ(StatusText(context), u"Ready") << win::ToUtf8(StatusText(context));
  EXPECT_FALSE(ui::IsWindowEnabled(cancel));

  // A job of another process, held after its first band.
  const fs::path dir = win::RuntimeRoot() / "remote-job";
  StartJob("held");
  ASSERT_TRUE(PumpUntil([&] {
    Ticks(1);
    return fs::exists(dir / "band-1") && context.devState.jobOpen != 0;
  }));
  EXPECT_TRUE(ui::IsWindowEnabled(cancel)) << "a job is open";
  EXPECT_EQ(StatusText(context).find(u"network"), std::u16string::npos) << win::ToUtf8(StatusText(context));

  for (int band = 1; band <= 4; ++band) std::ofstream(dir / ("go-" + std::to_string(band))) << "1\n";
  EXPECT_EQ(JobEnded(), 0);
  EXPECT_EQ(JobResult(), 0);
  ASSERT_TRUE(PumpUntil([&] {
    Ticks(1);
    return context.devState.jobOpen == 0 && context.activity == 0;
  }));
  Ticks(4);
  EXPECT_EQ(StatusText(context), u"Ready") << win::ToUtf8(StatusText(context));
  EXPECT_FALSE(ui::IsWindowEnabled(cancel)) << "nothing left to cancel";
}

}  // namespace
