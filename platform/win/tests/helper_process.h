#pragma once

// What the tests that run the platform helper in another process share.

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/testing/root_fixture.h"

namespace helper_process {

inline std::filesystem::path Helper() { return testing_support::TestBinDir() / "platform_helper"; }

// Waits up to 10 s for the helper to make a file.
inline bool AwaitFile(const std::filesystem::path& p) {
  for (int i = 0; i < 5000 && !std::filesystem::exists(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return std::filesystem::exists(p);
}

}  // namespace helper_process
