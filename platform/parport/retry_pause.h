#pragma once
// The pauses between the empty rounds of a write the device does not take,
// or of a read that finds nothing: at first a short pause, for a device that
// only paused; then, round after empty round, twice as long up to the
// longest, as a port driver polls a printer that holds its job without
// spinning on it.
#include <algorithm>
#include <chrono>

namespace par {

inline constexpr std::chrono::milliseconds kRetryStep{1};
inline constexpr std::chrono::milliseconds kLongestRetryStep{16};

class RetryPause {
 public:
  // The pause before the next empty round, never past what is left of the
  // wait's bound (`left_ms`), yet at least 1 ms; lengthens the next one.
  std::chrono::milliseconds Next(int left_ms) {
    const auto pause = std::min(step_, std::chrono::milliseconds(std::max(left_ms, 1)));
    step_ = std::min(step_ * 2, kLongestRetryStep);
    return pause;
  }
  // After a round that moved bytes the pauses start short again.
  void Restart() { step_ = kRetryStep; }

 private:
  std::chrono::milliseconds step_ = kRetryStep;
};

}  // namespace par
