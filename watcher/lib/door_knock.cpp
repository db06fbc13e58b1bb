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
#include "watcher/lib/monitor_state.h"

namespace {

// Between two tries for a door whose holder is between binding and
// listening, or has just ended.
constexpr auto kTryStep = std::chrono::milliseconds(10);
// A look at a connection while waiting for the holder's word.
constexpr int kLookMs = 100;

}  // namespace

KnockResult TakeOrHandOn(uint16_t model, const std::u16string& model_name, const DoorRequest& request,
                         uint32_t bound_ms, std::unique_ptr<MonitorDoor>* door, DoorAnswer* answer, int* error) {
  *error = 0;
  const std::string name = DoorName(model);
  if (name.empty()) {
    *error = ENOENT;
    return KnockResult::kFailed;
  }
  const auto bytes = EncodeDoorRequest(request);
  win::WaitBound bound(bound_ms);
  for (;;) {
    *door = MonitorDoor::Take(model, model_name, error);
    if (*door) return KnockResult::kTaken;
    if (*error != EADDRINUSE) return KnockResult::kFailed;
    *error = 0;
    int fd = -1;
    if (win::ConnectAbstract(name, &fd) == win::AbstractReach::Connected) {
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
      ::close(fd);
      if (answered) return KnockResult::kAnswered;
    }
    if (bound.Passed()) return KnockResult::kNoAnswer;
    std::this_thread::sleep_for(kTryStep);
  }
}

std::vector<EndedMonitor> EndAllMonitors(uint32_t bound_ms) {
  struct Asked {
    EndedMonitor monitor;
    int fd = -1;
    bool foreign = false;  // held by another user's socket: not asked
    std::vector<uint8_t> got;
  };
  std::vector<Asked> asked;
  DoorRequest end;
  end.kind = DoorRequest::kEnd;
  const auto bytes = EncodeDoorRequest(end);
  // Asks a holder connected to: false for one of another user (not this
  // user's monitor: nothing to end). A request it took no part of is asked
  // again on a new connection.
  const auto tell = [&bytes](Asked& a) {
    if (!win::PeerIsSameUser(a.fd)) {
      ::close(a.fd);
      a.fd = -1;
      a.foreign = a.monitor.ended = true;
      return false;
    }
    if (!win::SendAll(a.fd, bytes.data(), bytes.size())) {
      ::close(a.fd);
      a.fd = -1;
    }
    return true;
  };
  // Every model index a monitor can hold a door for.
  for (uint16_t model = 0; model < kUnknownModel; ++model) {
    Asked a;
    a.monitor.model = model;
    const auto reach = win::ConnectAbstract(DoorName(model), &a.fd);
    // No listener, and the name not held either: no monitor of the model.
    // A start between taking its name and listening on it is asked below.
    if (reach == win::AbstractReach::Absent && win::AbstractHeld(DoorName(model)) != 1) continue;
    // A holder whose backlog is full (stopped) is asked again below.
    if (reach == win::AbstractReach::Connected && !tell(a)) continue;
    asked.push_back(std::move(a));
  }
  win::WaitBound bound(bound_ms);
  for (;;) {
    std::vector<pollfd> fds;
    for (Asked& a : asked) {
      if (a.monitor.ended) continue;
      if (a.fd < 0) {
        // A holder that took no connection is asked again; gone, it ended.
        const auto reach = win::ConnectAbstract(DoorName(a.monitor.model), &a.fd);
        if (reach == win::AbstractReach::Absent && win::AbstractHeld(DoorName(a.monitor.model)) != 1)
          a.monitor.ended = true;
        if (reach == win::AbstractReach::Connected) tell(a);
        continue;
      }
      fds.push_back({a.fd, POLLIN, 0});
    }
    const bool waiting = std::any_of(asked.begin(), asked.end(), [](const Asked& a) { return !a.monitor.ended; });
    if (!waiting || bound.Passed()) break;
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
      // The end of the stream: the holder let its door go and ended.
      ::close(a.fd);
      a.fd = -1;
      a.monitor.ended = true;
    }
  }
  std::vector<EndedMonitor> out;
  for (Asked& a : asked) {
    if (a.fd >= 0) ::close(a.fd);
    if (!a.foreign) out.push_back(a.monitor);
  }
  return out;
}
