#pragma once
#include <chrono>
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// The platform clock: milliseconds since an arbitrary start. Waits for
// another party run on it, so that a test can advance time instead of
// sleeping.
WIN_API uint32_t GetTickCount();
WIN_API uint64_t GetTickCount64();
WIN_API void Sleep(uint32_t ms);

// For tests whose waits run in processes of their own (a job, the status
// monitor it starts): a process started with this variable set to a whole
// number N (2 to kMaxRate) runs its clock N times faster than real time,
// and so do the processes it starts, which inherit it. Waits bounded in
// real time alone (Deadline::RealTime) are not shortened.
inline constexpr char kRateVariable[] = "BREVANT_CLOCK_RATE";
inline constexpr uint64_t kMaxRate = 100;

// A wait without a limit. Nothing here waits for ever: such a wait ends at
// kWaitCeilingMs and fails its call with a time-out.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kWaitCeilingMs = 60000;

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

// The end of a bounded wait: it passes once the time has gone by on the
// platform clock, or in real time, whichever comes first. A manual clock
// that nobody advances therefore never holds a wait beyond its bound.
// kInfinite stands for kWaitCeilingMs.
class WIN_API Deadline {
 public:
  explicit Deadline(uint32_t timeout_ms);
  // A bound in real time alone, for waits on a local peer's answer that
  // the platform clock says nothing about (a test advancing it must not
  // cut a reply short that is merely late on a busy machine).
  static Deadline RealTime(uint32_t timeout_ms);
  bool Passed() const;
  // What is left, for a poll or a condition wait (0 once passed).
  int LeftMs() const;

 private:
  uint64_t tick_end_;
  std::chrono::steady_clock::time_point real_end_;
};

}  // namespace win
