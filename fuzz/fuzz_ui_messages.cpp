// Requests that another process sends to this process's windows over the
// user-interface stand-in's socket: any bytes are answered or refused, and
// only messages that carry values reach a window.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_files.h"
#include "platform/ui/window.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"

namespace {

using namespace ui;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_USER + 2) return static_cast<LRESULT>(wparam + static_cast<WPARAM>(lparam));
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// This process, with a window, listening on its socket; its path.
const std::filesystem::path& Socket() {
  static const fuzz::ScratchRoot root("fuzz-ui-");
  static const std::filesystem::path socket = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"FuzzTarget";
    RegisterClassW(&wc);
    CreateWindowExW(0, u"FuzzTarget", u"Fuzz", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::filesystem::path found;
    for (const auto& e : std::filesystem::directory_iterator(win::RunDir() / "ui"))
      if (e.path().extension() == ".sock") found = e.path();
    if (found.empty()) __builtin_trap();
    return found;
  }();
  return socket;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = win::ConnectLocal(Socket());
  if (fd < 0) __builtin_trap();
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  // The answer comes once the request is handled; a message sent to the
  // window is handled while this thread pumps.
  uint8_t answer[64];
  for (int waited = 0; waited < 5000; ++waited) {
    Pump();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0 && ::recv(fd, answer, sizeof answer, 0) <= 0) break;
  }
  ::close(fd);
  Pump();
  return 0;
}
