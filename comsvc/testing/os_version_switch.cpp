// The definition of CSGetOSVersion that test programs link in place of
// COMSVC's: the program exports it, so the libraries it loads call this one
// rather than the library's fixed answer.
#include "comsvc/testing/os_version_switch.h"

#include <atomic>

#include "comsvc/cs_system.h"

namespace {

std::atomic<int32_t> g_forced{0};

}  // namespace

int32_t CSGetOSVersion() {
  const int32_t forced = g_forced.load(std::memory_order_relaxed);
  return forced != 0 ? forced : kCSWinNT;
}

void CSSetOSVersionForTest(int32_t version) { g_forced.store(version, std::memory_order_relaxed); }
