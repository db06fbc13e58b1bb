#include "watcher/lib/door_knock.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/local_socket.h"
#include "platform/win/root_lock.h"
#include "watcher/lib/monitor_state.h"

namespace {

// Between two tries for a lock whose holder is between taking it and
// listening at its door, or has just ended.
constexpr auto kTryStep = std::chrono::milliseconds(10);
// A look at a connection while waiting for the holder's word.
constexpr int kLookMs = 100;

}  // namespace

KnockResult TakeOrHandOn(uint16_t model, const std::u16string& model_name, const DoorRequest& request,
                         uint32_t bound_ms, std::unique_ptr<MonitorDoor>* door, DoorAnswer* answer, std::string* why,
                         int* report) {
  if (report) *report = -1;
  const auto bytes = EncodeDoorRequest(request);
  const std::filesystem::path path = DoorPath(model);
  win::WaitBound bound(bound_ms);
  for (;;) {
    win::LockResult taken = win::LockResult::kFailed;
    *door = MonitorDoor::Take(model, model_name, &taken, why);
    if (*door) return KnockResult::kTaken;
    if (taken == win::LockResult::kFailed) return KnockResult::kFailed;
    // Not waited on: a holder not listening yet, or stopped with its
    // backlog full, is knocked at again.
    const int fd = win::ConnectLocal(path, 0);
    if (fd >= 0) {
      if (!win::PeerIsSameUser(fd)) {
        ::close(fd);
        return KnockResult::kOtherUser;
      }
      // Taken by the kernel even from a holder that is stopped: the wait
      // for its answer is what the bound limits.
      bool answered = false, gone = !win::SendAll(fd, bytes.data(), bytes.size());
      while (!gone && !answered) {
        if (!win::Readable(fd, std::min(kLookMs, std::max(bound.LeftMs(), 1)))) {
          if (bound.Passed()) {
            ::close(fd);
            return KnockResult::kNoAnswer;
          }
          continue;
        }
        uint8_t got[kDoorAnswerSize];
        // Readable at the end of the stream too: the holder ended, or let
        // the request go as it was ending.
        if (win::ReadAll(fd, got, sizeof got, win::Deadline::RealTime(win::kSocketStallMs)) &&
            DecodeDoorAnswer(got, answer))
          answered = true;
        else
          gone = true;
      }
      if (answered && report && answer->value == 0) {
        *report = fd;
        return KnockResult::kAnswered;
      }
      ::close(fd);
      if (answered) return KnockResult::kAnswered;
    }
    if (bound.Passed()) return KnockResult::kNoAnswer;
    std::this_thread::sleep_for(kTryStep);
  }
}

ReportWait WaitForReport(int fd, win::WaitBound& bound, int watch, DoorReport* report) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {watch, POLLRDHUP, 0}};
    const int r = ::poll(fds, watch >= 0 ? 2 : 1, std::min(kLookMs, std::max(bound.LeftMs(), 1)));
    if (r > 0 && fds[0].revents) {
      uint8_t got[kDoorReportSize];
      // Sent whole once the task is over: the end of the stream before it
      // is the monitor's end.
      if (win::ReadAll(fd, got, sizeof got, win::Deadline::RealTime(win::kSocketStallMs)) &&
          DecodeDoorReport(got, report))
        return ReportWait::kReport;
      return ReportWait::kEnded;
    }
    if (bound.Passed()) return ReportWait::kStillRuns;
    if (r > 0 && watch >= 0 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) return ReportWait::kAskerGone;
  }
}

std::vector<EndedMonitor> EndAllMonitors(uint32_t bound_ms) {
  struct Asked {
    EndedMonitor monitor;
    int fd = -1;
    std::vector<uint8_t> got;
  };
  std::vector<Asked> asked;
  DoorRequest end;
  end.kind = DoorRequest::kEnd;
  const auto bytes = EncodeDoorRequest(end);
  const auto held = [](const Asked& a) {
    return win::RootLock::Held(kMonitorLockKind, MonitorLockName(a.monitor.model)) == 1;
  };
  // Every model index a monitor can hold a lock for; a holder up or still
  // starting alike.
  for (uint16_t model = 0; model < kUnknownModel; ++model) {
    Asked a;
    a.monitor.model = model;
    if (held(a)) asked.push_back(std::move(a));
  }
  win::WaitBound bound(bound_ms);
  for (;;) {
    // A monitor has ended once its lock is free: a connection that ended
    // says only that its holder is ending (or that it took no request).
    for (Asked& a : asked)
      if (!a.monitor.ended && a.fd < 0 && !held(a)) a.monitor.ended = true;
    const bool waiting = std::any_of(asked.begin(), asked.end(), [](const Asked& a) { return !a.monitor.ended; });
    if (!waiting || bound.Passed()) break;
    // A holder not asked yet (not listening, stopped with its backlog
    // full, or a start that took the lock after the one asked let it go)
    // is asked now.
    std::vector<pollfd> fds;
    for (Asked& a : asked) {
      if (a.monitor.ended) continue;
      if (a.fd < 0) {
        a.fd = win::ConnectLocal(DoorPath(a.monitor.model), 0);
        if (a.fd < 0) continue;
        // Only a process of this user is asked, as only one hears it.
        if (!win::PeerIsSameUser(a.fd) || !win::SendAll(a.fd, bytes.data(), bytes.size())) {
          ::close(a.fd);
          a.fd = -1;
          continue;
        }
        a.got.clear();
      }
      fds.push_back({a.fd, POLLIN, 0});
    }
    if (fds.empty()) {
      std::this_thread::sleep_for(kTryStep);
      continue;
    }
    if (::poll(fds.data(), fds.size(), std::min(kLookMs, std::max(bound.LeftMs(), 1))) <= 0) continue;
    for (Asked& a : asked) {
      const auto it = std::find_if(fds.begin(), fds.end(), [&a](const pollfd& p) { return p.fd == a.fd; });
      if (a.fd < 0 || it == fds.end() || !it->revents) continue;
      uint8_t chunk[kDoorAnswerSize];
      const ssize_t n = ::recv(a.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        a.got.insert(a.got.end(), chunk, chunk + n);
        DoorAnswer answer;
        if (a.got.size() >= kDoorAnswerSize && DecodeDoorAnswer(a.got.data(), &answer)) a.monitor.name = answer.model;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // The end of the stream: the holder let its lock go, or is about to
      // (looked at above).
      ::close(a.fd);
      a.fd = -1;
    }
  }
  std::vector<EndedMonitor> out;
  for (Asked& a : asked) {
    if (a.fd >= 0) ::close(a.fd);
    out.push_back(a.monitor);
  }
  return out;
}
