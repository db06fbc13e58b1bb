#pragma once
// The order in which the jobs of one printer take their port: by id, as
// EnumJobsW lists them. A job that waits for its port's turn lets go first
// each job of its printer ahead of it that has yet to take its turn and can
// still come: it is not cancelled, its writer is alive, and it was not
// passed over. A job whose writer is gone is taken off the queue with its
// files there and then; one that stood still for the turn's bound is passed
// over (port_turn.h); one that leaves the port standing free for a few
// seconds (its writer stopped) is passed by this time only, and goes first
// again when the port is next free. Writers that are no job of the printer (the language
// monitor, another printer's jobs on the same port, a printout in a turn
// its program waited for itself) let no queue go first: they take the port
// whenever it is free, before or after the printer's waiting jobs.
//
// A job's writer is alive while it holds the job's lock, a lock of the root
// and the job id (win::RootLock, a file in the root's run/job-writer/):
// taken before the job's record is stored, let go after it is removed (the
// file goes with it), and let go by the kernel when the writer's process
// ends however it ends. No other user of the machine can hold it.
// Internal to the spooler library.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/spooler/port_turn.h"
#include "platform/win/root_lock.h"

namespace spl {

struct JobRecord;

// Takes the lock of job `id`'s writer, which its holder keeps until the
// job has left the queue; its file goes with it. kHeld: another process
// writes a job of that id; kFailed with *why ("<file>: <reason>").
win::LockResult TakeJobWriterLock(uint32_t id, std::unique_ptr<win::RootLock>* lock, std::string* why);

// Whether job `id`'s writer is gone: nobody holds its lock. A lock that
// cannot be asked about counts as held.
bool JobWriterGone(uint32_t id);

// The file of that lock.
std::filesystem::path JobWriterLockFile(uint32_t id);

// Job `id` of `printer` waiting for its port's turn: the queue that its
// wait lets go first (PortTurn::Wait).
class JobQueue {
 public:
  JobQueue(std::u16string printer, uint32_t id);
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;
  const TurnQueue& turn_queue() const { return queue_; }

 private:
  // "job N": the first job ahead that goes first; empty when none does.
  std::string Ahead();
  // The job that goes first no longer does.
  void PassOver();
  // The job that goes first goes after this one this time.
  void PassBy();
  // The port changed hands: the jobs passed by go first again.
  void PortTaken();

  std::u16string printer_;
  uint32_t id_;
  std::vector<uint32_t> ahead_;  // the jobs ahead that go first, as the last look found them
  std::set<uint32_t> passed_;    // passed over by this wait, also where their records could not say so
  std::set<uint32_t> passed_by_; // passed by while the port stood free this time
  // The last look: the printer's change count before it, when, and what it
  // found. The queue is looked at again when a job of the printer changed,
  // and often enough to see a writer that died without a word.
  uint64_t changes_ = 0;
  std::chrono::steady_clock::time_point looked_{};
  bool looked_once_ = false;
  std::string first_;
  TurnQueue queue_;
};

}  // namespace spl
