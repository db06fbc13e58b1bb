/*
 * Hands messages to the one installed poster, held in an atomic pointer so that threads may post
 * while it is replaced; without a poster, posting answers false.
 */
#include "platform/win/window_message.h"

#include <atomic>

namespace win {

namespace {

std::atomic<MessagePoster> g_poster{nullptr};

}  // namespace

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  MessagePoster poster = g_poster.load(std::memory_order_acquire);
  return poster != nullptr && window != 0 && poster(window, message, wparam, lparam);
}

void SetMessagePoster(MessagePoster poster) { g_poster.store(poster, std::memory_order_release); }

}  // namespace win
