#pragma once
// The door of a model's status monitor: what makes one process the model's
// monitor, and how every other start reaches it.
//
// The door is a listening socket bound to an abstract name made of the
// runtime root's id and the model index (DoorName). Binding it is the lock:
// the kernel gives a name to one socket only and frees it when the process
// that holds it ends, however it ends, so a monitor that was killed is
// replaced at once and no file outlives it. A start takes the door as its
// first step once it knows its model; a start that finds it held knocks
// (door_knock.h) and hands its request to the holder over the connection.
//
// The holder's door runs a thread of its own from the moment the lock is
// taken: it takes a KillAll at once (the monitor then ends, also one not up
// yet), keeps the requests of other starts until the monitor is open, and
// then has them served one after another, answering each starter. Sockets
// are close-on-exec: the programs a monitor starts never hold its door.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "watcher/lib/door_wire.h"

// The abstract socket name of the model's door on this runtime root; empty
// without a root.
std::string DoorName(uint16_t model);

class MonitorDoor {
 public:
  // Whether the door's owner is ending: a step that waits looks at it.
  using Stopping = std::function<bool()>;
  // What the monitor does with what comes in, called on the door's thread
  // once it is open:
  struct Steps {
    // A start's request: the answer for its starter, or nothing when the
    // monitor is ending (the starter then tries again).
    std::function<std::optional<uint32_t>(const DoorRequest&, const Stopping&)> serve;
    // A start running as SYSTEM asks to take over: true when this monitor
    // gave its slot up for it (it then ends); false serves the request.
    std::function<bool(const DoorRequest&)> giveUp;
    // Ends the monitor (KillAll, or a take-over).
    std::function<void(const Stopping&)> end;
  };

  // Takes the model's door: null with *error EADDRINUSE when another
  // socket holds it, another errno when it cannot be had.
  static std::unique_ptr<MonitorDoor> Take(uint16_t model, std::u16string model_name, int* error);
  // Stops the thread, then lets the lock go, and last closes the KillAlls'
  // connections: a KillAll returns once the lock is free.
  ~MonitorDoor();
  MonitorDoor(const MonitorDoor&) = delete;
  MonitorDoor& operator=(const MonitorDoor&) = delete;

  // A KillAll has asked this monitor to end.
  bool EndAsked();
  // The monitor is up and has handled its own request: the requests that
  // wait are served from now on. False when a KillAll came first (the
  // monitor is to end).
  bool Open(Steps steps);
  // No request is taken or served from now on; the lock stays held until
  // the door is destroyed.
  void Stop();

 private:
  MonitorDoor(int listener, std::u16string model_name);
  void Run();
  void Accept();
  void Handle(int fd, const DoorRequest& request);
  // Takes no more requests; those waiting get no answer and try again.
  void StartClosing();
  Stopping StoppingCheck() {
    return [this] { return stop_.load(); };
  }

  const int listener_;
  int wake_ = -1;
  const std::u16string model_;
  const std::string rootMark_;
  std::mutex mutex_;
  bool open_ = false, endAsked_ = false, closing_ = false;
  std::atomic<bool> stop_{false};
  Steps steps_;
  std::deque<std::pair<int, DoorRequest>> waiting_;
  std::vector<int> enders_;  // the KillAlls' connections, closed last
  std::thread thread_;
};
