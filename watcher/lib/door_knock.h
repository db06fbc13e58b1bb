#pragma once
// The other side of a model's door (monitor_door.h): a start that takes
// the door or hands its request to the monitor that holds it, and the
// KillAll that asks every monitor of the root to end.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "watcher/lib/door_wire.h"
#include "watcher/lib/monitor_door.h"

enum class KnockResult {
  kTaken,      // the lock was free: this start holds it and goes on as the monitor
  kAnswered,   // the monitor took the request and answered
  kNoAnswer,   // the monitor did not answer within the bound (stopped, or hung)
  kOtherUser,  // a process of another user answers at the door
  kFailed,     // the lock or the door cannot be had (no root, a file that cannot serve)
};

// Takes the model's lock and door, else hands the request to the lock's
// holder at its door and waits for the answer. A holder that is not
// listening yet is knocked at again; one that ends meanwhile (killed, or
// ending with its request unanswered) lets the lock go, and the start
// tries again to take it. The bound counts the time this process waited
// (win::WaitBound). kFailed sets *why ("<file>: <reason>").
KnockResult TakeOrHandOn(uint16_t model, const std::u16string& model_name, const DoorRequest& request,
                         uint32_t bound_ms, std::unique_ptr<MonitorDoor>* door, DoorAnswer* answer, std::string* why);

// What KillAll learnt of one monitor of the root.
struct EndedMonitor {
  uint16_t model = 0;
  std::u16string name;  // its model's name, as it answered (empty without an answer)
  bool ended = false;   // it let its lock go within the bound
};
// Asks the monitor of every model of the root to end, up or still
// starting (one that holds its lock and does not listen yet is asked once
// it does), and waits until each model's lock is free (within the bound,
// counted as TakeOrHandOn counts it).
std::vector<EndedMonitor> EndAllMonitors(uint32_t bound_ms);
