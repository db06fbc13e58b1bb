/*
 * Keeps the per-thread last error, the process-wide fault switch that EngineCall ticks, and the
 * source of unique ids.
 */
#include "platform/kgre/errors.h"

#include <atomic>
#include <string>

#include "platform/kgre/countdown.h"
#include "platform/kgre/types.h"

namespace kgre {
namespace {

thread_local uint32_t t_last_error = 0;
Countdown g_fault;
std::atomic<uint32_t> g_unique_id{0};

}  // namespace

void EngSetLastError(uint32_t error) { t_last_error = error; }
uint32_t EngGetLastError() { return t_last_error; }

EngineFault::EngineFault(const char* where) : std::runtime_error(std::string("engine fault in ") + where) {}

void ArmFault(uint32_t nth) { g_fault.Arm(nth); }

void EngineCall(const char* where) {
  if (g_fault.Tick()) throw EngineFault(where);
}

uint32_t NextUniqueId() {
  // Zero is skipped on wrap-around: after 0xFFFFFFFF the increment gives 0, and a second one gives
  // 1.
  uint32_t id = ++g_unique_id;
  return id ? id : ++g_unique_id;
}

}  // namespace kgre
