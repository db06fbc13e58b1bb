#pragma once
// Waits in tests have bounds: a thread that a test waits for and that does
// not end in time fails the test, naming what it waited for, instead of
// holding the program until the suite's time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace testing_support {

// How long a test waits for one thing to happen.
inline constexpr std::chrono::milliseconds kWaitLimit{60000};

// Whether `done` came true within `limit`, asked every 2 ms.
template <class F>
bool Within(F done, std::chrono::milliseconds limit = kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Joins `thread` once `ended` says that it ended. One that has not ended
// within the limit fails the test naming `what`; `unblock` (a cancel, say)
// is then asked to end it. A thread that still runs then holds objects of
// the test, so the program cannot go on: it says so and ends.
inline void JoinWithin(std::thread& thread, const std::function<bool()>& ended, const std::string& what,
                       const std::function<void()>& unblock = nullptr, std::chrono::milliseconds limit = kWaitLimit) {
  if (!thread.joinable()) return;
  if (!Within(ended, limit)) {
    ADD_FAILURE() << "still waiting for " << what << " after " << limit.count() / 1000 << " s";
    if (unblock) unblock();
    if (!Within(ended, std::chrono::seconds(10))) {
      std::fprintf(stderr, "still waiting for %s, also after it was asked to end: the test program ends here\n",
                   what.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
  thread.join();
}

}  // namespace testing_support
