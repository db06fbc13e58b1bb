#include "watcher/lib/spooler_watch.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/window.h"
#include "watcher/lib/job_finder.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/vp_link.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/retry_timer.h"

namespace {
constexpr uint32_t kAllPrinterChanges = 0x7777FFFF;
constexpr uint32_t kQueryCancelJob = 7;  // the engine cancels the running job
}  // namespace

bool OpenSpoolerWatch(PrinterContext& context) {
  if (!spl::OpenPrinterW(context.printerName, &context.spooler, nullptr)) {
    context.spooler = nullptr;
    return false;
  }
  context.change = spl::FindFirstPrinterChangeNotification(context.spooler, kAllPrinterChanges, 0, nullptr);
  return true;
}

void CloseSpoolerWatch(PrinterContext& context) {
  if (context.change) spl::FindClosePrinterChangeNotification(context.change);
  if (context.spooler) spl::ClosePrinter(context.spooler);
  context.change = nullptr;
  context.spooler = nullptr;
}

bool JobsChanged(PrinterContext& context) {
  bool changed = true;
  if (context.change) {
    const uint32_t wait = spl::WaitForPrinterChange(context.change, 0);
    if (wait == spl::WAIT_TIMEOUT) {
      changed = false;
    } else if (wait == spl::WAIT_OBJECT_0) {
      uint32_t what = 0;
      spl::FindNextPrinterChangeNotification(context.change, &what, nullptr, nullptr);
    }
  }
  if (context.jobsChanged) {
    context.jobsChanged = 0;
    changed = true;
  }
  return changed;
}

namespace {
// Whether the spooler no longer knows the shown job (rather than knowing it
// as a job that no longer prints).
bool JobLeftQueue(const PrinterContext& context) {
  uint32_t needed = 0;
  return !spl::GetJobW(context.spooler, static_cast<uint32_t>(context.jobId), 2, nullptr, 0, &needed) &&
         needed < sizeof(spl::JOB_INFO_2W) && spl::GetLastError() == spl::ERROR_INVALID_PARAMETER;
}
}  // namespace

int ReadShownJob(PrinterContext& context) {
  if (context.jobId < 0 || !context.spooler) return kJobGone;
  const uint32_t id = static_cast<uint32_t>(context.jobId);
  uint32_t needed = 0;
  // Only a job the spooler no longer knows is gone; other failures keep the
  // display as it is.
  auto failed = [] { return spl::GetLastError() == spl::ERROR_INVALID_PARAMETER ? kJobGone : kJobUnread; };
  if (!spl::GetJobW(context.spooler, id, 2, nullptr, 0, &needed) && needed < sizeof(spl::JOB_INFO_2W))
    return failed();
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  if (!spl::GetJobW(context.spooler, id, 2, bytes, needed, &needed)) return failed();
  const auto& job = *reinterpret_cast<const spl::JOB_INFO_2W*>(bytes);
  if (!JobPrints(job)) return kJobGone;

  const uint32_t wasOwn = context.jobRemoteOwner;
  char16_t oldTime[32];
  std::memcpy(oldTime, context.jobTimeText, sizeof oldTime);
  context.pagesSent = static_cast<uint16_t>(job.PagesPrinted);
  context.totalPages = static_cast<uint16_t>(job.PagesPrinted + job.TotalPages);
  context.activity = 1;
  ShowJobFields(context, job);
  if (context.portType == kPortNetwork && context.printerRemote && wasOwn &&
      (!context.jobRemoteOwner || std::memcmp(oldTime, context.jobTimeText, sizeof oldTime) != 0))
    context.jobDoneNotice = 1;
  return kJobShown;
}

void ResetJobDisplay(PrinterContext& context) {
  _devstate& s = context.devState;
  s.jobOpen = 0;
  s.eventError = 0;
  s.documentName = nullptr;
  s.pageCount = 0;
  // The progress value and the four progress fields the engine fills.
  s.bandPosition = 0;
  s.query3 = 0;
  s.text[0] = 0;
  s.query5 = 0;
  s.query6 = 0;
  s.eventType = 0;
  context.documentName[0] = 0;
  context.totalPages = 0;
  context.pagesSent = 0;
  context.jobId = -1;
  context.okTextPending = 0;
  context.serverSaysClear = 0;
  context.activity = (context.portType == kPortParallel || context.portType == kPortNetwork) ? 0 : 10;
  for (uint16_t& counter : context.pictureCounters) counter = 0;
  context.progressCurrent = context.progressStart;
  if (context.statusDialog) ui::InvalidateRect(context.statusDialog, nullptr, 1);
  if (context.onJobDisplayReset) context.onJobDisplayReset(context);
}

void EndShownJob(PrinterContext& context) {
  if (std::exchange(context.endOwed, 0) && context.jobId >= 0) return;
  if (context.jobId >= 0) context.finishedJob = context.jobId;
  ResetJobDisplay(context);
}

void UpdateJobDisplay(PrinterContext& context) {
  const bool changed = JobsChanged(context);
  if (changed) context.lookForJob = 1;
  if (context.jobId >= 0) {
    if ((changed || !context.documentName[0]) && ReadShownJob(context) == kJobGone) {
      const bool left = JobLeftQueue(context);
      ResetJobDisplay(context);
      if (left) context.endOwed = 1;
    }
    // Once the shown job is gone, the job that prints after it is shown at
    // once: what the printer says of that job (a trap's refresh) is then
    // written into it, never lost while no job is shown.
    if (context.jobId >= 0) {
      WritePendingJobText(context);
      return;
    }
  }
  if (!context.spooler) return;
  if (context.lookForJob) {
    if (!FindShownJob(context, context.spooler))
      context.lookForJob = 0;
    else
      WritePendingJobText(context);
  }
  // The engine says a job is open, but the queue was empty when last
  // looked at and no job is shown: that job has ended (every job printed
  // here passes through this queue). Only the end of a shown job resets
  // the flag, so a job the engine reported before this monitor showed it
  // would otherwise keep the monitor from ever going idle. A connection's
  // job may be open at the server with nothing in the queue here.
  const bool remote = context.portType == kPortNetwork && context.printerRemote;
  if (context.jobId < 0 && context.queueEmpty && !remote) context.devState.jobOpen = 0;
}

void CancelShownJob(PrinterContext& context, const char16_t* message) {
  if (context.jobId >= 0 && context.spooler) {
    const std::u16string text = FormatJobStatusText(message, kJobTextCancelled, 0);
    std::u16string status = text, parameters = text;
    spl::JOB_INFO_2W info{};
    info.JobId = static_cast<uint32_t>(context.jobId);
    info.pStatus = status.data();
    info.pParameters = parameters.data();
    spl::SetJobW(context.spooler, info.JobId, 2, reinterpret_cast<const uint8_t*>(&info), 0);
    spl::SetJobW(context.spooler, info.JobId, 0, nullptr, spl::JOB_CONTROL_CANCEL);
  }
  // A job of this computer cancelled here never reaches a print server:
  // its monitor waits for no server's word of it.
  if (context.jobId >= 0 && !context.jobOtherComputer) context.ServerJobDone();
  context.cancelRequested = 1;
  if (context.lockHeld && context.devState.jobOpen && context.link) {
    context.link->FindState(&context.devState, 0, kQueryCancelJob);
    StopRetryTimer(context);
  }
  ResetJobDisplay(context);
}
