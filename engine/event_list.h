#pragma once
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/common/list.h"
#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"

class VPCapabilities;

// Statuses of the event list beyond the capability object's own.
enum : int32_t {
  kEventNoMemory = -3,
  kEventBadArg = -4,  // no capability object, or an out argument is null
};

// The message's wParam that tells the client the head changed.
constexpr uintptr_t kEventChangedParam = 11;

// The device events of one printer that its user may have to see, queued in
// descending priority (the capability object gives each event's record),
// each type at most once except type 5 (one per finished page). One client
// window, the status monitor's, is told when the head of the list changes:
// the change message is posted once and not again until the client
// acknowledges it. Items are EventInfo records that the list owns.
//
// The printer's job changes the list on its thread (the back end and the
// data path) while the status monitor reads and changes it from its own:
// every operation below holds the list's lock, and a caller that needs
// several of them to hold together (or walks the items) holds Lock() around
// them. The lock is recursive, so such a caller may call the operations.
class PRNCORE_API EventList : public List {
 public:
  explicit EventList(VPCapabilities* capabilities);
  ~EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  // Empties the list and posts the change message whatever the client's
  // state (without a client it goes to the calling thread's queue).
  int32_t Clear();
  // Window 0 unregisters. Clears the posted mark.
  int32_t SetClientWindow(uint32_t window, uint16_t message);
  // The client has seen the last change: the next one is posted again.
  int32_t AckNotification();

  // Queues the event behind every queued event of the same or a higher
  // priority; a type already queued (other than 5) stays as it is (0).
  int32_t AddEvent(EVENT_TYPE type);
  // Takes out the first queued event of that type, if any; always 0.
  int32_t DeleteEvent(EVENT_TYPE type);
  // The head's values, or zeros when the list is empty.
  int32_t PeekTopEvent(EVENT_TYPE* type, uint32_t* value3, uint32_t* error_code);
  // The values of the queued event of *type, or zeros (type too) when it is
  // not queued.
  int32_t FindEvent(EVENT_TYPE* type, uint32_t* value3, uint32_t* error_code);
  // *higher: the capability object ranks new_type above queued_type.
  int32_t ComparePriority(EVENT_TYPE new_type, EVENT_TYPE queued_type, bool* higher);

  // Runs, under the list's lock, just before each change message goes out,
  // with the head it announces (zeros when the list is empty): a client in
  // another process reads the head from where this hook publishes it.
  void SetBeforeNotify(std::function<void(EVENT_TYPE head, uint32_t error)> hook);

  int32_t DisableNotify();
  // Posts the change message at once when the list holds events and the
  // client has not been told of a change yet.
  int32_t EnableNotify();

  // The event lock: held by every operation of the list.
  std::recursive_mutex& Lock() { return lock_; }

 private:
  EventInfo* Find(EVENT_TYPE type) const;
  // Tells the client of a new head, when it may be told.
  void NotifyClient();
  // Posts the change message, the head published first.
  bool PostChange();
  void FreeRecords();

  uint32_t window_ = 0;
  uint16_t message_ = 0;
  bool posted_ = false;
  bool notify_ = true;
  VPCapabilities* capabilities_;
  bool busy_ = false;
  std::function<void(EVENT_TYPE, uint32_t)> beforeNotify_;
  std::recursive_mutex lock_;
};
