#pragma once
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// The high-resolution counter. It runs at the rate of the timer chip of the
// machines the system was made for, which its users take as given.
inline constexpr int64_t kPerformanceFrequency = 1193182;

// Counts since an arbitrary start; always succeeds.
WIN_API bool QueryPerformanceCounter(int64_t* count);

}  // namespace win
