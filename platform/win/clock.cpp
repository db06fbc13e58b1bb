#include "platform/win/clock.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace win {

namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_now{0};

// How many times faster than real time the clock runs in this process:
// kRateVariable's whole number (1 to kMaxRate), else 1. Every process of a
// test's runtime root started with it counts the same times, as they count
// from one start.
uint64_t Rate() {
  static const uint64_t rate = [] {
    const char* text = std::getenv(kRateVariable);
    if (!text || !*text) return uint64_t{1};
    uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && at == end && value >= 1 && value <= kMaxRate ? value : uint64_t{1};
  }();
  return rate;
}

}  // namespace

uint64_t ClockRate() { return Rate(); }

uint64_t GetTickCount64() {
  if (g_manual.load()) return g_manual_now.load();
  const auto real = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
  return real * Rate();
}

uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void Sleep(uint32_t ms) {
  if (g_manual.load()) {
    g_manual_now += ms;
    std::this_thread::yield();
    return;
  }
  const uint64_t rate = Rate();
  std::this_thread::sleep_for(std::chrono::milliseconds((ms + rate - 1) / rate));
}

ManualClock::ManualClock(uint64_t start_ms) {
  g_manual_now = start_ms;
  g_manual = true;
}

ManualClock::~ManualClock() { g_manual = false; }

void ManualClock::Advance(uint64_t ms) { g_manual_now += ms; }

Deadline::Deadline(uint32_t timeout_ms) {
  const uint32_t ms = timeout_ms == kInfinite ? kWaitCeilingMs : timeout_ms;
  tick_end_ = GetTickCount64() + ms;
  real_end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

Deadline Deadline::RealTime(uint32_t timeout_ms) {
  Deadline d(timeout_ms);
  d.tick_end_ = UINT64_MAX;
  return d;
}

bool Deadline::Passed() const { return GetTickCount64() >= tick_end_ || std::chrono::steady_clock::now() >= real_end_; }

int Deadline::LeftMs() const {
  const uint64_t now = GetTickCount64();
  const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(real_end_ - std::chrono::steady_clock::now());
  // In real milliseconds: what is left on a clock that runs faster passes
  // that much sooner.
  const uint64_t rate = g_manual.load() ? 1 : Rate();
  const int64_t ticks = now >= tick_end_ ? 0 : int64_t((tick_end_ - now + rate - 1) / rate);
  const int64_t left = std::min<int64_t>(ticks, real.count());
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

void WaitedTime::Restart() {
  tick_last_ = GetTickCount64();
  real_last_ = std::chrono::steady_clock::now();
  tick_counted_ = real_counted_ = 0;
}

uint64_t WaitedTime::Look() {
  const uint64_t tick = GetTickCount64();
  const auto real = std::chrono::steady_clock::now();
  const int64_t real_gap =
      std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(real - real_last_).count(), 0);
  // Only whole milliseconds are counted; the rest stays for the next look.
  real_last_ += std::chrono::milliseconds(real_gap);
  // A clock set back (a test's manual clock) counts nothing.
  const uint64_t tick_gap = tick > tick_last_ ? tick - tick_last_ : 0;
  tick_last_ = tick;
  const bool unseen = real_gap > int64_t{look_gap_ms_};
  tick_counted_ += unseen ? std::min<uint64_t>(tick_gap, look_gap_ms_) : tick_gap;
  real_counted_ += unseen ? look_gap_ms_ : static_cast<uint64_t>(real_gap);
  return std::max(tick_counted_, real_counted_);
}

}  // namespace win
