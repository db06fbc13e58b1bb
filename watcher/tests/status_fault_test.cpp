// The whole road of a printer fault: the engine prints a three-page job in
// another process through the spooler to the simulated printer on LPT1,
// which meets a fault as it goes to take page 2 and holds the job. The
// printer's status reaches the engine's events, and the status dialog here
// shows the fault's error; once it is seen to, the job goes on and every
// page is printed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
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
#include "watcher/lib/job_status_text.h"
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

// The texts of the printer's one job as the monitor wrote them: the status
// text that `prnadmin jobs` shows and the parameters text a client of a
// shared printer reads its code from. Nothing once the job is gone.
struct JobTexts {
  std::u16string status, parameters;
  bool operator==(const JobTexts&) const = default;
};

std::optional<JobTexts> QueueTexts() {
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(u"Desk", &h, nullptr)) return std::nullopt;
  uint32_t needed = 0, returned = 0;
  spl::EnumJobsW(h, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &returned);
  std::vector<uint64_t> buffer(needed / 8 + 1);
  std::optional<JobTexts> texts;
  if (spl::EnumJobsW(h, 0, 0xFFFFFFFF, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                     static_cast<uint32_t>(buffer.size() * 8), &needed, &returned) &&
      returned > 0) {
    const auto& job = reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data())[0];
    texts = JobTexts{job.pStatus ? job.pStatus : u"", job.pParameters ? job.pParameters : u""};
  }
  spl::ClosePrinter(h);
  return texts;
}

// A job's text as the monitor writes it for every user of the printer.
struct JobTextRun {
  const char* name;
  bool fault;  // the printer meets it with the job's first bytes, and holds the job
  Fault kind;
  uint32_t code;            // that fault's error code
  const char16_t* caption;  // and the error caption the text shows
};

const JobTextRun kJobTexts[] = {
    {"prints_well", false, Fault::PaperOut, 0, nullptr},
    {"paper_out_on_page_one", true, Fault::PaperOut, 0x26415B91, u"Out of Paper"},
    {"jam_on_page_one", true, Fault::PaperJam, 0x26425C92, u"Paper Jam"},
};

class PrintingJobText : public watchertest::RemoteJobTest, public testing::WithParamInterface<JobTextRun> {};

// The job's text says what the printer said: "OK [00]00000000" once the
// printer has been heard well, as the status text and for a client reading
// its code (0); never OK while the printer holds a fault it met with the
// job's first bytes (before the engine has asked it: a trap comes as the
// monitor's window is registered); the fault's caption and code while it
// holds the job; and OK again, before the job leaves the queue, once the
// fault is seen to.
TEST_P(PrintingJobText, TheJobsTextSaysOkOnlyForAPrinterHeardWell) {
  const JobTextRun& run = GetParam();
  par::Device port("LPT1");
  ASSERT_TRUE(port.valid());
  printer::PortPrinter::Options options;
  if (run.fault) options.live.planned = {{run.kind, 1}};
  printer::PortPrinter printer(port, options);
  const JobTexts ok{u"OK [00]00000000", u"OK [00]00000000"};

  // Once it took some of the job, the printer pauses (takes nothing, with
  // no fault) until the test has read the queue: the job stays there, its
  // text readable, however fast it would print.
  par::Device::Script pause;
  pause.take_limit = 40000;
  if (!run.fault) port.SetScript(pause);

  StartJob("pages");
  std::vector<JobTexts> seen;  // each text the queued job showed, in turn
  std::u16string wrong;
  bool gone = false;
  const auto look = [&] {
    const std::optional<JobTexts> now = QueueTexts();
    if (!now) {
      gone = gone || !seen.empty() || port.HostBytes().size() > 0;
      return JobTexts{};
    }
    if (!now->status.empty() && (seen.empty() || !(seen.back() == *now))) seen.push_back(*now);
    if (printer.faults() != 0 && now->status.find(u"[00]") != std::u16string::npos && wrong.empty())
      wrong = now->status;
    return *now;
  };
  const auto said = [&] {
    std::string all;
    for (const JobTexts& t : seen) all += win::ToUtf8(t.status) + " | " + win::ToUtf8(t.parameters) + "\n";
    return all;
  };
  if (run.fault) {
    EXPECT_TRUE(PumpUntil([&] { return look().status.find(u"[30]") != std::u16string::npos || gone; })) << said();
    EXPECT_EQ(wrong, u"") << "the text read OK while the printer held the job";
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen.back().status.find(run.caption), std::u16string::npos) << said();
    EXPECT_EQ(CodeOfJobParameters(seen.back().parameters.c_str()), run.code) << said();
    printer.SetFaults(0);
    port.SetScript(pause);
  }
  EXPECT_TRUE(PumpUntil([&] { return look() == ok || gone; })) << said();
  EXPECT_FALSE(gone) << "the job left the queue before its text said OK\n" << said();
  if (!run.fault) {
    EXPECT_EQ(seen, std::vector<JobTexts>{ok}) << said() << "OK, and nothing else, for a job that prints well";
  }
  port.SetScript({});
  EXPECT_EQ(JobEnded(), 0);
  EXPECT_EQ(JobResult(), 0);
  EXPECT_TRUE(PumpUntil([&] { return printer.jobs_ended() == 1; }));
  EXPECT_EQ(printer.finished_pages(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Runs, PrintingJobText, testing::ValuesIn(kJobTexts),
                         [](const testing::TestParamInfo<JobTextRun>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Faults, StatusFault, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

}  // namespace
