/*
 * Drains the queue when messages are removed; otherwise dispatches at most one.
 */
#include "engine/device/message_pump.h"

#include "platform/win/message_pump.h"

void PumpMessages(uint32_t remove_flag) {
  if ((remove_flag & kPumpRemove) == 0) {
    win::DispatchPendingMessage(false);
    return;
  }
  while (win::DispatchPendingMessage(true)) {
  }
}
