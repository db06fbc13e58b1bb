#include "platform/spooler/job_queue.h"

#include <unistd.h>

#include <utility>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/job_record.h"
#include "platform/win/local_socket.h"

namespace spl {

namespace {

std::string WriterName(uint32_t id) { return win::RootAbstractName("job", std::to_string(id)); }

// A writer that died says nothing to the queue: its jobs are looked at
// again this often while nothing else changes.
constexpr auto kLookAgain = std::chrono::milliseconds(200);

}  // namespace

std::unique_ptr<JobWriterName> JobWriterName::Hold(uint32_t id) {
  const int fd = win::BindAbstract(WriterName(id));
  if (fd < 0) return nullptr;
  return std::unique_ptr<JobWriterName>(new JobWriterName(fd));
}

JobWriterName::~JobWriterName() { ::close(fd_); }

bool JobWriterGone(uint32_t id) { return win::AbstractHeld(WriterName(id)) == 0; }

JobQueue::JobQueue(std::u16string printer, uint32_t id) : printer_(std::move(printer)), id_(id) {
  queue_.ahead = [this] { return Ahead(); };
  queue_.pass_over = [this] { PassOver(); };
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
    if (j.turn != kTurnAwaited || passed_.count(j.id) || (j.status & JOB_STATUS_DELETING)) continue;
    // Its writer ended before the job did (killed, say): it leaves the
    // queue. A name is let go only after its job's record is removed, so a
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

}  // namespace spl
