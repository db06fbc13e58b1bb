#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win/clock.h"
#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// A mutex shared by every process of one runtime root under one name.
// Recursive for its owning thread. An owner that ends without giving it
// back, a thread or a whole process, leaves it abandoned: the next thread
// to acquire it owns it and is told so. The mutex lives while any process
// holds it (has an object of that name, or had one lately: a process keeps
// the last few mutexes it used, so that making one again is cheap); the
// next creator starts it afresh.
class WIN_API NamedMutex {
 public:
  // Creates the mutex, or opens it when some process holds it.
  explicit NamedMutex(std::u16string_view name);
  // The mutex only when some process of the root holds it: null, with
  // NotFound in *why, when nobody does (a mutex this process merely kept
  // counts only when another process holds it too).
  static std::unique_ptr<NamedMutex> OpenExisting(std::u16string_view name, Status* why = nullptr);
  ~NamedMutex();  // gives back whatever this object still holds
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool valid() const { return entry_ != nullptr; }
  // Ok once owned; Abandoned once owned after an owner that ended holding
  // it; Timeout when the wait ran out (kInfinite waits kWaitCeilingMs, on
  // the platform clock); IoError when invalid.
  Status Acquire(uint32_t timeout_ms = kInfinite);
  // Invalid when the calling thread does not own it.
  Status Release();

  struct Entry;

 private:
  NamedMutex(std::u16string_view name, bool may_create);
  std::shared_ptr<Entry> entry_;
  Status status_ = Status::IoError;
  int held_ = 0;  // acquisitions made through this object and not released
};

}  // namespace win
