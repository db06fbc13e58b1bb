#include "platform/win/message_pump.h"

#include <atomic>

namespace win {

namespace {

std::atomic<MessageDispatcher> g_dispatcher{nullptr};

}  // namespace

bool DispatchPendingMessage(bool remove) {
  MessageDispatcher dispatcher = g_dispatcher.load(std::memory_order_acquire);
  return dispatcher != nullptr && dispatcher(remove);
}

void SetMessageDispatcher(MessageDispatcher dispatcher) { g_dispatcher.store(dispatcher, std::memory_order_release); }

}  // namespace win
