#pragma once
// prnadmin's handling of running jobs: the cancel subcommand, and the end
// of a job that SIGINT or SIGTERM interrupts.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/spooler_types.h"

namespace prnadmin {

// Cancels job `job` of the printer as a person cancels it in the queue
// (SetJobW, JOB_CONTROL_CANCEL); the exit status.
int CancelJob(const std::string& printer, uint32_t job);

// A job's status bits in words, as a print queue shows a job without a
// status text ("spooling, printing").
std::string JobStatusWords(uint32_t status);

// Where job `job` of the printer went once it ended whole, and how to see
// it: one line for a person, beginning "job <id> printed on", or, for a job
// kept because no printer served its port, "job <id> of ... did not print".
// `before` is the printer as the job found it: a printer removed while the
// job printed is told from it, and said to be removed; `root_moved` says
// that the runtime root the job began in is no longer at its path.
std::string PlayedJobText(const std::string& printer, uint32_t job, const spl::PrinterRecord& before,
                          bool root_moved);

// What becomes of the jobs a removed printer had in its queue (listed
// before it was removed): one line for a person.
std::string RemovedJobsText(const std::string& printer, const std::vector<spl::QueuedJob>& jobs);

// While it lives, SIGINT and SIGTERM do not end the program: they delete
// the job started on the watched printer handle (SetJobW,
// JOB_CONTROL_DELETE), so that it ends through the spooler and its driver
// and leaves no file; a second signal ends the program at once. Made before
// any thread is started, so that every thread inherits the blocked signals.
class JobInterrupt {
 public:
  JobInterrupt();
  // The handle whose job a signal deletes.
  void Watch(spl::HANDLE printer) { printer_ = printer; }
  ~JobInterrupt();
  JobInterrupt(const JobInterrupt&) = delete;
  JobInterrupt& operator=(const JobInterrupt&) = delete;

  // Stops watching and lets the signals go as before; the signal that came
  // (0 for none).
  int End();

 private:
  void Wait();

  std::atomic<spl::HANDLE> printer_{nullptr};
  sigset_t signals_{};
  sigset_t before_{};
  std::atomic<bool> done_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
};

}  // namespace prnadmin
