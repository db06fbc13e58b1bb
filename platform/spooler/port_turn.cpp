#include "platform/spooler/port_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/spooler_log.h"
#include "platform/win/clock.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace spl {

namespace {

// Between two tries for a port that another job holds.
constexpr auto kTryStep = std::chrono::milliseconds(10);

// The turns that jobs of this process hold, by job. Never destroyed:
// turns may be let go during static destruction.
struct Held {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::weak_ptr<PortTurn>> turns;
};

Held& HeldTurns() {
  static Held* held = new Held;
  return *held;
}

// Every spelling of a port ("LPT1:", "lpt1") is one queue.
std::u16string QueueName(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return win::Fold(port);
}

// What the lock's file says of its holder ("job 7"); empty when unread.
std::string Holder(int fd) {
  char text[64];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::shared_ptr<PortTurn> PortTurn::Wait(std::u16string_view port, uint32_t job_id,
                                         const std::function<uint32_t()>& cancelled, uint32_t* error) {
  *error = ERROR_WRITE_FAULT;
  const std::filesystem::path lock = win::NamedObjectPath("port-turn", QueueName(port));
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // The bound runs for one holder at a time: a queue moves on at each job.
  std::string holder = Holder(fd);
  win::Deadline deadline(kPortTurnWaitMs);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      return nullptr;
    }
    if (const uint32_t e = cancelled ? cancelled() : 0) {
      ::close(fd);
      *error = e;
      return nullptr;
    }
    if (std::string now = Holder(fd); now != holder) {
      holder = std::move(now);
      deadline = win::Deadline(kPortTurnWaitMs);
    }
    if (deadline.Passed()) {
      ::close(fd);
      LogJobEvent(job_id, "the port " + win::ToUtf8(port) + " stayed with " + (holder.empty() ? "another job" : holder) +
                              " for " + std::to_string(kPortTurnWaitMs / 60000) +
                              " minutes: the job gave up waiting for it");
      *error = ERROR_BUSY;
      return nullptr;
    }
    std::this_thread::sleep_for(kTryStep);
  }
  // Who holds the port, for the jobs behind: a new holder starts their
  // wait afresh. A note that cannot be written leaves the turn held.
  const std::string text = "job " + std::to_string(job_id) + " of process " +
                           std::to_string(win::CurrentProcessId());
  const bool noted =
      ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  static_cast<void>(noted);
  std::shared_ptr<PortTurn> turn(new PortTurn(fd, job_id));
  Held& held = HeldTurns();
  std::lock_guard<std::mutex> hold(held.mutex);
  held.turns[job_id] = turn;
  *error = ERROR_SUCCESS;
  return turn;
}

std::shared_ptr<PortTurn> PortTurn::HeldBy(uint32_t job_id) {
  Held& held = HeldTurns();
  std::lock_guard<std::mutex> hold(held.mutex);
  auto it = held.turns.find(job_id);
  return it == held.turns.end() ? nullptr : it->second.lock();
}

PortTurn::~PortTurn() {
  {
    Held& held = HeldTurns();
    std::lock_guard<std::mutex> hold(held.mutex);
    auto it = held.turns.find(job_id_);
    if (it != held.turns.end() && it->second.expired()) held.turns.erase(it);
  }
  ::close(fd_);  // closing lets the turn go
}

}  // namespace spl
