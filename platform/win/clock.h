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
// This process's rate (1 without the variable): read once, at the first
// look at the clock or at this, so that a test can fix its own before it
// sets the variable for the processes it starts.
WIN_API uint64_t ClockRate();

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

// How long a waiter has waited for another party, counted from its own
// looks at the clock. A stretch between two looks in which the waiter did
// not run at all (its own process was stopped, or the machine too busy to
// run it), seen as more than look_gap_ms of real time, counts look_gap_ms
// only: the party is not blamed for time in which it had no chance to be
// seen answering. Counted on the platform clock and in real time alike,
// and the larger count holds, so that a manual clock nobody advances still
// lets a wait end (as with Deadline), while one that a test advances counts
// in full.
class WIN_API WaitedTime {
 public:
  static constexpr uint32_t kLookGapMs = 5000;
  explicit WaitedTime(uint32_t look_gap_ms = kLookGapMs) : look_gap_ms_(look_gap_ms) { Restart(); }
  // Counts from 0 again, from now.
  void Restart();
  // The time waited so far, counting up to now.
  uint64_t Look();

 private:
  uint32_t look_gap_ms_;
  uint64_t tick_last_ = 0, tick_counted_ = 0;
  std::chrono::steady_clock::time_point real_last_;
  uint64_t real_counted_ = 0;
};

// A bounded wait on another party whose time is counted as WaitedTime
// counts it. kInfinite stands for kWaitCeilingMs.
class WIN_API WaitBound {
 public:
  explicit WaitBound(uint32_t timeout_ms) : limit_(timeout_ms == kInfinite ? kWaitCeilingMs : timeout_ms) {}
  bool Passed() { return waited_.Look() >= limit_; }
  // What is left, for a poll or a condition wait (0 once passed).
  int LeftMs() {
    const uint64_t waited = waited_.Look();
    return waited >= limit_ ? 0 : static_cast<int>(limit_ - waited);
  }

 private:
  uint64_t limit_;
  WaitedTime waited_;
};

}  // namespace win
