#include "platform/win/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace win {

namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_now{0};

}  // namespace

uint64_t GetTickCount64() {
  if (g_manual.load()) return g_manual_now.load();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void Sleep(uint32_t ms) {
  if (g_manual.load()) {
    g_manual_now += ms;
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ManualClock::ManualClock(uint64_t start_ms) {
  g_manual_now = start_ms;
  g_manual = true;
}

ManualClock::~ManualClock() { g_manual = false; }

void ManualClock::Advance(uint64_t ms) { g_manual_now += ms; }

}  // namespace win
