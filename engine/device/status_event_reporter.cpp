/*
 * Turns a device's two status words into additions to and deletions from an event list. Tables map
 * each masked status bit to an event type, and the set of types found is compared with the set
 * kept from the previous report. The same masks limit which bits the device is asked to watch. The
 * device holds a raw pointer to the reporter from construction to destruction.
 */
#include "engine/device/status_event_reporter.h"

#include "engine/device/scp_device.h"
#include "engine/event_list.h"

namespace {

constexpr EVENT_TYPE kPageDone = 5;

// The event type of each bit of word 1 and word 2 (0: none).
constexpr EVENT_TYPE kWord1Events[32] = {
    13, 14, 14, 14, 40, 41, 0, 0,     // bits 0-7
    38, 39, 0, 0, 21, 0, 0, 3,        // bits 8-15
    9, 0, 0, 30, 31, 0, 31, 31,       // bits 16-23
    31, 31, 31, 31, 18, 42, 2, 1,     // bits 24-31
};
constexpr EVENT_TYPE kWord2Events[32] = {
    0, 0, 0, 0, 0, 57, 56, 55,  // bits 0-7
    0, 0, 0, 0, 0, 0, 0, 0,     // bits 8-15
    0, 0, 0, 0, 0, 0, 0, 0,     // bits 16-23
    0, 0, 10, 0, 0, 30, 4, 5,   // bits 24-31
};

// Bits may share a type, so the result is a set: 0xE in word 1 is three bits of type 14 and gives
// just low = 0x4000. Type 40 becomes bit 8 of high.
void Collect(uint32_t word, const EVENT_TYPE (&events)[32], uint32_t* low, uint32_t* high) {
  for (int bit = 31; bit >= 0; --bit) {
    if (!(word & (1u << bit)) || events[bit] == 0) continue;
    const EVENT_TYPE type = events[bit];
    if (type < 32)
      *low |= 1u << type;
    else
      *high |= 1u << (type - 32);
  }
}

}  // namespace

StatusEventReporter::StatusEventReporter(EventList* events, SCPDevice* device, uint32_t mask1, uint32_t mask2,
                                         int32_t* status, std::recursive_mutex* event_lock)
    : events_(events), device_(device), mask1_(mask1), mask2_(mask2), eventLock_(event_lock) {
  // Comes after the members are initialised, because the device can report through this pointer
  // once it has it.
  if (device_) device_->SetStatusCallback(EventReportCallback, this);
  if (status) *status = 0;
}

StatusEventReporter::~StatusEventReporter() {
  // Keeps the device from calling a destroyed object; the device must therefore outlive the
  // reporter.
  if (device_) device_->SetStatusCallback(nullptr, nullptr);
}

// A type without a case gives two zero words, so no bits are requested for it.
void StatusEventReporter::BitsOf(EVENT_TYPE type, uint32_t* word1, uint32_t* word2) {
  uint32_t a = 0, b = 0;
  switch (type) {
    case 1: a = 0x80000000; break;
    case 2: a = 0x60000000; break;
    case 3: a = 0x8000; break;
    case 4: b = 0x40000000; break;
    case 5: b = 0x80000000; break;
    case 9: a = 0x10000; break;
    case 13: a = 0x1; break;
    case 14: a = 0xE; break;
    case 18: a = 0x10000000; break;
    case 21:
    case 22: a = 0x1000; break;
    case 30: a = 0x0FF80000, b = 0x20000000; break;
    case 38: a = 0x100; break;
    case 39: a = 0xE00; break;
    case 40: a = 0x10; break;
    case 41: a = 0xE0; break;
    case 55: b = 0x80; break;
    case 56: b = 0x40; break;
    case 57: b = 0x20; break;
    case 64: a = 0xFFFF9FFF, b = 0xB80000E0; break;
    default: break;
  }
  *word1 = a;
  *word2 = b;
}

void StatusEventReporter::WatchEvent(EVENT_TYPE type) {
  uint32_t a = 0, b = 0;
  BitsOf(type, &a, &b);
  if (device_) device_->WatchStatusBits(a & mask1_, b & mask2_);
}

void StatusEventReporter::UnwatchEvent(EVENT_TYPE type) {
  uint32_t a = 0, b = 0;
  BitsOf(type, &a, &b);
  if (device_) device_->UnwatchStatusBits(a & mask1_, b & mask2_);
}

// Each report is taken as the full state: a bit missing from it counts as gone. Word 1 going from
// 0x2 to 0x4 still means type 14, so nothing is added or deleted.
void StatusEventReporter::StatusChanged(uint32_t word1, uint32_t word2) {
  uint32_t low = 0, high = 0;
  Collect(word1 & mask1_, kWord1Events, &low, &high);
  Collect(word2 & mask2_, kWord2Events, &low, &high);
  std::unique_lock<std::recursive_mutex> lock;
  if (eventLock_) lock = std::unique_lock<std::recursive_mutex>(*eventLock_);
  for (EVENT_TYPE i = 0; i < 32; ++i) {
    const uint32_t bit = 1u << i;
    if ((low & bit) && !(raisedLow_ & bit)) {
      if (events_) events_->AddEvent(i);
      // Every report of a finished page counts again.
      if (i == kPageDone) low &= ~bit;
    } else if (!(low & bit) && (raisedLow_ & bit)) {
      if (events_) events_->DeleteEvent(i);
    }
    if ((high & bit) && !(raisedHigh_ & bit)) {
      if (events_) events_->AddEvent(i + 32);
    } else if (!(high & bit) && (raisedHigh_ & bit)) {
      if (events_) events_->DeleteEvent(i + 32);
    }
  }
  // Type 5 was cleared from low above, so it is never remembered as raised: the next report adds
  // it again and the delete branch never runs for it.
  raisedLow_ = low;
  raisedHigh_ = high;
}

void EventReportCallback(void* context, uint32_t word1, uint32_t word2) {
  if (context) static_cast<StatusEventReporter*>(context)->StatusChanged(word1, word2);
}
