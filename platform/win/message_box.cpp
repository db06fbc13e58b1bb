/*
 * Passes a message box to the override handler, else to the window layer's, and with neither
 * answers the default button from a table. The handlers are atomic pointers, so they can be
 * exchanged while other threads ask.
 */
#include "platform/win/message_box.h"

#include <atomic>

namespace win {

namespace {

std::atomic<MessageBoxHandler> g_override{nullptr};
std::atomic<MessageBoxHandler> g_window_layer{nullptr};

}  // namespace

int32_t DefaultMessageBoxAnswer(uint32_t type) {
  static constexpr int32_t kButtons[6][3] = {
      {kIdOk, kIdOk, kIdOk},         {kIdOk, kIdCancel, kIdCancel},  {kIdAbort, kIdRetry, kIdIgnore},
      {kIdYes, kIdNo, kIdCancel},    {kIdYes, kIdNo, kIdNo},         {kIdRetry, kIdCancel, kIdCancel},
  };
  const uint32_t set = type & 0xF;
  // Type 0x104 selects row 4 and column 1, kIdNo. Rows with fewer than three buttons repeat their
  // last one, so a column never lacks an answer.
  const uint32_t def = (type >> 8) & 0xF;
  if (set > 5) return kIdOk;
  return kButtons[set][def > 2 ? 0 : def];
}

int32_t ShowMessageBox(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  if (MessageBoxHandler h = g_override.load(std::memory_order_acquire)) return h(owner, text, caption, type);
  if (MessageBoxHandler h = g_window_layer.load(std::memory_order_acquire)) return h(owner, text, caption, type);
  return DefaultMessageBoxAnswer(type);
}

void SetWindowLayerMessageBox(MessageBoxHandler handler) { g_window_layer.store(handler, std::memory_order_release); }

void SetMessageBoxHandler(MessageBoxHandler handler) { g_override.store(handler, std::memory_order_release); }

}  // namespace win
