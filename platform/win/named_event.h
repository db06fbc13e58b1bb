#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win/clock.h"
#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// An event shared by every process of one runtime root under one name:
// automatic reset, made not signalled. Each Set releases one waiter (or
// the next one to come) and the event is not signalled again. It lives
// while any process holds it; the next creator starts it afresh.
class WIN_API NamedEvent {
 public:
  // Creates the event, or opens it when some process holds it (*existed,
  // which may be null, tells which).
  explicit NamedEvent(std::u16string_view name, bool* existed = nullptr);
  // The event only when some process of the root holds it: null, with
  // NotFound in *why, when nobody does.
  static std::unique_ptr<NamedEvent> OpenExisting(std::u16string_view name, Status* why = nullptr);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  bool valid() const { return word_ != nullptr; }
  Status Set();
  // Ok once signalled (taking the signal); Timeout when the wait ran out
  // (kInfinite waits kWaitCeilingMs, on the platform clock); IoError when
  // invalid.
  Status Wait(uint32_t timeout_ms = kInfinite);

 private:
  NamedEvent(std::u16string_view name, bool may_create, bool* existed);
  int fd_ = -1;
  uint32_t* word_ = nullptr;  // 1 while signalled, in memory every holder maps
  Status status_ = Status::IoError;
};

}  // namespace win
