#include "platform/win/perf_counter.h"

#include <chrono>

namespace win {

bool QueryPerformanceCounter(int64_t* count) {
  if (!count) return false;
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // Split to keep the product in range for any uptime.
  *count = ns / 1000000000 * kPerformanceFrequency + ns % 1000000000 * kPerformanceFrequency / 1000000000;
  return true;
}

}  // namespace win
