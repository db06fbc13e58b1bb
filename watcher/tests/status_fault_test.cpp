// The whole road of a printer fault: the engine prints a three-page job in
// another process through the spooler to the simulated printer on LPT1,
// which meets a fault as it goes to take page 2 and holds the job. The
// printer's status reaches the engine's events, and the status dialog here
// shows the fault's error; once it is seen to, the job goes on and every
// page is printed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/parport/device.h"
#include "platform/printer/port_printer.h"
#include "platform/spooler/port_output.h"
#include "platform/ui/snapshot.h"
#include "platform/win/text.h"
#include "watcher/tests/remote_job_fixture.h"

namespace {

namespace fs = std::filesystem;
using printer::Fault;

struct FaultRun {
  const char* name;
  Fault fault;
  uint32_t event;  // the engine's event of the fault
  uint32_t code;   // that event's error code in the model's capability data
  const char16_t* caption;  // the error dialog's caption of the code
};

const FaultRun kRuns[] = {
    {"paper_out", Fault::PaperOut, 2, 0x26415B91, u"Out of Paper"},
    {"jam", Fault::PaperJam, 3, 0x26425C92, u"Paper Jam"},
    {"black_ink_out", Fault::BlackInkOut, 14, 0x26455F96, u"Print Cartridge Problem"},
};

class StatusFault : public watchertest::RemoteJobTest, public testing::WithParamInterface<FaultRun> {
 protected:
  void Snapshot(ui::HWND w, const std::string& what) {
    const fs::path png = testing_support::TestBinDir() / "snapshots" /
                         ("watcher_fault_" + std::string(GetParam().name) + "_" + what + ".png");
    fs::create_directories(png.parent_path());
    EXPECT_EQ(ui::SnapshotWindow(w, png), win::Status::Ok);
  }
};

// The texts of a window and its children.
std::u16string Texts(ui::HWND w) {
  std::u16string all;
  for (ui::HWND c = w; c; c = c == w ? ui::GetWindow(w, ui::GW_CHILD) : ui::GetWindow(c, ui::GW_HWNDNEXT)) {
    char16_t text[512] = {};
    ui::GetWindowTextW(c, text, 512);
    all += text;
    all += u'\n';
  }
  return all;
}

TEST_P(StatusFault, AFaultOnPageTwoIsShownAndTheJobGoesOnOnceItIsSeenTo) {
  const FaultRun& run = GetParam();
  par::Device port("LPT1");
  ASSERT_TRUE(port.valid());
  printer::PortPrinter::Options options;
  options.live.planned = {{run.fault, 2}};
  printer::PortPrinter printer(port, options);

  StartJob("pages");
  ASSERT_TRUE(PumpUntil([&] { return context.errorDialog != nullptr; }))
      << "the fault reaches the dialog; state " << context.devState.eventType << ", code " << std::hex
      << context.devState.eventError << ", shown " << context.shownCode << std::dec << ", printer faults "
      << printer.faults() << ", ended " << job->Wait(0).value_or(-1) << ", result " << JobResult() << "\n"
      << testing::PrintToString(printer.log()) << ", host bytes " << port.HostBytes().size();
  EXPECT_EQ(context.devState.eventType, run.event);
  EXPECT_EQ(context.shownCode, run.code);
  EXPECT_EQ(context.devState.jobOpen, 1u) << "the job waits for the printer";
  EXPECT_EQ(printer.finished_pages(), 1u);
  const std::u16string texts = Texts(context.errorDialog);
  EXPECT_NE(texts.find(run.caption), std::u16string::npos) << win::ToUtf8(texts);
  Snapshot(context.errorDialog, "error");
  Snapshot(dialog, "status");

  printer.SetFaults(0);  // paper loaded, the jam cleared, the pen changed
  EXPECT_EQ(JobEnded(), 0);
  EXPECT_EQ(JobResult(), 0) << "the job went on and finished";
  EXPECT_TRUE(PumpUntil([&] { return context.errorDialog == nullptr; }))
      << "the error goes with the fault; state " << context.devState.eventType << ", code " << std::hex
      << context.devState.eventError << ", shown " << context.shownCode << std::dec << ", job "
      << context.devState.jobOpen;

  // The port's close reaches the printer on its own thread.
  EXPECT_TRUE(PumpUntil([&] { return printer.jobs_ended() == 1; }));
  const std::vector<std::string> log = printer.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "job 1 ended: 3 pages"), log.end()) << testing::PrintToString(log);
  EXPECT_EQ(printer.finished_pages(), 3u);
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(spl::SimulatedPrinterDir(u"LPT1:"), ec) || ec) << "the job was not handed on twice";
}

INSTANTIATE_TEST_SUITE_P(Faults, StatusFault, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

}  // namespace
