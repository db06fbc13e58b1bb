#pragma once
#include <cstdint>

// Waits on the platform clock for `ms`, running this thread's window
// messages meanwhile, so that the program's windows stay responsive.
void WaitPumping(uint32_t ms);
