#pragma once
#include <cstdint>
#include <stdexcept>

#include "platform/kgre/export.h"

namespace kgre {

// The thread's last error, as the engine keeps it.
KGRE_API void EngSetLastError(uint32_t error);
KGRE_API uint32_t EngGetLastError();

enum : uint32_t {
  kErrorInvalidFunction = 1,
  kErrorNotEnoughMemory = 8,
  kErrorWriteFault = 29,
  kErrorInvalidParameter = 87,
  kErrorInvalidLevel = 119,
};

// What a fault inside an engine service becomes here: a driver's entry
// catches it and fails its call, as a structured exception guard would.
class KGRE_API EngineFault : public std::runtime_error {
 public:
  explicit EngineFault(const char* where);
};

// Test control: the Nth engine service call from now (1 = the next) throws
// EngineFault; 0 disarms. Object accessors count as calls.
KGRE_API void ArmFault(uint32_t nth);

// Every engine service calls this first.
KGRE_API void EngineCall(const char* where);

}  // namespace kgre
