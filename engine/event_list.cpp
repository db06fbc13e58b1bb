/*
 * Keeps a printer's events sorted by priority and tells one client window when the front of the
 * queue changes. AddEvent and DeleteEvent change the list and call NotifyClient only if the head
 * was touched; NotifyClient decides whether the client may be told, and PostChange runs the hook
 * and posts the message. The posted_ mark holds back further messages until AckNotification or
 * SetClientWindow clears it. The private helpers take no lock themselves.
 */
#include "engine/event_list.h"

#include <new>

#include "monitor/vp_cap.h"
#include "platform/win/window_post.h"

namespace {

// Marks an add or remove under way for as long as it runs, whichever way it
// returns, so that Clear and the destructor never skip their work after an
// early answer.
class BusyMark {
 public:
  explicit BusyMark(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyMark() { busy_ = false; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  bool& busy_;
};

using Guard = std::lock_guard<std::recursive_mutex>;

// Type 5 (a page finished) is queued once per page.
constexpr EVENT_TYPE kPageDone = 5;

}  // namespace

EventList::EventList(VPCapabilities* capabilities) : capabilities_(capabilities) {}

EventList::~EventList() {
  if (!busy_) FreeRecords();
}

void EventList::FreeRecords() {
  while (!Empty()) delete static_cast<EventInfo*>(GetHead());
}

int32_t EventList::Clear() {
  Guard hold(lock_);
  // The hook runs inside AddEvent and DeleteEvent with the recursive lock held, so it can get here
  // on the same thread. busy_ is then set and the records stay, because the outer call still uses
  // its own.
  if (!busy_) FreeRecords();
  PostChange();
  return 0;
}

int32_t EventList::SetClientWindow(uint32_t window, uint16_t message) {
  Guard hold(lock_);
  window_ = window;
  message_ = message;
  posted_ = false;
  return 0;
}

int32_t EventList::AckNotification() {
  Guard hold(lock_);
  posted_ = false;
  return 0;
}

void EventList::NotifyClient() {
  if (!notify_ || posted_ || !win::IsWindowHandle(window_)) return;
  // The mark is set only after a successful post, so a failed one is tried again at the next
  // change of head.
  if (PostChange()) posted_ = true;
}

bool EventList::PostChange() {
  if (beforeNotify_) {
    const auto* head = static_cast<const EventInfo*>(PeekHead());
    beforeNotify_(head ? head->event : 0, head ? head->error_code : 0);
  }
  return win::PostWindowMessage(window_, message_, kEventChangedParam, 0);
}

void EventList::SetBeforeNotify(std::function<void(EVENT_TYPE, uint32_t)> hook) {
  Guard hold(lock_);
  beforeNotify_ = std::move(hook);
}

EventInfo* EventList::Find(EVENT_TYPE type) const {
  for (void* item = PeekHead(); item != nullptr; item = PeekNext(item)) {
    auto* record = static_cast<EventInfo*>(item);
    if (record->event == type) return record;
  }
  return nullptr;
}

int32_t EventList::AddEvent(EVENT_TYPE type) {
  Guard hold(lock_);
  BusyMark busy(busy_);
  if (type != kPageDone && Find(type) != nullptr) return 0;
  if (capabilities_ == nullptr) return kEventBadArg;
  auto* record = new (std::nothrow) EventInfo{};
  if (record == nullptr) return kEventNoMemory;
  int32_t status = capabilities_->GetEventInfo(type, record);
  if (status < 0) {
    delete record;
    return status;
  }
  // The scan stops at the first record of strictly lower priority, so equals keep their arrival
  // order. With 9, 5, 5, 2 queued, a new 5 goes before the 2; a new 1 finds no such record and
  // goes to the tail.
  void* lower = nullptr;
  for (void* item = PeekHead(); item != nullptr; item = PeekNext(item))
    if (static_cast<EventInfo*>(item)->priority < record->priority) {
      lower = item;
      break;
    }
  status = lower != nullptr ? AddBefore(lower, record) : AddTail(record);
  if (status < 0) {
    delete record;
    return status;
  }
  if (IsHead(record)) NotifyClient();
  return status;
}

int32_t EventList::DeleteEvent(EVENT_TYPE type) {
  Guard hold(lock_);
  BusyMark busy(busy_);
  EventInfo* record = Find(type);
  if (record == nullptr) return 0;
  if (IsHead(record)) {
    // Unlinked before the notification, so that the hook is given the successor, or zeros if none
    // is left.
    GetHead();
    NotifyClient();
  } else {
    GetEntry(record);
  }
  delete record;
  return 0;
}

int32_t EventList::PeekTopEvent(EVENT_TYPE* type, uint32_t* value3, uint32_t* error_code) {
  Guard hold(lock_);
  if (type == nullptr || value3 == nullptr || error_code == nullptr) return kEventBadArg;
  const auto* head = static_cast<const EventInfo*>(PeekHead());
  *type = head != nullptr ? head->event : 0;
  *value3 = head != nullptr ? head->value3 : 0;
  *error_code = head != nullptr ? head->error_code : 0;
  return 0;
}

int32_t EventList::FindEvent(EVENT_TYPE* type, uint32_t* value3, uint32_t* error_code) {
  Guard hold(lock_);
  if (type == nullptr || value3 == nullptr || error_code == nullptr) return kEventBadArg;
  // The wanted type is read before *type is overwritten; after a miss it holds 0, so a caller that
  // repeats the search must set it again.
  const EventInfo* record = Find(*type);
  *type = record != nullptr ? record->event : 0;
  *value3 = record != nullptr ? record->value3 : 0;
  *error_code = record != nullptr ? record->error_code : 0;
  return 0;
}

int32_t EventList::ComparePriority(EVENT_TYPE new_type, EVENT_TYPE queued_type, bool* higher) {
  Guard hold(lock_);
  if (higher == nullptr || capabilities_ == nullptr) return kEventBadArg;
  // Both records are filled on the stack and nothing is queued. Equal priorities give false, just
  // as AddEvent puts an equal behind. If a lookup fails, *higher keeps its old value.
  EventInfo fresh{}, queued{};
  int32_t status = capabilities_->GetEventInfo(new_type, &fresh);
  if (status < 0) return status;
  status = capabilities_->GetEventInfo(queued_type, &queued);
  if (status < 0) return status;
  *higher = fresh.priority > queued.priority;
  return 0;
}

int32_t EventList::DisableNotify() {
  Guard hold(lock_);
  notify_ = false;
  return 0;
}

int32_t EventList::EnableNotify() {
  Guard hold(lock_);
  notify_ = true;
  // A message not yet acknowledged still holds this one back, since NotifyClient tests posted_
  // too.
  if (!Empty()) NotifyClient();
  return 0;
}
