/*
 * Passes posts and handle checks to installed functions: those of a set poster first, else the
 * window layer's. Each call loads a pointer once into a local, so the null test and the call see
 * the same function even if another thread replaces it.
 */
#include "platform/win/window_post.h"

#include <atomic>

namespace win {

namespace {

std::atomic<decltype(WindowPoster::post)> g_post{nullptr};
std::atomic<decltype(WindowPoster::is_window)> g_is_window{nullptr};
// The window layer's own, used while no poster is set.
std::atomic<decltype(WindowPoster::post)> g_layer_post{nullptr};
std::atomic<decltype(WindowPoster::is_window)> g_layer_is_window{nullptr};

}  // namespace

bool PostWindowMessage(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  auto post = g_post.load(std::memory_order_acquire);
  if (!post) post = g_layer_post.load(std::memory_order_acquire);
  return post != nullptr && post(window, message, wparam, lparam);
}

bool IsWindowHandle(uint32_t window) {
  auto is_window = g_is_window.load(std::memory_order_acquire);
  if (!is_window) is_window = g_layer_is_window.load(std::memory_order_acquire);
  // Zero is refused here, while PostWindowMessage lets it through, as there it means the calling
  // thread.
  return window != 0 && is_window != nullptr && is_window(window);
}

void SetWindowLayerPoster(const WindowPoster* poster) {
  const bool whole = poster != nullptr && poster->post != nullptr && poster->is_window != nullptr;
  g_layer_post.store(whole ? poster->post : nullptr, std::memory_order_release);
  g_layer_is_window.store(whole ? poster->is_window : nullptr, std::memory_order_release);
}

void SetWindowPoster(const WindowPoster* poster) {
  // A poster lacking either function is stored as none, so that posts and checks do not go to
  // different owners.
  const bool whole = poster != nullptr && poster->post != nullptr && poster->is_window != nullptr;
  g_post.store(whole ? poster->post : nullptr, std::memory_order_release);
  g_is_window.store(whole ? poster->is_window : nullptr, std::memory_order_release);
}

}  // namespace win
