#pragma once
// The other side of a model's door (monitor_door.h): a start that takes
// the door or hands its request to the monitor that holds it, and the
// KillAll that asks every monitor of the root to end.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/clock.h"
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
// With `report` given, a request the monitor took (answered 0) keeps its
// connection, handed back in *report for the task's report to come
// (WaitForReport); else *report is -1.
KnockResult TakeOrHandOn(uint16_t model, const std::u16string& model_name, const DoorRequest& request,
                         uint32_t bound_ms, std::unique_ptr<MonitorDoor>* door, DoorAnswer* answer, std::string* why,
                         int* report = nullptr);

enum class ReportWait {
  kReport,     // the report came
  kEnded,      // the connection ended without one: the monitor ended first
  kStillRuns,  // the bound passed: the task still runs
  kAskerGone,  // `watch` hung up (the starter that waits for this start)
};
// Waits for the report of the task on a connection kept by TakeOrHandOn
// until `bound` passes (started as the monitor answered), or until `watch`
// (-1: none) hangs up. Once the bound has passed the task counts as still
// running, also as the watch hangs up; a report that came is taken first.
ReportWait WaitForReport(int fd, win::WaitBound& bound, int watch, DoorReport* report);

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
