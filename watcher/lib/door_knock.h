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
  kTaken,      // the door was free: this start holds it and goes on as the monitor
  kAnswered,   // the monitor took the request and answered
  kNoAnswer,   // the monitor did not answer within the bound (stopped, or hung)
  kOtherUser,  // the door is held by a process of another user
  kFailed,     // the door cannot be had (no root, no socket)
};

// Takes the model's door, else hands the request to its holder and waits
// for the answer. A holder that ends meanwhile (killed, or ending with its
// request unanswered) lets the door go, and the start tries again to take
// it. The bound counts the time this process waited (win::WaitBound).
// kFailed sets *error to the errno.
KnockResult TakeOrHandOn(uint16_t model, const std::u16string& model_name, const DoorRequest& request,
                         uint32_t bound_ms, std::unique_ptr<MonitorDoor>* door, DoorAnswer* answer, int* error);

// What KillAll learnt of one monitor of the root.
struct EndedMonitor {
  uint16_t model = 0;
  std::u16string name;  // its model's name, as it answered (empty without an answer)
  bool ended = false;   // it let its door go within the bound
};
// Asks the monitor of every model of the root to end, up or still
// starting, and waits until each has let its door go (within the bound,
// counted as TakeOrHandOn counts it).
std::vector<EndedMonitor> EndAllMonitors(uint32_t bound_ms);
