#include "watcher/lib/monitor_door.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/win/clock.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/root_mark.h"
#include "platform/win/text.h"

namespace {

// Whether the peer has closed its side: a start that gave up waiting (its
// monitor was stopped) has been told that its request went nowhere, and it
// is not served later.
bool PeerGone(int fd) {
  pollfd pf{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&pf, 1, 0) > 0 && (pf.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

std::string MonitorLockName(uint16_t model) { return std::to_string(model); }

std::filesystem::path DoorPath(uint16_t model) {
  return win::NamedObjectPath(kMonitorLockKind, win::FromUtf8(MonitorLockName(model) + ".door"));
}

std::unique_ptr<MonitorDoor> MonitorDoor::Take(uint16_t model, std::u16string model_name, win::LockResult* result,
                                               std::string* why) {
  std::unique_ptr<win::RootLock> lock;
  *result = win::RootLock::Take(kMonitorLockKind, MonitorLockName(model), &lock, why);
  if (*result != win::LockResult::kTaken) return nullptr;
  // Only the lock's holder makes the door, so whatever is at its path is a
  // door of an earlier holder, which ended: it is replaced.
  const std::filesystem::path path = DoorPath(model);
  const int fd = win::ListenLocal(path);
  if (fd < 0) {
    struct stat st {};
    *result = win::LockResult::kFailed;
    if (why)
      *why = path.string() + (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                                  ? ": is a folder"
                                  : ": no listening socket can be made there");
    return nullptr;
  }
  return std::unique_ptr<MonitorDoor>(new MonitorDoor(std::move(lock), fd, path, std::move(model_name)));
}

MonitorDoor::MonitorDoor(std::unique_ptr<win::RootLock> lock, int listener, std::filesystem::path path,
                         std::u16string model_name)
    : lock_(std::move(lock)),
      listener_(listener),
      path_(std::move(path)),
      model_(std::move(model_name)),
      rootMark_(win::RuntimeRootMark()) {
  NoteDoor();
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

MonitorDoor::~MonitorDoor() {
  Stop();
  ::close(listener_);
  // The door goes while the lock is held, so it is never a later holder's;
  // the door of a root made again since is another monitor's.
  if (win::RuntimeRootHolds(rootMark_) && IsDoor()) ::unlink(path_.c_str());
  lock_.reset();
  for (int fd : enders_) ::close(fd);
  if (wake_ >= 0) ::close(wake_);
}

void MonitorDoor::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  const uint64_t one = 1;
  if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
    // The thread also looks at the flag between its polls.
  }
  thread_.join();
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto& w : waiting_) ::close(w.first);
  waiting_.clear();
}

bool MonitorDoor::EndAsked() {
  std::lock_guard<std::mutex> hold(mutex_);
  return endAsked_;
}

bool MonitorDoor::Open(Steps steps) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (endAsked_) return false;
    steps_ = std::move(steps);
    open_ = true;
  }
  const uint64_t one = 1;
  if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
    // Served at the thread's next look.
  }
  return true;
}

void MonitorDoor::StartClosing() {
  std::lock_guard<std::mutex> hold(mutex_);
  closing_ = true;
  for (auto& w : waiting_) ::close(w.first);
  waiting_.clear();
}

void MonitorDoor::Run() {
  while (!stop_) {
    std::optional<std::pair<int, DoorRequest>> next;
    bool accepting = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (open_ && !closing_ && !waiting_.empty()) {
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
      accepting = !closing_;
    }
    if (next) {
      Handle(next->first, next->second);
      continue;
    }
    if (accepting) Keep();
    // Once closing, later starts wait in the backlog until the lock is let
    // go, and then take it.
    pollfd fds[2] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
    // A bounded look, so that a missed wake costs a moment only, and the
    // lock and the door are kept every kKeepStepMs.
    const int r = ::poll(fds, accepting ? 2 : 1, static_cast<int>(win::RootLock::kKeepStepMs));
    if (r < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (r <= 0) continue;
    if (fds[0].revents & POLLIN) {
      uint64_t n = 0;
      if (::read(wake_, &n, sizeof n) < 0) {
        // Nothing to drain.
      }
    }
    if (accepting && (fds[1].revents & POLLIN)) Accept();
  }
}

void MonitorDoor::NoteDoor() {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) door_ = {st.st_dev, st.st_ino};
}

bool MonitorDoor::IsDoor() const {
  struct stat st {};
  return ::lstat(path_.c_str(), &st) == 0 && st.st_dev == door_.first && st.st_ino == door_.second;
}

void MonitorDoor::Keep() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextKeep_) return;
  nextKeep_ = now + std::chrono::milliseconds(win::RootLock::kKeepStepMs);
  lock_->Keep();
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == door_.first && st.st_ino == door_.second) {
    // Touched when old, as the lock's files are: a cleaner of old files
    // would take it.
    const time_t old = std::time(nullptr) - 60 * 60;
    if (st.st_mtime < old || st.st_atime < old) ::utimensat(AT_FDCWD, path_.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return;
  }
  // The door was removed or replaced: the holder listens there again, so
  // that later starts and KillAll reach it. Whoever knocked at the old one
  // before is heard first.
  const int fd = win::ListenLocal(path_);
  if (fd < 0) return;
  for (pollfd pf{listener_, POLLIN, 0}; ::poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN); pf.revents = 0) Accept();
  ::close(listener_);
  listener_ = fd;
  NoteDoor();
}

void MonitorDoor::Accept() {
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  uint8_t bytes[kDoorRequestSize];
  DoorRequest request;
  // Only a process of this user is heard, and only a whole request.
  if (!win::PeerIsSameUser(fd) ||
      !win::ReadAll(fd, bytes, sizeof bytes, win::Deadline::RealTime(win::kSocketStallMs)) ||
      !DecodeDoorRequest(bytes, &request)) {
    ::close(fd);
    return;
  }
  // A monitor whose root has gone ends at its next tick: it serves nothing
  // more, and the starts of a root made again wait for the lock.
  if (!win::RuntimeRootHolds(rootMark_)) {
    ::close(fd);
    StartClosing();
    return;
  }
  if (request.kind == DoorRequest::kEnd) {
    const auto answer = EncodeDoorAnswer({0, model_});
    win::SendAll(fd, answer.data(), answer.size());
    bool end_now = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      endAsked_ = true;
      enders_.push_back(fd);
      end_now = open_ && !closing_;
    }
    if (end_now) {
      StartClosing();
      steps_.end(StoppingCheck());
    }
    return;
  }
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!open_) {
      waiting_.emplace_back(fd, std::move(request));
      return;
    }
  }
  Handle(fd, request);
}

void MonitorDoor::Handle(int fd, const DoorRequest& request) {
  if (PeerGone(fd)) {
    ::close(fd);
    return;
  }
  if (request.kind == DoorRequest::kTakeOver && steps_.giveUp && steps_.giveUp(request)) {
    ::close(fd);  // the starter takes the lock once this monitor has ended
    StartClosing();
    steps_.end(StoppingCheck());
    return;
  }
  const std::optional<uint32_t> value = steps_.serve(request, StoppingCheck());
  if (!value) {
    ::close(fd);
    StartClosing();
    return;
  }
  const auto answer = EncodeDoorAnswer({*value, model_});
  // A starter that is gone (the answer did not go out) hears no report.
  const bool sent = win::SendAll(fd, answer.data(), answer.size());
  if (steps_.served && steps_.served(sent ? fd : -1, request, *value) && sent) return;
  ::close(fd);
}
