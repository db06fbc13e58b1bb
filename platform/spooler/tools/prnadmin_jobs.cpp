/*
 * Words what became of print jobs for a person, and ends jobs through the spooler on request or
 * when a signal comes. The text functions build one line from job records, the printer table and
 * the files found when they are called, so PlayedJobText belongs after the job's end. CancelJob
 * opens a printer handle of its own, while JobInterrupt works on the handle given to Watch. Its
 * watcher thread shares that handle, the stop flag and the signal number with the owner through
 * atomics.
 */
#include "platform/spooler/tools/prnadmin_jobs.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/tools/prnadmin_names.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace prnadmin {

namespace fs = std::filesystem;

// Words come in the table's order, not by bit value: paused and printing together give "paused,
// printing". Bits outside the table are skipped, so a status with none of the listed bits reads
// "waiting", as 0 does.
std::string JobStatusWords(uint32_t status) {
  static const std::pair<uint32_t, const char*> kWords[] = {
      {spl::JOB_STATUS_PAUSED, "paused"},     {spl::JOB_STATUS_ERROR, "error"},
      {spl::JOB_STATUS_DELETING, "deleting"}, {spl::JOB_STATUS_SPOOLING, "spooling"},
      {spl::JOB_STATUS_PRINTING, "printing"}, {spl::JOB_STATUS_PRINTED, "printed"},
      {spl::JOB_STATUS_DELETED, "deleted"},
  };
  std::string words;
  for (const auto& [bit, word] : kWords)
    if (status & bit) words += (words.empty() ? "" : ", ") + std::string(word);
  return words.empty() ? "waiting" : words;
}

std::string PlayedJobText(const std::string& printer, uint32_t job, const spl::PrinterRecord& before,
                          bool root_moved) {
  const std::string id = std::to_string(job);
  const std::string printed = "job " + id + " printed on \"" + printer + "\"";
  if (root_moved)
    // Nothing under the root's path is the job's any more: only what the
    // job itself knew is told.
    return printed + " (port " + win::ToUtf8(before.port) + "), whole; the runtime root " + win::RuntimeRoot().string() +
           " was moved or removed while the job printed";
  spl::PrinterRecord record;
  std::string removed;
  if (spl::FindPrinter(win::FromUtf8(printer), &record) != 0) {
    // An empty name in `before` means there is no earlier record to fall back on, so neither port
    // nor file can be told.
    if (before.name.empty()) return printed;
    record = before;
    removed = "; the printer \"" + printer + "\" was removed (prnadmin remove) while the job printed";
  }
  const std::string port = win::ToUtf8(record.port);
  std::error_code ec;
  // A port nobody serves keeps the job for the simulated printer: it did
  // not print, and a person needs to know where it waits. A parallel port
  // that a simulated printer serves got it as it was written.
  const fs::path kept = spl::SimulatedPrinterDir(record.port) / ("job-" + id + ".prn");
  // A network printer's job leaves its monitor waiting for the print
  // server, which a person must know to end it.
  std::string network;
  if (NetworkPort(record.port))
    network = "; " + port + " is a network port: the job started " + NetworkPortNote();
  else if (PrinterConnection(record.name))
    network = "; \"" + printer + "\" is another computer's printer: the job started " + NetworkPortNote();
  // Tested before any text that says "printed", because a kept file means the job did not print.
  // With `ec`, a failed lookup counts as no file instead of throwing.
  if (fs::exists(kept, ec))
    return "job " + id + " of \"" + printer + "\" " + spl::KeptJobText({job, record.port, kept}) + network + removed;
  const std::string text = printed + " (port " + port + "): ";
  if (port.size() >= 4 && win::EqualsNoCase(record.port.substr(0, 3), u"LPT"))
    return text + "the printer serving " + port + " took it (simprinter --lpt writes its pages)" + network + removed;
  const fs::path file = spl::OutputFilePath(record.port);
  if (!file.empty() && fs::exists(file, ec))
    return text + "the command stream was written to " + file.string() + removed;
  return text + "the command stream was sent to the port" + network + removed;
}

namespace {

// "job 3", "jobs 2 and 3", "jobs 1, 2 and 3".
std::string JobNumbers(const std::vector<uint32_t>& ids) {
  std::string text = ids.size() == 1 ? "job " : "jobs ";
  // For 1, 2, 3 the separators are nothing, ", " and " and ". An empty list would leave a bare
  // "jobs ", so callers test for it first.
  for (size_t i = 0; i < ids.size(); ++i)
    text += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + std::to_string(ids[i]);
  return text;
}

}  // namespace

std::string RemovedJobsText(const std::string& printer, const std::vector<spl::QueuedJob>& jobs) {
  std::vector<uint32_t> printing, waiting;
  // Any job without the printing bit, a paused one too, counts as waiting; both lists keep the
  // queue's order.
  for (const spl::QueuedJob& j : jobs) (j.status & spl::JOB_STATUS_PRINTING ? printing : waiting).push_back(j.id);
  std::string text = "prnadmin: \"" + printer + "\" was removed with " + std::to_string(jobs.size()) +
                     (jobs.size() == 1 ? " job" : " jobs") + " in its queue: ";
  if (!printing.empty())
    text += JobNumbers(printing) + (printing.size() == 1 ? ", which is printing, prints" : ", which are printing, print") +
            " to the end (prnadmin jobs lists " + (printing.size() == 1 ? "it" : "them") + " until then)";
  if (!printing.empty() && !waiting.empty()) text += "; ";
  if (!waiting.empty())
    text += JobNumbers(waiting) + (waiting.size() == 1 ? ", which waits" : ", which wait") +
            " in the queue, will not print (prnadmin play ends with 1 and says the printer was removed)";
  return text;
}

int CancelJob(const std::string& printer, uint32_t job) {
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(win::FromUtf8(printer).c_str(), &h, nullptr)) {
    std::fprintf(stderr, "prnadmin: cancel: the printer \"%s\" cannot be opened (error %u)\n", printer.c_str(),
                 spl::GetLastError());
    return 1;
  }
  const bool done = spl::SetJobW(h, job, 0, nullptr, spl::JOB_CONTROL_CANCEL) != 0;
  // Read before ClosePrinter, which may set an error of its own.
  const uint32_t error = spl::GetLastError();
  spl::ClosePrinter(h);
  if (done) return 0;
  if (error == spl::ERROR_INVALID_PARAMETER)
    std::fprintf(stderr, "prnadmin: cancel: the printer \"%s\" has no job %u\n", printer.c_str(), job);
  else
    std::fprintf(stderr, "prnadmin: cancel: job %u of \"%s\" cannot be cancelled (error %u)\n", job, printer.c_str(),
                 error);
  return 1;
}

JobInterrupt::JobInterrupt() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  // Blocked before the watcher starts, so that it inherits the mask: sigtimedwait needs the
  // signals blocked, or their default action could end the program first.
  pthread_sigmask(SIG_BLOCK, &signals_, &before_);
  watcher_ = std::thread([this] { Wait(); });
}

JobInterrupt::~JobInterrupt() { End(); }

// May be called again, as the destructor does after an explicit call: a joined watcher is no
// longer joinable, and the stored signal is returned once more. The mask is restored for the
// calling thread, so call it on the thread that made the object. A signal still pending is then
// delivered as it would have been before.
int JobInterrupt::End() {
  if (watcher_.joinable()) {
    done_ = true;
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  return signal_;
}

void JobInterrupt::Wait() {
  uint32_t deleted = 0;
  while (!done_) {
    // Short turns: the end of the job is seen soon after it comes.
    const timespec turn{0, 50 * 1000 * 1000};
    const int got = sigtimedwait(&signals_, nullptr, &turn);
    // The first signal finds 0 and is stored; a second finds it set and exits without destructors,
    // with 130 for SIGINT (128 + 2) or 143 for SIGTERM (128 + 15).
    if (got > 0 && signal_.exchange(got) != 0) _exit(128 + got);
    if (signal_ == 0) continue;
    // The job may start only after the signal: it is deleted as soon as it has.
    const spl::HANDLE printer = printer_;
    const uint32_t job = printer ? spl::JobOnHandle(printer) : 0;
    // `deleted` is set only on success, so a refused delete is tried again next turn, while a
    // deleted job is not asked for twice. A later job on the handle has another number and is
    // deleted too.
    if (job != 0 && job != deleted && spl::SetJobW(printer, job, 0, nullptr, spl::JOB_CONTROL_DELETE)) deleted = job;
  }
}

}  // namespace prnadmin
