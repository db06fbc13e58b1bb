#pragma once
// Test support: how long a wait on the platform clock lasted. Such a wait
// ends once its time has gone by on the platform clock or in real time,
// whichever comes first (win::Deadline). On a manual clock that the waiter
// moves itself, 10 ms a turn, a thread given fewer than 100 turns a second
// (a busy machine) sees the real second pass first; so a test holds the
// wait to one of the two clocks having gone by, never to the manual one.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/win/clock.h"

namespace watchertest {

struct BothClocks {
  uint64_t ticks = win::GetTickCount64();
  std::chrono::steady_clock::time_point real = std::chrono::steady_clock::now();
};

// The milliseconds from `from` to `to` on the clock that counted more.
inline uint64_t LongerOf(const BothClocks& from, const BothClocks& to) {
  const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(to.real - from.real).count();
  return std::max<uint64_t>(to.ticks - from.ticks, static_cast<uint64_t>(std::max<int64_t>(real, 0)));
}

}  // namespace watchertest
