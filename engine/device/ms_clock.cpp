/*
 * Samples the platform tick count and keeps its low 32 bits.
 */
#include "engine/device/ms_clock.h"

#include "platform/win/clock.h"

Clock::~Clock() = default;

uint32_t MsClock::Sample() {
  last_ = static_cast<uint32_t>(win::GetTickCount64());
  return last_;
}
