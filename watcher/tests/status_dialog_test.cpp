// The status dialog on the scripted engine: idle, printing and with a
// printer error, with real DLGSVC services.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/info_dlg.h"
#include "monitor/info_dlgs.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/window.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/vp_link.h"
#include "watcher/printers/installed_printers.h"
#include "watcher/tests/status_dialog_fixture.h"

namespace {

using watchertest::StatusDialog;

TEST_F(StatusDialog, IdlePrintingAndAnError) {
  EXPECT_EQ(ReadStatusDialogHandle(u"Office", u"LPT1:"), ui::HwndToValue(dialog));
  Ticks(4);
  EXPECT_EQ(StatusText(*context), u"Ready");
  EXPECT_EQ(context->currentPicture, 200);
  EXPECT_EQ(Item(944), u"");
  EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 919)));
  Snapshot("idle");

  // A job: the engine's job fields, then two pages sent.
  context->devState.jobOpen = 1;
  context->activity = 0;
  CopyBounded(context->documentName, u"Quarterly report");
  CopyBounded(context->jobUser, u"ANNA");
  CopyBounded(context->jobComputer, u"DESK7");
  ui::SendMessageW(dialog, kWmPageSent, 0, 0);
  EXPECT_EQ(context->activity, 1);
  EXPECT_EQ(context->pagesSent, 1);
  EXPECT_EQ(context->progressEnd, 3000u);
  ui::SendMessageW(dialog, kWmPageSent, 0, 0);
  EXPECT_EQ(context->pendingPages, 1) << "a page step while printing counts a pending page";
  Ticks(1);
  EXPECT_EQ(Item(944), u"ANNA on DESK7: Quarterly report");
  EXPECT_EQ(context->currentPicture, 201);
  EXPECT_TRUE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 919))) << "Cancel Printing while the job is open";
  Snapshot("printing");

  // The printer reports its own error: state 62 and its error text.
  watchertest::Script().stateValue = VirtualPrinterLink::kStateErrorText;
  watchertest::Script().errorText = "a1100040";
  Ticks(4);
  EXPECT_EQ(context->devState.eventError, 0xA1100040u);
  EXPECT_EQ(context->shownCode, 0xA1100040u & ~0x10000000u);
  EXPECT_EQ(StatusText(*context), u"Printing Error");
  EXPECT_EQ(context->currentPicture, 204);
  ASSERT_NE(context->errorDialog, nullptr);
  EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 919))) << "the error dialog asks first";
  Snapshot("error");

  // The job ends: the display is reset.
  ui::SendMessageW(dialog, kWmJobEnded, 0, 0);
  EXPECT_EQ(context->devState.jobOpen, 0u);
  EXPECT_EQ(context->jobId, -1);
}

// The error dialog's buttons answer the engine: OK 8, Retry 9, any other
// 7 (through the cancel of the job).
TEST_F(StatusDialog, ErrorButtonsAskEightNineSeven) {
  context->devState.jobOpen = 1;
  struct Case {
    int button;
    const char* call;
  } cases[] = {{1, "enc.FindState(8)"}, {4, "enc.FindState(9)"}, {3, "enc.FindState(7)"}};
  for (const Case& c : cases) {
    log.Take();
    context->devState.jobOpen = 1;
    context->lockHeld = 1;  // the cancel asks the engine while the port is held
    ui::SendMessageW(dialog, kWmErrorButton, static_cast<ui::WPARAM>(c.button), 0);
    const auto calls = log.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end()) << c.button;
    EXPECT_EQ(context->statusReading, 1u);
  }
}

// The printer box offers a choice only with more than one printer.
TEST_F(StatusDialog, ThePrinterBoxIsEnabledOnlyWithASecondPrinter) {
  EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 943)));
  EXPECT_EQ(ui::SendDlgItemMessageW(dialog, 943, ui::CB_GETCOUNT, 0, 0), 1);
  PrinterContext other;
  CopyBounded(other.printerName, u"Lab");
  CopyBounded(other.portName, u"LPT2:");
  ui::DestroyWindow(dialog);
  setup.contexts = {context.get(), &other};
  dialog = CreateStatusDialog(&setup, main);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(ui::IsWindowEnabled(ui::GetDlgItem(dialog, 943)));
  EXPECT_EQ(ui::SendDlgItemMessageW(dialog, 943, ui::CB_GETCOUNT, 0, 0), 2);
}

// A trap's refresh: a done code (bits 28-29) completes the progress and
// ends the job display; pending pages are counted down first.
TEST_F(StatusDialog, ADoneCodeEndsTheJobDisplay) {
  // The job the engine prints is in the queue.
  spl::HANDLE queue = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &queue, nullptr), 0);
  spl::DOC_INFO_1W document{u"Letter", nullptr, u"RAW"};
  ASSERT_NE(spl::StartDocPrinterW(queue, 1, reinterpret_cast<const uint8_t*>(&document)), 0u);
  context->devState.jobOpen = 1;
  context->activity = 1;
  context->progressEnd = 3000;
  context->pendingPages = 1;
  watchertest::Script().statusCode = 0x30000000;
  ui::SendMessageW(dialog, kTrapMessage, 11, 0);
  EXPECT_EQ(context->pendingPages, 0);
  EXPECT_EQ(context->progressCurrent, 3000u);
  EXPECT_EQ(context->devState.jobOpen, 1u);
  ui::SendMessageW(dialog, kTrapMessage, 11, 0);
  EXPECT_EQ(context->devState.jobOpen, 0u);
  EXPECT_EQ(context->activity, 0);
  spl::ClosePrinter(queue);
}

// The shown job's status text as the spooler holds it.
std::u16string StatusOf(spl::HANDLE printer, uint32_t id) {
  uint32_t needed = 0;
  spl::GetJobW(printer, id, 2, nullptr, 0, &needed);
  std::vector<uint64_t> buffer(needed / 8 + 1);
  if (!spl::GetJobW(printer, id, 2, reinterpret_cast<uint8_t*>(buffer.data()),
                    static_cast<uint32_t>(buffer.size() * 8), &needed))
    return u"(no job)";
  const auto* job = reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data());
  return job->pStatus ? job->pStatus : u"";
}

// Two jobs of the printer, a letter and then a report, each started through
// a handle of its own, which is closed at the end.
struct TwoJobs {
  spl::HANDLE first = nullptr, second = nullptr;
  uint32_t letter_id = 0, report_id = 0;
  bool Start() {
    spl::DOC_INFO_1W letter{u"Letter", nullptr, u"RAW"}, report{u"Report", nullptr, u"RAW"};
    if (!spl::OpenPrinterW(u"Office", &first, nullptr) || !spl::OpenPrinterW(u"Office", &second, nullptr))
      return false;
    letter_id = spl::StartDocPrinterW(first, 1, reinterpret_cast<const uint8_t*>(&letter));
    report_id = spl::StartDocPrinterW(second, 1, reinterpret_cast<const uint8_t*>(&report));
    return letter_id != 0 && report_id != 0;
  }
  ~TwoJobs() {
    for (spl::HANDLE h : {first, second})
      if (h) spl::ClosePrinter(h);
  }
};

// The shown job leaves as the printer reports, state 0, on the job that
// prints after it: the refresh that reads it looks for that job in the
// same look and writes the printer's "OK" into it; with no job shown
// meanwhile the OK would be lost (no other word comes while it prints well).
TEST_F(StatusDialog, TheJobAfterTheShownOneReadsOkFromTheRefreshThatSawTheFirstGo) {
  TwoJobs jobs;
  ASSERT_TRUE(jobs.Start());
  const spl::HANDLE first = jobs.first, second = jobs.second;
  const uint32_t letter_id = jobs.letter_id, report_id = jobs.report_id;
  context->devState.printerHeard = 1;  // the printer answered the job's status request
  Ticks(4);
  ASSERT_EQ(context->jobId, static_cast<int32_t>(letter_id)) << "the first job that prints is shown";

  ASSERT_NE(spl::EndDocPrinter(first), 0);
  ui::SendMessageW(dialog, kTrapMessage, 11, 0);
  EXPECT_EQ(context->jobId, static_cast<int32_t>(report_id)) << "the next printing job, in the same look";
  EXPECT_EQ(StatusOf(second, report_id), u"OK [00]00000000") << "the printer's OK";
  spl::EndDocPrinter(second);
}

// A monitor slow to take its messages finds the next job printing before
// it takes the end that the shown job's engine sent before that job left
// the queue: the end is the departed job's, and the job shown in its place
// goes on (its own end comes later), never taken for ended.
TEST_F(StatusDialog, AnEndThatCameBeforeTheShownJobLeftIsNotTheNextJobs) {
  TwoJobs jobs;
  ASSERT_TRUE(jobs.Start());
  const spl::HANDLE first = jobs.first, second = jobs.second;
  const uint32_t letter_id = jobs.letter_id, report_id = jobs.report_id;
  Ticks(4);
  ASSERT_EQ(context->jobId, static_cast<int32_t>(letter_id));

  ASSERT_NE(spl::EndDocPrinter(first), 0);  // its engine's end still waits in the queue
  Ticks(4);
  ASSERT_EQ(context->jobId, static_cast<int32_t>(report_id)) << "the next job, found first";
  ui::SendMessageW(dialog, kWmEngineGone, 0, 0);  // the letter's end
  EXPECT_EQ(context->jobId, static_cast<int32_t>(report_id)) << "the report goes on";
  Ticks(4);
  EXPECT_EQ(context->jobId, static_cast<int32_t>(report_id)) << "and is found again";
  ui::SendMessageW(dialog, kWmEngineGone, 0, 0);  // the report's own end
  EXPECT_EQ(context->jobId, -1);
  Ticks(4);
  EXPECT_EQ(context->jobId, -1) << "not shown again while its queue still lists it";
  spl::EndDocPrinter(second);
}

// A text the spooler does not take for the shown job (its record busy a
// while) is written at the monitor's next look: the OK a trap brought, and
// a fault shown once, are never lost to it.
TEST_F(StatusDialog, ATextTheSpoolerDidNotTakeIsWrittenAtTheNextLook) {
  spl::HANDLE queue = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &queue, nullptr), 0);
  spl::DOC_INFO_1W letter{u"Letter", nullptr, u"RAW"};
  const uint32_t id = spl::StartDocPrinterW(queue, 1, reinterpret_cast<const uint8_t*>(&letter));
  ASSERT_NE(id, 0u);
  context->devState.printerHeard = 1;  // the printer answered the job's status request
  Ticks(4);
  ASSERT_EQ(context->jobId, static_cast<int32_t>(id));

  spl::InjectFault("SetJobW", spl::ERROR_BUSY, 1);
  ui::SendMessageW(dialog, kTrapMessage, 11, 0);
  EXPECT_EQ(StatusOf(queue, id), u"") << "the spooler did not take the OK";
  Ticks(4);
  EXPECT_EQ(StatusOf(queue, id), u"OK [00]00000000") << "written at the next look";

  watchertest::Script().stateValue = VirtualPrinterLink::kStateErrorText;
  watchertest::Script().errorText = "a1100040";
  spl::InjectFault("SetJobW", spl::ERROR_BUSY, 1);
  Ticks(4);
  ASSERT_EQ(context->shownCode, 0xA1100040u);
  EXPECT_EQ(StatusOf(queue, id), u"OK [00]00000000") << "the spooler did not take the fault";
  Ticks(4);
  EXPECT_NE(StatusOf(queue, id).find(u"[30]a1100040"), std::u16string::npos) << "written at the next look";
  spl::ClearFaults();
  spl::EndDocPrinter(queue);
  spl::ClosePrinter(queue);
}

// Two jobs done: one job-notification dialog, which then counts two jobs.
TEST_F(StatusDialog, TwoJobsDoneGiveOneNoticeThatCountsThem) {
  CopyBounded(context->jobTimeText, u"12/15/2026   08:00:00");
  JobDoneNotice(*context);
  ASSERT_NE(context->jobNotifyDialog, nullptr);
  const ui::HWND first = context->jobNotifyDialog;
  JobDoneNotice(*context);
  EXPECT_EQ(context->jobNotifyDialog, first);
  auto* notice = dynamic_cast<JobNotifyDlgProc*>(InfoDlgProc::GetDlgProc(context->notifyClient));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->job_count(), 2);
  char16_t text[256] = {};
  ui::GetDlgItemTextW(first, 6001, text, 256);
  EXPECT_NE(std::u16string(text).find(u"2"), std::u16string::npos) << std::string(text, text + 40);
}

// The job line sits right of the program icon while the port is held with
// two-way communication on; otherwise it takes the icon's place.
TEST_F(StatusDialog, TheJobLineMakesRoomForTheIconWithTwoWayCommunication) {
  auto rect = [&](int id) {
    ui::RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(dialog, id), &r);
    return r;
  };
  context->bidiEnabled = 1;
  context->lockHeld = 1;
  LayOutJobLine(*context);
  EXPECT_TRUE(ui::IsWindowVisible(ui::GetDlgItem(dialog, 958)));
  const ui::RECT icon = rect(958), beside = rect(944);
  EXPECT_GT(beside.left, icon.right - 1);
  context->bidiEnabled = 0;
  LayOutJobLine(*context);
  EXPECT_FALSE(ui::IsWindowVisible(ui::GetDlgItem(dialog, 958)));
  const ui::RECT full = rect(944);
  EXPECT_EQ(full.left, icon.left);
  EXPECT_EQ(full.right, beside.right);
}

TEST_F(StatusDialog, StatusTextsByActivity) {
  struct Case {
    uint16_t activity;
    const char16_t* text;
  } cases[] = {{0, u"Ready"}, {2, u"Cleaning the print heads"}, {3, u"Printing a test page"},
               {9, u"Testing the printer cable"}, {10, u"No status is available for LPT1:"},
               {11, u"Aligning the print heads"}};
  for (const Case& c : cases) {
    context->activity = c.activity;
    EXPECT_EQ(StatusText(*context), c.text);
  }
  context->devState.eventError = 0x80000000;
  EXPECT_EQ(StatusText(*context), u"Printer Error");
}

}  // namespace
