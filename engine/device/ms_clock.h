#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

// A sampled time source for the sweep pacing estimator.
class PRNCORE_API Clock {
 public:
  // Takes and keeps the current time; answers it.
  virtual uint32_t Sample() = 0;
  // The kept sample in seconds and in milliseconds.
  virtual uint32_t Seconds() = 0;
  virtual uint32_t Milliseconds() = 0;
  virtual ~Clock();

  uint32_t SampleSeconds() {
    Sample();
    return Seconds();
  }
  uint32_t SampleMilliseconds() {
    Sample();
    return Milliseconds();
  }
};

// Milliseconds of the platform clock, 32-bit and wrapping: differences of
// two samples are exact across the wrap.
class PRNCORE_API MsClock : public Clock {
 public:
  uint32_t Sample() override;
  uint32_t Seconds() override { return last_ / 1000; }
  uint32_t Milliseconds() override { return last_; }

 private:
  uint32_t last_ = 0;
};
