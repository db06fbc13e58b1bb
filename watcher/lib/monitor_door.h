#pragma once
// The door of a model's status monitor: what makes one process the model's
// monitor, and how every other start reaches it.
//
// The model's monitor is the process that holds the root's lock of the
// model (win::RootLock: a record lock on run/watcher/<model index>): the
// kernel lets it go when its holder ends, however it ends, so a monitor
// that was killed is replaced at once, and the root is private, so no
// other account can hold or block it. Once it holds the lock, and only
// then, the holder listens at its door, a socket beside the lock file
// (run/watcher/<model index>.door, this user's only). A start takes the
// lock as its first step once it knows its model; a start that finds it
// held knocks at the door (door_knock.h) and hands its request to the
// holder over the connection. The door also hears only this user's
// processes (SO_PEERCRED), a second wall behind the root's.
//
// The holder's door runs a thread of its own from the moment the lock is
// taken: it takes a KillAll at once (the monitor then ends, also one not up
// yet), keeps the requests of other starts until the monitor is open, and
// then has them served one after another, answering each starter. It also
// keeps the lock and the door: a lock file or door removed (a cleaner of
// old files) is made again within RootLock::kKeepStepMs, and the lock's
// other anchor keeps every other start out meanwhile. Sockets
// and the lock are close-on-exec: the programs a monitor starts never hold
// them.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/root_lock.h"
#include "watcher/lib/door_wire.h"

// The root's lock of a model's monitor: its kind and name (the model index).
inline constexpr char kMonitorLockKind[] = "watcher";
std::string MonitorLockName(uint16_t model);
// Where the holder of the model's lock listens.
std::filesystem::path DoorPath(uint16_t model);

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
    // After a served request's answer: true when the monitor keeps the
    // connection (it sends the request's report on it later, and closes
    // it); false closes it now. fd is -1 when the answer did not go out.
    std::function<bool(int fd, const DoorRequest&, uint32_t answer)> served;
    // A start running as SYSTEM asks to take over: true when this monitor
    // gave its slot up for it (it then ends); false serves the request.
    std::function<bool(const DoorRequest&)> giveUp;
    // Ends the monitor (KillAll, or a take-over).
    std::function<void(const Stopping&)> end;
  };

  // Takes the model's lock and listens at its door: null with *result
  // kHeld when another process holds the lock, kFailed with *why ("<file>:
  // <reason>") when the lock or the door cannot be had.
  static std::unique_ptr<MonitorDoor> Take(uint16_t model, std::u16string model_name, win::LockResult* result,
                                           std::string* why);
  // Stops the thread, closes the door, then lets the lock go, and last
  // closes the KillAlls' connections: a KillAll that sees its connection
  // end finds the lock free.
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
  MonitorDoor(std::unique_ptr<win::RootLock> lock, int listener, std::filesystem::path path,
              std::u16string model_name);
  void Run();
  // Keeps the lock (RootLock::Keep) and the door: a door removed or
  // replaced is listened at again. At most once in RootLock::kKeepStepMs.
  void Keep();
  // Notes which file the door is, and asks whether the path still names it.
  void NoteDoor();
  bool IsDoor() const;
  void Accept();
  void Handle(int fd, const DoorRequest& request);
  // Takes no more requests; those waiting get no answer and try again.
  void StartClosing();
  Stopping StoppingCheck() {
    return [this] { return stop_.load(); };
  }

  std::unique_ptr<win::RootLock> lock_;
  int listener_;  // the door's thread's once it runs
  const std::filesystem::path path_;
  std::pair<dev_t, ino_t> door_{0, 0};  // the file at path_ that is the door
  std::chrono::steady_clock::time_point nextKeep_{};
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
