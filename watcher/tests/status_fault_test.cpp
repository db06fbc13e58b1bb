// The whole road of a printer fault: the engine prints a three-page job in
// another process through the spooler to the simulated printer on LPT1,
// which meets a fault as it goes to take page 2 and holds the job. The
// printer's status reaches the engine's events, and the status dialog here
// shows the fault's error; once it is seen to, the job goes on and every
// page is printed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "platform/parport/device.h"
#include "platform/printer/port_printer.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_calls.h"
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
    {"black_cartridge_fault", Fault::BlackCartridgeFault, 14, 0x26455F96, u"Print Cartridge Problem"},
};

class StatusFault : public watchertest::RemoteJobTest, public testing::WithParamInterface<FaultRun> {
 protected:
  void Snapshot(ui::HWND w, const std::string& what) {
    const fs::path png = testing_support::TestBinDir() / "snapshots" /
                         ("watcher_fault_" + std::string(GetParam().name) + "_" + what + ".png");
    fs::create_directories(png.parent_path());
    EXPECT_EQ(ui::SnapshotWindow(w, png), win::Status::Ok);
  }
  // The simulated printer on LPT1, meeting the run's fault as it goes to
  // take the page.
  void PlugInPrinter(uint16_t page) {
    port_ = std::make_unique<par::Device>("LPT1");
    ASSERT_TRUE(port_->valid());
    printer::PortPrinter::Options options;
    options.live.planned = {{GetParam().fault, page}};
    printer_ = std::make_unique<printer::PortPrinter>(*port_, options);
  }
  std::unique_ptr<par::Device> port_;
  std::unique_ptr<printer::PortPrinter> printer_;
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
  ASSERT_NO_FATAL_FAILURE(PlugInPrinter(2));
  printer::PortPrinter& printer = *printer_;

  StartJob("pages");
  ASSERT_TRUE(PumpUntil([&] { return context.errorDialog != nullptr; }))
      << "the fault reaches the dialog; state " << context.devState.eventType << ", code " << std::hex
      << context.devState.eventError << ", shown " << context.shownCode << std::dec << ", printer faults "
      << printer.faults() << ", ended " << job->Wait(0).value_or(-1) << ", result " << JobResult() << "\n"
      << testing::PrintToString(printer.log()) << ", host bytes " << port_->HostBytes().size();
  EXPECT_EQ(context.devState.eventType, run.event);
  EXPECT_EQ(context.shownCode, run.code);
  EXPECT_EQ(context.devState.jobOpen, 1u) << "the job waits for the printer";
  EXPECT_EQ(printer.finished_pages(), 1u);
  const std::u16string texts = Texts(context.errorDialog);
  EXPECT_NE(texts.find(run.caption), std::u16string::npos) << win::ToUtf8(texts);
  Snapshot(context.errorDialog, "error");
  EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 919))) << "Cancel Printing waits for the error dialog";
  // The status as the monitor's window shows it after a tick: the fault's
  // picture (a code without bit 31: the third range of a local printer).
  Ticks(1);
  EXPECT_EQ(context.currentPicture, 205);
  ui::ShowWindow(dialog, ui::SW_SHOW);
  const ui::SIZE shown = StatusDialogShownSize(dialog, context.previewShown != 0);
  ui::SetWindowPos(main, nullptr, 0, 0, shown.cx, shown.cy, ui::SWP_NOMOVE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
  ui::UpdateWindow(main);
  Snapshot(main, "status");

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

// A fault the printer meets before its first page is pending in the engine
// when the monitor takes the port (as a monitor started by that job does):
// taking the port shows it at once, with no poll or trap to wait for.
TEST_P(StatusFault, AFaultOnPageOneIsShownAsTheContextTakesItsPort) {
  const FaultRun& run = GetParam();
  ReleasePortAt(context, true);
  ASSERT_EQ(context.lockHeld, 0u);
  ASSERT_NO_FATAL_FAILURE(PlugInPrinter(1));
  printer::PortPrinter& printer = *printer_;

  StartJob("pages");
  // No message of this process is dispatched: only taking the port can
  // show the fault. Taken again until the engine has met it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    TakePortAt(context, false);
    if (context.shownCode == run.code || std::chrono::steady_clock::now() > end) break;
    ReleasePortAt(context, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(context.shownCode, run.code) << "state " << context.devState.eventType << ", code " << std::hex
                                         << context.devState.eventError << std::dec << ", printer faults "
                                         << printer.faults();
  ASSERT_NE(context.errorDialog, nullptr);
  EXPECT_EQ(context.lockHeld, 1u);
  EXPECT_NE(Texts(context.errorDialog).find(run.caption), std::u16string::npos);
  EXPECT_EQ(StatusText(context), run.caption) << "the status text says it too; code " << std::hex << context.devState.eventError << ", state " << context.devState.eventType << ", activity " << context.activity;
  EXPECT_EQ(printer.finished_pages(), 0u);

  printer.SetFaults(0);
  EXPECT_EQ(JobEnded(), 0);
  EXPECT_EQ(JobResult(), 0) << "the job went on and finished";
  EXPECT_TRUE(PumpUntil([&] { return printer.jobs_ended() == 1; }));
  EXPECT_EQ(printer.finished_pages(), 3u);
}

// The status texts of the printer's jobs, as the queue keeps them.
std::u16string QueueTexts() {
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(u"Desk", &h, nullptr)) return u"(no printer)";
  uint32_t needed = 0, returned = 0;
  spl::EnumJobsW(h, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &returned);
  std::vector<uint64_t> buffer(needed / 8 + 1);
  std::u16string texts;
  if (spl::EnumJobsW(h, 0, 0xFFFFFFFF, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                     static_cast<uint32_t>(buffer.size() * 8), &needed, &returned))
    for (uint32_t i = 0; i < returned; ++i) {
      const auto& job = reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data())[i];
      texts += job.pStatus ? job.pStatus : u"";
      texts += u'\n';
    }
  spl::ClosePrinter(h);
  return texts;
}

// The job's status text, written by the monitor for every user of the
// printer, says nothing about the printer before it has heard from it: it
// never reads OK while the printer holds a fault it met with the job's
// first bytes, shows the fault once the engine has met it, and reads OK
// only once the fault is gone.
TEST_P(StatusFault, TheJobsTextNeverReadsOkWhileThePrinterHoldsAFaultOfPageOne) {
  const FaultRun& run = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugInPrinter(1));
  printer::PortPrinter& printer = *printer_;
  StartJob("pages");
  std::u16string wrong;
  const bool shown = PumpUntil([&] {
    const bool holds = !port_->HostBytes().empty();
    const std::u16string texts = QueueTexts();
    if (holds && texts.find(u"[00]") != std::u16string::npos && wrong.empty()) wrong = texts;
    return texts.find(u"[30]") != std::u16string::npos;
  });
  EXPECT_TRUE(shown) << win::ToUtf8(QueueTexts()) << ", shown " << std::hex << context.shownCode;
  EXPECT_EQ(wrong, u"") << "the text read OK while the printer held the job";
  EXPECT_NE(QueueTexts().find(run.caption), std::u16string::npos) << win::ToUtf8(QueueTexts());

  printer.SetFaults(0);
  EXPECT_TRUE(PumpUntil([&] { return context.errorDialog == nullptr; })) << "the error goes with the fault";
  const std::u16string after = QueueTexts();
  EXPECT_TRUE(after.empty() || after.find(u"[00]") != std::u16string::npos)
      << "a job still queued says the fault has gone: " << win::ToUtf8(after);
  EXPECT_EQ(JobEnded(), 0);
  EXPECT_EQ(JobResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, StatusFault, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

}  // namespace
