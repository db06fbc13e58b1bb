#include "platform/spooler/job_queue.h"

#include <string>
#include <utility>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/job_record.h"

namespace spl {

namespace {

constexpr std::string_view kWriterLockKind = "job-writer";

// A writer that died says nothing to the queue: its jobs are looked at
// again this often while nothing else changes.
constexpr auto kLookAgain = std::chrono::milliseconds(200);

}  // namespace

win::LockResult TakeJobWriterLock(uint32_t id, std::unique_ptr<win::RootLock>* lock, std::string* why) {
  const win::LockResult r = win::RootLock::Take(kWriterLockKind, std::to_string(id), lock, why);
  if (r == win::LockResult::kTaken) (*lock)->RemoveOnRelease();
  return r;
}

bool JobWriterGone(uint32_t id) { return win::RootLock::Held(kWriterLockKind, std::to_string(id)) == 0; }

std::filesystem::path JobWriterLockFile(uint32_t id) { return win::RootLock::File(kWriterLockKind, std::to_string(id)); }

JobQueue::JobQueue(std::u16string printer, uint32_t id) : printer_(std::move(printer)), id_(id) {
  queue_.ahead = [this] { return Ahead(); };
  queue_.pass_over = [this] { PassOver(); };
  queue_.pass_by = [this] { PassBy(); };
  queue_.port_taken = [this] { PortTaken(); };
}

std::string JobQueue::Ahead() {
  const uint64_t changes = ChangeCount(printer_);
  const auto now = std::chrono::steady_clock::now();
  if (looked_once_ && changes == changes_ && now - looked_ < kLookAgain) return first_;
  looked_once_ = true;
  changes_ = changes;
  looked_ = now;
  ahead_.clear();
  for (const JobRecord& j : JobsOf(printer_, id_)) {
    if (j.turn != kTurnAwaited || passed_.count(j.id) || passed_by_.count(j.id) || (j.status & JOB_STATUS_DELETING))
      continue;
    // Its writer ended before the job did (killed, say): it leaves the
    // queue. A lock is let go only after its job's record is removed, so a
    // record still there then is one whose writer is gone.
    if (JobWriterGone(j.id)) {
      ReclaimJob(j);
      continue;
    }
    ahead_.push_back(j.id);
  }
  first_ = ahead_.empty() ? std::string() : "job " + std::to_string(ahead_.front());
  return first_;
}

void JobQueue::PassOver() {
  // Only the first: the jobs behind it may only have waited for it.
  if (ahead_.empty()) return;
  const uint32_t id = ahead_.front();
  passed_.insert(id);
  // Unless it took its turn meanwhile.
  ChangeJob(id, [](JobRecord& r) {
    if (r.turn == kTurnAwaited) r.turn = kTurnDone;
  });
  looked_once_ = false;  // the next look sees who goes first now
}

void JobQueue::PassBy() {
  if (ahead_.empty()) return;
  passed_by_.insert(ahead_.front());
  looked_once_ = false;
}

void JobQueue::PortTaken() {
  if (passed_by_.empty()) return;
  passed_by_.clear();
  looked_once_ = false;
}

}  // namespace spl
