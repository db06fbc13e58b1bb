#pragma once
// The order in which the jobs of one printer take their port: by id, as
// EnumJobsW lists them. A job that waits for its port's turn lets go first
// each job of its printer ahead of it that has yet to take its turn and can
// still come: it is not cancelled, its writer is alive, and it was not
// passed over. A job whose writer is gone is taken off the queue with its
// files there and then; one that stood still for the turn's bound is passed
// over (port_turn.h). Writers that are no job of the printer (the language
// monitor, another printer's jobs on the same port, a printout in a turn
// its program waited for itself) let no queue go first: they take the port
// whenever it is free, before or after the printer's waiting jobs.
//
// A job's writer is alive while it holds the job's name, an abstract local
// socket name of the root and the job (win::BindAbstract): held from before the
// job's record is stored until after it is removed, and let go by the
// kernel when the writer's process ends however it ends.
// Internal to the spooler library.
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/spooler/port_turn.h"

namespace spl {

struct JobRecord;

// The name of job `id`'s writer; its holder keeps it open until the job
// has left the queue.
class JobWriterName {
 public:
  // Null when the name cannot be held (no socket, or somebody holds it).
  static std::unique_ptr<JobWriterName> Hold(uint32_t id);
  ~JobWriterName();
  JobWriterName(const JobWriterName&) = delete;
  JobWriterName& operator=(const JobWriterName&) = delete;

 private:
  explicit JobWriterName(int fd) : fd_(fd) {}
  int fd_;
};

// Whether job `id`'s writer is gone: nobody holds its name. A name that
// cannot be asked counts as held.
bool JobWriterGone(uint32_t id);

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

  std::u16string printer_;
  uint32_t id_;
  std::vector<uint32_t> ahead_;  // the jobs ahead that go first, as the last look found them
  std::set<uint32_t> passed_;    // passed over by this wait, also where their records could not say so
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
