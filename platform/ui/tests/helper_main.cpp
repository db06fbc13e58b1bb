// A second process for the user-interface tests.
//   post HANDLE MSG WPARAM LPARAM   posts to a window of another process; exit 0 when accepted
//   send HANDLE MSG WPARAM LPARAM   sends; the exit code is the answer (low 8 bits)
//   serve CLASS TITLE READYFILE     makes a window, writes its handle to READYFILE and runs
//                                   its message loop: WM_USER+5 answers 2 * wParam + lParam,
//                                   WM_USER+6 posts WM_USER+7 (wParam + 1) back to the window
//                                   in lParam, WM_WININICHANGE answers the length of its
//                                   section (+100 from another process), WM_CLOSE ends it
//   hang READYFILE                  makes a window, writes its handle and never looks at
//                                   its messages (killed by the test)
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ui/window.h"
#include "platform/win/text.h"

using namespace ui;

namespace {

LRESULT ServeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_USER + 5: return static_cast<LRESULT>(2 * wparam) + lparam;
    case WM_WININICHANGE:  // the section's length, plus 100 when another process sent it
      return (lparam ? static_cast<LRESULT>(std::char_traits<char16_t>::length(reinterpret_cast<LPCWSTR>(lparam)))
                     : 0) + (MessageFromOtherProcess() ? 100 : 0);
    case WM_USER + 6:
      PostMessageW(HwndFromValue(static_cast<uint32_t>(lparam)), WM_USER + 7, wparam + 1, 0);
      return 0;
    case WM_TIMER: DestroyWindow(hwnd); return 0;  // never outlives a failed test for long
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

uint64_t Num(const char* s) { return std::strtoull(s, nullptr, 0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && (std::strcmp(argv[1], "post") == 0 || std::strcmp(argv[1], "send") == 0)) {
    HWND h = HwndFromValue(static_cast<uint32_t>(Num(argv[2])));
    auto msg = static_cast<UINT>(Num(argv[3]));
    auto w = static_cast<WPARAM>(Num(argv[4]));
    auto l = static_cast<LPARAM>(Num(argv[5]));
    if (argv[1][0] == 'p') return PostMessageW(h, msg, w, l) ? 0 : 1;
    return static_cast<int>(SendMessageW(h, msg, w, l) & 0xFF);
  }
  if (argc == 5 && std::strcmp(argv[1], "serve") == 0) {
    std::u16string cls = win::FromUtf8(argv[2]), title = win::FromUtf8(argv[3]);
    WNDCLASSW wc;
    wc.lpfnWndProc = ServeProc;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) return 3;
    HWND h = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    if (!h) return 4;
    SetTimer(h, 1, 60000, nullptr);
    std::ofstream(argv[4]) << HwndToValue(h);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "hang") == 0) {
    WNDCLASSW wc;
    wc.lpfnWndProc = ServeProc;
    wc.lpszClassName = u"Hang";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"Hang", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::ofstream(argv[2]) << HwndToValue(h);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  return 2;
}
