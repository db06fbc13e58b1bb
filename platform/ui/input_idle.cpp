/*
 * Passes the input-idle mark and the wait for it on to the win layer.
 */
#include "platform/ui/input_idle.h"

#include "platform/win/process.h"

namespace ui {

void MarkInputIdle() { win::MarkInputIdle(); }

bool WaitForInputIdle(uint32_t process_id, uint32_t timeout_ms) { return win::WaitForInputIdle(process_id, timeout_ms); }

}  // namespace ui
