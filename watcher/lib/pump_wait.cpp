#include "watcher/lib/pump_wait.h"

#include "platform/win/clock.h"
#include "platform/win/message_pump.h"

void WaitPumping(uint32_t ms) {
  // Bounded on both clocks: a test clock nobody advances never holds it.
  const win::Deadline deadline(ms);
  while (!deadline.Passed())
    if (!win::DispatchPendingMessage(true)) win::Sleep(10);
}
