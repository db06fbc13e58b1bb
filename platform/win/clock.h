#pragma once
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// The platform clock: milliseconds since an arbitrary start. Waits for
// another party run on it, so that a test can advance time instead of
// sleeping.
WIN_API uint32_t GetTickCount();
WIN_API uint64_t GetTickCount64();
WIN_API void Sleep(uint32_t ms);

// While one is alive, the clock stands still except through Advance (and
// Sleep, which advances it at once).
class WIN_API ManualClock {
 public:
  explicit ManualClock(uint64_t start_ms = 1000);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  void Advance(uint64_t ms);
};

}  // namespace win
