#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

enum : uint32_t { kPumpNoRemove = 0, kPumpRemove = 1 };

// Dispatches the calling thread's pending window messages while the back end
// waits (for room, for the printer). Window procedures run inside the call,
// so callers must allow the engine's status and cancel handling to re-enter.
// Without kPumpRemove a message stays queued, so only one is dispatched.
PRNCORE_API void PumpMessages(uint32_t remove_flag);
