/*
 * Chooses the spooler job the monitor displays and copies its details into the PrinterContext.
 * FindShownJob reads the printer's job count, then walks the job list, passes over the job already
 * finished and stops at the first one JobPrints accepts; ShowJobFields and CopyDevMode then fill
 * the context from that record. Both spooler answers are fetched with two calls, the first for the
 * size and the second for the data.
 */
#include "watcher/lib/job_finder.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/common/devmode.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/identity.h"
#include "platform/win/text.h"
#include "watcher/lib/printer_context.h"

namespace {

// A spooler answer of level 2 in a buffer aligned for its records.
struct Level2Buffer {
  // Eight-byte elements align the records at the front of the buffer. Resize rounds up to whole
  // words: 13 bytes become 2 words, which is 16 bytes.
  std::vector<uint64_t> words;
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  uint32_t Size() const { return static_cast<uint32_t>(words.size() * sizeof(uint64_t)); }
  void Resize(uint32_t bytes) { words.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0); }
};

void CopyDevMode(PrinterContext& context, const spl::JOB_INFO_2W& job) {
  const std::u16string_view type = job.pDatatype ? job.pDatatype : u"";
  if (win::EqualsNoCase(type, u"RAW") || !job.pDevMode) return;
  // Only the public part is known to be there until its sizes say more.
  DEVMODEW head;
  std::memcpy(&head, job.pDevMode, sizeof head);
  // The two sizes together must cover the whole DRIVERDEVMODE, or the copy below would read past
  // the end of the job's device mode.
  if (static_cast<size_t>(head.dmSize) + head.dmDriverExtra < sizeof(DRIVERDEVMODE)) return;
  DRIVERDEVMODE copy;
  std::memcpy(&copy, job.pDevMode, sizeof copy);
  if (!IsDevModeValid(&copy)) return;
  context.jobDevMode = copy;
  context.devModeAvailable = 1;
  context.previewRedraw = 1;
}

}  // namespace

void ShowJobFields(PrinterContext& context, const spl::JOB_INFO_2W& job) {
  CopyBounded(context.documentName, job.pDocument);
  context.devState.jobOpen = 1;
  context.activity = 1;
  CopyBounded(context.jobTimeText, JobTimeText(job.Submitted).c_str());

  const std::u16string own = win::ComputerName();
  const std::u16string_view machine = job.pMachineName ? job.pMachineName : u"";
  const bool unc = machine.size() >= 2 && machine[0] == u'\\' && machine[1] == u'\\';
  // On a computer named PC1, the machine \\PC1 is the same computer and \\PC2 another one; a name
  // without the two leading backslashes counts as neither.
  const bool same_computer = unc && win::EqualsNoCase(machine.substr(2), own);
  context.jobRemoteOwner = context.portType == kPortNetwork && context.printerRemote && same_computer;
  context.jobOtherComputer = unc && !same_computer;
}

bool JobQualifies(const spl::JOB_INFO_2W& job) {
  if (job.pStatus && std::u16string_view(job.pStatus).find(u"[10]") != std::u16string_view::npos) return false;
  // The status bits count only while the text is empty: a paused job that carries a text of kind
  // 30 still qualifies.
  const bool no_text = !job.pStatus || !job.pStatus[0];
  constexpr uint32_t kNotShown =
      spl::JOB_STATUS_PAUSED | spl::JOB_STATUS_DELETING | spl::JOB_STATUS_PRINTED | spl::JOB_STATUS_DELETED;
  return !(no_text && (job.Status & kNotShown));
}

bool JobPrints(const spl::JOB_INFO_2W& job) { return JobQualifies(job) && (job.Status & spl::JOB_STATUS_PRINTING); }

std::u16string JobTimeText(const spl::SYSTEMTIME& utc) {
  std::tm t{};
  // The tm fields count years from 1900 and months from 0, so March 2024 becomes 124 and 2. timegm
  // reads the fields as UTC, and the format call below adds both offsets back.
  t.tm_year = utc.wYear - 1900;
  t.tm_mon = utc.wMonth - 1;
  t.tm_mday = utc.wDay;
  t.tm_hour = utc.wHour;
  t.tm_min = utc.wMinute;
  t.tm_sec = utc.wSecond;
  const std::time_t when = timegm(&t);
  std::tm local{};
  localtime_r(&when, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%d   %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return std::u16string(text, text + std::strlen(text));
}

bool FindShownJob(PrinterContext& context, spl::HANDLE printer) {
  Level2Buffer info;
  uint32_t needed = 0;
  spl::GetPrinterW(printer, 2, nullptr, 0, &needed);
  info.Resize(needed);
  uint32_t jobs = 0;
  // When the printer cannot be read the count stays 0, and the context then shows an empty queue.
  if (needed >= sizeof(spl::PRINTER_INFO_2W) && spl::GetPrinterW(printer, 2, info.Bytes(), info.Size(), &needed))
    jobs = reinterpret_cast<const spl::PRINTER_INFO_2W*>(info.Bytes())->cJobs;
  context.queueEmpty = jobs == 0;

  Level2Buffer list;
  uint32_t returned = 0;
  spl::EnumJobsW(printer, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &returned);
  list.Resize(needed);
  returned = 0;
  // A list that cannot be read leaves the display as it is.
  if (!spl::EnumJobsW(printer, 0, 0xFFFFFFFF, 2, list.Bytes(), list.Size(), &needed, &returned)) return false;
  {
    const auto* records = reinterpret_cast<const spl::JOB_INFO_2W*>(list.Bytes());
    bool finished_listed = false;
    for (uint32_t i = 0; i < returned; ++i) {
      const spl::JOB_INFO_2W& job = records[i];
      // The job the printer finished is shown no more; once the queue no
      // longer lists it, its number is forgotten.
      if (static_cast<int32_t>(job.JobId) == context.finishedJob) {
        finished_listed = true;
        continue;
      }
      if (!JobPrints(job)) continue;
      context.jobId = static_cast<int32_t>(job.JobId);
      context.totalPages = static_cast<uint16_t>(job.TotalPages);
      // One ahead of the spooler's count: 3 pages printed give 4.
      context.pagesSent = static_cast<uint16_t>(job.PagesPrinted + 1);
      ShowJobFields(context, job);
      CopyDevMode(context, job);
      return true;
    }
    // Reached only when no job was shown, as a shown one returns from inside the loop.
    if (!finished_listed) context.finishedJob = -1;
  }
  // Asks for a redraw only when there was a copy to drop, so repeated looks at an idle queue do
  // not repaint the preview.
  if (context.devModeAvailable) {
    context.jobDevMode = DRIVERDEVMODE{};
    context.devModeAvailable = 0;
    context.previewRedraw = 1;
  }
  return false;
}
