/*
 * Gives dialog tests a started library, owner windows whose application messages can be checked
 * afterwards, and short readers for control texts, positions and resource strings. The owner's
 * window procedure writes to one log shared by the whole process, which SetUp empties and HeardOf
 * filters. Some results arrive through the message queue, so a test presses a button, calls Pump
 * and then looks at the log. TearDown destroys the owners and drains the queue before it ends the
 * library.
 */
#pragma once
// What the error and information dialog tests share: a root with DLGSVC
// started, a clean script, an owner window that records what it hears, and
// reading a dialog's controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"

namespace dlg_test {

// The lParam is not kept, so tests can check the message and its wParam only.
struct Heard {
  ui::UINT msg;
  ui::WPARAM wparam;
};

class DialogTest : public testing_support::RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A top-level window that records the application messages it receives.
  ui::HWND Owner();
  // The application messages the owner heard, oldest first.
  std::vector<Heard> HeardOf(ui::UINT msg) const;
  void ClearHeard();

 private:
  // Owners made by the running test; TearDown destroys those that still exist.
  std::vector<ui::HWND> owners_;
};

// Dispatches whatever waits in this thread's queue.
void Pump();
std::u16string Text(ui::HWND dlg, int id);
std::u16string Respack(uint32_t id);
std::u16string Own(uint32_t id);
// A control's rectangle in its dialog's client co-ordinates.
ui::RECT ItemRect(ui::HWND dlg, int id);
bool Visible(ui::HWND dlg, int id);
std::filesystem::path SnapshotPath(const std::string& name);

using namespace ui;


using namespace ui;

namespace detail {

// A function-local static, so the inline window procedure and the fixture reach the same list. It
// outlives a single test and must be cleared between tests.
inline std::vector<Heard>& Log() {
  static std::vector<Heard> log;
  return log;
}

inline LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Keeps the range from WM_USER up to, but not including, WM_APP; system messages would only
  // swell the log. A notification outside this range would not be seen.
  if (msg >= WM_USER && msg < WM_APP) Log().push_back({msg, wparam});
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

inline void RegisterOwner() {
  static std::once_flag once;
  // The class stays registered for the life of the process, and registering the same name again
  // would fail, so later tests skip this.
  std::call_once(once, [] {
    WNDCLASSW wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"DlgTestOwner";
    RegisterClassW(&wc);
  });
}

}  // namespace detail
using namespace detail;

inline void DialogTest::SetUp() {
  RootTest::SetUp();
  test::ClearScript();
  Log().clear();
  // Null makes the library use its own module. This counted start is matched by the MonDeInit in
  // TearDown.
  Monitor::MonInit(nullptr);
}

inline void DialogTest::TearDown() {
  for (HWND w : owners_)
    if (IsWindow(w)) DestroyWindow(w);
  // Delivers what destroying the windows left in the queue while the library is still started.
  Pump();
  Monitor::MonDeInit();
  test::ClearScript();
  RootTest::TearDown();
}

// May be called more than once in a test; the windows share one log, so their messages cannot be
// told apart.
inline HWND DialogTest::Owner() {
  RegisterOwner();
  HWND w = CreateWindowExW(0, u"DlgTestOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  owners_.push_back(w);
  return w;
}

// Answers copies, so a result taken earlier stays valid after ClearHeard.
inline std::vector<Heard> DialogTest::HeardOf(UINT msg) const {
  std::vector<Heard> out;
  for (const Heard& h : Log())
    if (h.msg == msg) out.push_back(h);
  return out;
}

inline void DialogTest::ClearHeard() { Log().clear(); }

inline void Pump() {
  MSG m;
  // Takes messages for all windows of this thread and returns when the queue is empty instead of
  // waiting. Messages posted while dispatching are handled in the same call.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

inline std::u16string Text(HWND dlg, int id) { return GetWindowText(GetDlgItem(dlg, id)); }

// A missing string gives an empty text, since the loader empties the buffer first; text beyond
// 1023 characters is cut.
inline std::u16string Respack(uint32_t id) {
  char16_t buf[1024];
  Monitor::MonLoadString(id, buf, 1024);
  return buf;
}

inline std::u16string Own(uint32_t id) {
  char16_t buf[256];
  Monitor::MonResourceString(id, buf, 256);
  return buf;
}

inline RECT ItemRect(HWND dlg, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, id), &r);
  // Both corners are converted from screen co-ordinates, so width and height stay the same.
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dlg, &a);
  ScreenToClient(dlg, &b);
  return {a.x, a.y, b.x, b.y};
}

inline bool Visible(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  // A missing control counts as not visible. IsWindowVisible also looks at the parents, so the
  // dialog itself must be shown.
  return c && IsWindowVisible(c);
}

inline std::filesystem::path SnapshotPath(const std::string& name) {
  const auto dir = testing_support::TestBinDir() / "snapshots";
  std::filesystem::create_directories(dir);
  return dir / name;
}

}  // namespace dlg_test
