#pragma once
#include <atomic>
#include <cstdint>

namespace kgre {

// A test switch that fires on the Nth tick after it is armed, once.
class Countdown {
 public:
  void Arm(uint32_t nth) { left_.store(nth); }
  bool Tick() {
    uint32_t n = left_.load();
    while (n != 0)
      if (left_.compare_exchange_weak(n, n - 1)) return n == 1;
    return false;
  }

 private:
  std::atomic<uint32_t> left_{0};
};

}  // namespace kgre
