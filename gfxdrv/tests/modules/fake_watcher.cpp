// The status monitor as the playback driver's tests install it: started
// with "port,printer,code", it registers its window under the printer and
// port in "VglWndHandles" of "WATCHER.INI" and notes each message 1094 and
// 1095 it hears in "fake-watcher.log" of the runtime root. WM_CLOSE (or a
// minute) ends it. While "fake-watcher.silent" is in the root it registers
// under "Silent:" and the key instead, a monitor the driver never finds.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comsvc/cis_store.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

using namespace ui;

namespace {

std::string g_argument;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case 1094:
    case 1095: {
      const char* root = std::getenv("BREVANT_ROOT");
      std::ofstream(std::string(root ? root : ".") + "/fake-watcher.log", std::ios::app)
          << msg << ' ' << g_argument << '\n';
      return 0;
    }
    case WM_TIMER: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_argument = argv[1];
  const size_t first = g_argument.find(','), last = g_argument.rfind(',');
  if (first == std::string::npos || last == first) return 2;
  const std::u16string port = win::FromUtf8(g_argument.substr(0, first));
  const std::u16string printer = win::FromUtf8(g_argument.substr(first + 1, last - first - 1));
  WNDCLASSW wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"FakeWatcher";
  if (!RegisterClassW(&wc)) return 3;
  HWND h = CreateWindowExW(0, u"FakeWatcher", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!h) return 4;
  SetTimer(h, 1, 60000, nullptr);
  CISErr err = 0;
  CrossInstanceStore store(&err, u"VglWndHandles", 3, u"WATCHER.INI");
  const char* root = std::getenv("BREVANT_ROOT");
  std::error_code ec;
  const bool silent = std::filesystem::exists(std::string(root ? root : ".") + "/fake-watcher.silent", ec);
  const std::u16string key = (silent ? u"Silent:" : u"") + printer + u',' + port;
  if (err != 0 || store.StoreDWord(key.c_str(), HwndToValue(h)) != 0) return 5;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  return 0;
}
