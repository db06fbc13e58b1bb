#pragma once
// Whether a process has gone input-idle: one of its threads waited for
// messages with an empty queue. The mark goes to the process's starter
// (win::MarkInputIdle, win::WaitForInputIdle).
#include <cstdint>

#include "platform/ui/export.h"

namespace ui {

// Marks the calling process input-idle (once); called by the message wait.
void MarkInputIdle();
// True once a program this process started waited for messages with an
// empty queue; false when the time passed (on the platform clock), when it
// ended first, or when this process did not start it.
UI_API bool WaitForInputIdle(uint32_t process_id, uint32_t timeout_ms);

}  // namespace ui
