#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// A mutex shared by every process of one runtime root under one name.
// Recursive for its owning thread; released by the system when the owning
// process dies, so a crashed holder never locks the others out for good.
class WIN_API NamedMutex {
 public:
  explicit NamedMutex(std::u16string_view name);
  ~NamedMutex();  // gives back whatever this object still holds
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool valid() const { return entry_ != nullptr; }
  // Ok once owned; Timeout when the wait ran out; IoError when invalid.
  Status Acquire(uint32_t timeout_ms = kInfinite);
  // Invalid when the calling thread does not own it.
  Status Release();

  struct Entry;

 private:
  std::shared_ptr<Entry> entry_;
  int held_ = 0;  // acquisitions made through this object and not released
};

}  // namespace win
