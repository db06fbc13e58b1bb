/*
 * Hands a thread's request for its next message to the override reader, else to the window
 * layer's.
 */
#include "platform/win/message_pump.h"

#include <atomic>

namespace win {

namespace {

std::atomic<MessageDispatcher> g_override{nullptr};
std::atomic<MessageDispatcher> g_window_layer{nullptr};

}  // namespace

bool DispatchPendingMessage(bool remove) {
  // Tested and called through a local copy, so clearing the pointer in between cannot cause a null
  // call.
  MessageDispatcher d = g_override.load(std::memory_order_acquire);
  if (!d) d = g_window_layer.load(std::memory_order_acquire);
  return d != nullptr && d(remove);
}

void SetWindowLayerDispatcher(MessageDispatcher dispatcher) {
  g_window_layer.store(dispatcher, std::memory_order_release);
}

void SetMessageDispatcher(MessageDispatcher dispatcher) { g_override.store(dispatcher, std::memory_order_release); }

}  // namespace win
