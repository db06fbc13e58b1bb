#pragma once
#include <atomic>
#include <cstdint>

#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"

struct DeviceContext;

// A print job's wait for the status monitor's answer to a prompt event (a
// pen to change, a sheet to turn over). The job's thread waits; the status
// monitor ends the wait through FindState, from its own thread or from a
// window message that the wait dispatches. A job never waits for a monitor
// that is not there: the caller asks only while one listens (see
// MonitorHeard), and the wait gives up when the monitor has asked nothing
// for a while, and in any case after a long bound.
class PRNCORE_API EventWait {
 public:
  // A running monitor asks every 2 s on a local bidirectional port and every
  // 12 s otherwise; its start after the job opened takes a few seconds.
  static constexpr uint32_t kSilenceMs = 60 * 1000;
  // A monitor that keeps asking but never answers.
  static constexpr uint32_t kLimitMs = 30 * 60 * 1000;
  static constexpr uint32_t kPollMs = 100;

  // Waits on event for the context's job, dispatching the thread's window
  // messages and checking for cancellation: the answer 7 (cancel), 8 or 9;
  // 0 when the job was cancelled meanwhile; -905 when no answer came in time.
  int32_t Await(DeviceContext* context, EVENT_TYPE event);

  // The event waited on; false when no wait runs.
  bool Awaited(EVENT_TYPE* event) const;
  // The status monitor asked for the printer's state: it is running.
  void NoteQuery();
  // A status monitor asked within the silence bound.
  bool MonitorHeard() const;
  // The monitor's answer (7, 8 or 9) to the event waited on ends the wait;
  // false when no wait runs.
  bool Answer(uint32_t code);

 private:
  static constexpr int64_t kNone = -1;
  std::atomic<int64_t> awaited_{kNone};
  std::atomic<uint32_t> answer_{0};
  std::atomic<uint64_t> lastQuery_{0};
  std::atomic<bool> heard_{false};
};
