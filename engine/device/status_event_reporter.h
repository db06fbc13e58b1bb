#pragma once
#include <cstdint>
#include <mutex>

#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"

class EventList;
class SCPDevice;

// Mask of the status bits that become events, and of those the trap
// registration (type 64) asks the protocol to watch.
constexpr uint32_t kReporterMask1 = 0xFFFF9FFF;
constexpr uint32_t kReporterMask2 = 0xA40000E0;

// Turns the SCP protocol's two internal status words into device events:
// an event is added when its bit comes up and deleted when it goes away;
// the page-done bit adds one more event 5 with every report.
class PRNCORE_API StatusEventReporter {
 public:
  // Installs EventReportCallback on the device (null: none) with this
  // object as its context; status 0.
  StatusEventReporter(EventList* events, SCPDevice* device, uint32_t mask1, uint32_t mask2, int32_t* status,
                      std::recursive_mutex* event_lock = nullptr);
  virtual ~StatusEventReporter();
  StatusEventReporter(const StatusEventReporter&) = delete;
  StatusEventReporter& operator=(const StatusEventReporter&) = delete;

  // Asks the protocol to watch, or stop watching, the status bits of an
  // event type (within the reporter's masks).
  virtual void WatchEvent(EVENT_TYPE type);
  virtual void UnwatchEvent(EVENT_TYPE type);
  virtual void StatusChanged(uint32_t word1, uint32_t word2);

  // The status bits of an event type.
  static void BitsOf(EVENT_TYPE type, uint32_t* word1, uint32_t* word2);

 private:
  EventList* events_;
  SCPDevice* device_;
  uint32_t mask1_;
  uint32_t mask2_;
  uint32_t raisedLow_ = 0;   // event types 0-31 raised by status bits
  uint32_t raisedHigh_ = 0;  // event types 32-63
  std::recursive_mutex* eventLock_;
};

// The protocol's status callback: context is the reporter.
extern "C" PRNCORE_API void EventReportCallback(void* context, uint32_t word1, uint32_t word2);
