#pragma once
#include <cstdint>
#include <memory>

#include "comsvc/cs_types.h"

namespace win {
class NamedMutex;
}

// A mutex shared by every process under one name; recursive for its owner,
// released when the owning thread or process ends. A wait without a limit
// ends at the platform's ceiling.
class COMSVC_API CSMutex {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;
  explicit CSMutex(const char16_t* name);
  ~CSMutex();
  CSMutex(const CSMutex&) = delete;
  CSMutex& operator=(const CSMutex&) = delete;

  // 0 once owned (also after an owner that ended holding it); -6 when the
  // wait ran out; -5 when the mutex could not be made.
  int32_t Aquire(uint32_t timeout_ms = kInfinite);
  // 0; -5 when the calling thread does not own it.
  int32_t Release();

 private:
  std::unique_ptr<win::NamedMutex> mutex_;
};
