/*
 * Gives each user-interface test a clean window layer and a record of what its windows receive.
 * The procedure of the "Recorder" class appends each message to one log shared by the process,
 * which tests read whole or filtered by message range. Posted messages get there only when the
 * test pumps its thread's queue. Set-up builds the root before anything else and empties the log
 * last; tear-down destroys the windows and drains the queue before it frees the resource module
 * and gives up the root.
 */
#include "platform/ui/tests/ui_test_support.h"

#include <mutex>

namespace ui_test {

using namespace ui;

namespace {

// Guards the recording, filtering and clearing of the log. Log() hands out the vector without it,
// so direct readers need the recording windows to be idle.
std::mutex g_log_lock;

LRESULT RecorderProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  {
    // The lock ends with this block because DefWindowProcW can send further messages to the same
    // window. They re-enter this procedure, and a std::mutex taken twice by one thread would hang.
    std::lock_guard<std::mutex> l(g_log_lock);
    Log().push_back(Seen{hwnd, msg, wparam, lparam, MessageFromOtherProcess() != FALSE});
  }
  if (msg == WM_USER + 2) return static_cast<LRESULT>(wparam) + lparam;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}

void RegisterRecorder() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc;
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = u"Recorder";
    wc.cbWndExtra = 16;
    // A system colour used as a class brush is given as its index plus one, since 0 means no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
  });
}

std::vector<UINT> Messages(UINT min, UINT max) {
  std::lock_guard<std::mutex> l(g_log_lock);
  std::vector<UINT> out;
  for (const Seen& s : Log())
    if (s.msg >= min && s.msg <= max) out.push_back(s.msg);
  return out;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void UiTest::SetUp() {
  RootTest::SetUp();
  ui::test::ClearScript();
  RegisterRecorder();
  std::lock_guard<std::mutex> l(g_log_lock);
  Log().clear();
}

void UiTest::TearDown() {
  // A test may have destroyed its window already, hence the check.
  for (HWND h : windows_)
    if (IsWindow(h)) DestroyWindow(h);
  Pump();
  if (module_) win::Module::Free(module_);
  ui::test::ClearScript();
  RootTest::TearDown();
}

win::Module* UiTest::Resources() {
  if (!module_) {
    std::error_code ec;
    // A failure to link is not reported here; it shows in the Load expectation that follows.
    std::filesystem::create_symlink(testing_support::TestBinDir() / "uitest.res", root() / "drivers" / "uitest.res", ec);
    EXPECT_EQ(win::Module::Load(u"UITEST.DLL", &module_), win::Status::Ok);
  }
  return module_;
}

HWND UiTest::Recorder(DWORD style, HWND parent) {
  // For a child window the menu argument is its control id, here 77.
  HWND h = CreateWindowExW(0, u"Recorder", u"recorder", style, 10, 10, 200, 120, parent,
                           parent ? reinterpret_cast<HMENU>(static_cast<intptr_t>(77)) : nullptr, nullptr, nullptr);
  // Children are destroyed along with their parent, so only top-level windows are noted for
  // TearDown.
  if (!parent) windows_.push_back(h);
  return h;
}

std::filesystem::path SnapshotDir() {
  auto d = testing_support::TestBinDir() / "snapshots";
  std::error_code ec;
  std::filesystem::create_directories(d, ec);
  return d;
}

}  // namespace ui_test
