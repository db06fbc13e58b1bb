// Windows and messages within a process: order, threads, timers, life.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/ui/tests/ui_test_support.h"
#include "platform/win/clock.h"

namespace {

using namespace ui;
using ui_test::Messages;
using ui_test::Pump;
using ui_test::UiTest;

// Time comes from the manual clock, so the 500 ms timer falls due exactly when the test says so.
// The first pump and the cleared log keep creation messages out of the checks. Recorder answers
// WM_USER + 2 with wParam + lParam, hence 40 + 2 = 42.
TEST_F(UiTest, WindowReceivesSentPostedAndTimerMessagesInOrder) {
  win::ManualClock clock;
  HWND w = Recorder();
  ASSERT_TRUE(w);
  Pump();
  ui_test::Log().clear();
  ASSERT_EQ(SetTimer(w, 7, 500, nullptr), 7u);
  ASSERT_TRUE(PostMessageW(w, WM_USER + 1, 1, 0));
  EXPECT_EQ(SendMessageW(w, WM_USER + 2, 40, 2), 42);  // a send is handled at once
  clock.Advance(499);
  ASSERT_TRUE(PostMessageW(w, WM_USER + 3, 3, 0));
  Pump();
  // The send is logged ahead of WM_USER + 1 although that was posted earlier, because a send does
  // not pass through the queue.
  EXPECT_EQ(Messages(WM_USER, WM_USER + 10), (std::vector<UINT>{WM_USER + 2, WM_USER + 1, WM_USER + 3}));
  EXPECT_TRUE(Messages(WM_TIMER, WM_TIMER).empty());  // not due yet

  // 499 + 1 reaches the period exactly. The post is made after the timer fell due, so its place
  // ahead of WM_TIMER comes from the kind of message and not from its age.
  clock.Advance(1);
  PostMessageW(w, WM_USER + 4, 0, 0);
  Pump();
  // WM_TIMER is numerically below WM_USER, so one range covers both: three earlier messages, the
  // new post and the tick make five.
  auto all = Messages(WM_TIMER, WM_USER + 10);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[3], WM_USER + 4);  // posted messages come before the timer
  EXPECT_EQ(all[4], WM_TIMER);
  EXPECT_EQ(ui_test::Log().back().wparam, 7u);

  // 1200 ms hold two whole periods of 500, yet the pump adds one WM_TIMER, taking the total from
  // one to two.
  clock.Advance(1200);  // missed ticks do not pile up
  Pump();
  EXPECT_EQ(Messages(WM_TIMER, WM_TIMER).size(), 2u);
  ASSERT_TRUE(KillTimer(w, 7));
  clock.Advance(5000);
  Pump();
  EXPECT_EQ(Messages(WM_TIMER, WM_TIMER).size(), 2u);
  EXPECT_FALSE(KillTimer(w, 7));
}

// GetMessageW returns false for WM_QUIT, which is what ends the loops in these tests; the exit
// code 3 arrives in its wParam. The quit gives way to a message already posted.
TEST_F(UiTest, GetMessageEndsWithTheQuitMessageAfterWhatWasPosted) {
  HWND w = Recorder();
  PostMessageW(w, WM_USER + 5, 0, 0);
  PostQuitMessage(3);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 3u);
}

// Answers WM_USER + 9 by sending to the window in lParam and ends its
// thread's loop when destroyed.
LRESULT EchoProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Recorder answers the inner send with 100 + 1 = 101, so the first sender gets 1101. Any other
  // number would show that one of the two answers was lost.
  if (msg == WM_USER + 9) return SendMessageW(reinterpret_cast<HWND>(lparam), WM_USER + 2, 100, 1) + 1000;
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST_F(UiTest, SendToAnotherThreadRunsThereAndAnswers) {
  // The class is never unregistered, so a repeated run in the same process must not register it
  // again.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc;
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = u"Echo";
    RegisterClassW(&wc);
  });
  HWND mine = Recorder();
  std::atomic<HWND> theirs{nullptr};
  std::atomic<DWORD> their_thread{0};
  std::thread t([&] {
    // Stored before the window is made: the test thread waits only for the handle, and once it
    // sees that, the thread id is already there to read.
    their_thread = GetCurrentThreadId();
    theirs = CreateWindowExW(0, u"Echo", u"worker", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  });
  while (!theirs) std::this_thread::yield();
  EXPECT_EQ(GetWindowThreadProcessId(theirs, nullptr), their_thread.load());
  EXPECT_NE(GetWindowThreadProcessId(mine, nullptr), their_thread.load());
  // EchoProc leaves this message to DefWindowProcW, so the answer is 0; a Recorder window would
  // have answered 23.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 2, 20, 3), 0);  // Echo does not add
  // The worker sends back to this thread while it waits; that send is
  // answered here, so neither thread waits for the other for ever.
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 9, 0, reinterpret_cast<LPARAM>(mine)), 1101);
  // Only the send that came back to this thread's Recorder is in the log, as EchoProc records
  // nothing.
  EXPECT_EQ(Messages(WM_USER + 2, WM_USER + 2).size(), 1u);
  // DefWindowProcW turns WM_CLOSE into a destroy, WM_DESTROY posts the quit, and the worker's loop
  // ends. Without this chain the join would never return.
  EXPECT_TRUE(PostMessageW(theirs, WM_CLOSE, 0, 0));
  t.join();
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 2, 1, 1), 0);  // gone: nothing to answer
}

// The 1000 ms limit is counted on the manual clock, so a third thread has to advance it in steps
// of 100 while this one is blocked in the send.
TEST_F(UiTest, SendToABusyThreadGivesUpOnThePlatformClock) {
  win::ManualClock clock;
  std::atomic<HWND> theirs{nullptr};
  std::atomic<bool> release{false}, sent{false};
  std::thread t([&] {
    theirs = CreateWindowExW(0, u"Recorder", u"busy", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    while (!release) std::this_thread::yield();  // not pumping
    // Pumping after the send has given up is what gives the last check its meaning: a message
    // still queued would be delivered here and logged.
    Pump();
    DestroyWindow(theirs);
  });
  while (!theirs) std::this_thread::yield();
  std::thread advancer([&] {
    while (!sent) clock.Advance(100), std::this_thread::yield();
  });
  // 99 is a value the call must overwrite: a send that times out sets the result to 0.
  UINT_PTR result = 99;
  EXPECT_EQ(SendMessageTimeoutW(theirs, WM_USER + 2, 1, 1, SMTO_NORMAL, 1000, &result), 0);
  EXPECT_EQ(result, 0u);
  sent = true;
  advancer.join();
  release = true;
  t.join();
  EXPECT_TRUE(Messages(WM_USER + 2, WM_USER + 2).empty());  // withdrawn, never delivered
}

// Holds WM_USER + 11 until released: a send that has started and does not
// end.
std::atomic<bool> g_holding{false}, g_release{false};
// g_holding is raised before the wait, so the test can tell a message being handled from one still
// queued. The wait sleeps on real time because the manual clock is being moved meanwhile.
LRESULT HoldProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_USER + 11) {
    g_holding = true;
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 5;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST_F(UiTest, ASendThatHasStartedIsWaitedForUpToTheCeiling) {
  WNDCLASSW wc;
  wc.lpfnWndProc = HoldProc;
  wc.lpszClassName = u"Hold";
  RegisterClassW(&wc);
  // The flags are global; a g_release left true by an earlier run would let HoldProc return at
  // once.
  g_holding = false, g_release = false;
  win::ManualClock clock;
  std::atomic<HWND> theirs{nullptr};
  std::thread t([&] {
    theirs = CreateWindowExW(0, u"Hold", u"held", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  });
  while (!theirs) std::this_thread::yield();
  std::atomic<bool> sent{false};
  std::atomic<uint64_t> advanced{0};
  std::thread advancer([&] {
    while (!sent) {
      // The clock stands still until the handler is running, so the 2000 ms limit cannot expire
      // while the message is still queued.
      if (g_holding) clock.Advance(1000), advanced += 1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  UINT_PTR result = 99;
  // The limit of 2000 no longer ends the wait once handling has begun; the wait lasts until
  // win::kWaitCeilingMs has passed and then also answers 0.
  EXPECT_EQ(SendMessageTimeoutW(theirs, WM_USER + 11, 0, 0, SMTO_NORMAL, 2000, &result), 0);
  sent = true;
  advancer.join();
  EXPECT_TRUE(g_holding);
  EXPECT_GE(advanced.load(), uint64_t(win::kWaitCeilingMs)) << "ended before the ceiling";
  // HoldProc must return before the worker can get back to its loop and fetch WM_CLOSE.
  g_release = true;
  EXPECT_TRUE(PostMessageW(theirs, WM_CLOSE, 0, 0));
  t.join();
}

// WM_DESTROY travels from the parent down and WM_NCDESTROY from the child up, so a parent still
// exists while its children go.
TEST_F(UiTest, DestroyTellsParentsFirstAndTakesChildrenAlong) {
  HWND parent = Recorder();
  HWND child = Recorder(WS_CHILD | WS_VISIBLE, parent);
  ASSERT_TRUE(child);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetDlgItem(parent, 77), child);
  ui_test::Log().clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : ui_test::Log())
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.push_back({s.hwnd, s.msg});
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                       {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(PostMessageW(parent, WM_USER, 0, 0));
}

TEST_F(UiTest, HandlesAreRootWideValuesAndWindowDataIsKept) {
  HWND a = Recorder(), b = Recorder();
  EXPECT_GE(HwndToValue(a), 0x10000u);  // never a 16-bit value
  EXPECT_NE(a, b);
  EXPECT_EQ(HwndFromValue(HwndToValue(a)), a);
  // The three stores must not disturb one another: user data is separate from the extra bytes,
  // where the long takes bytes 4 to 7 and the word 12 and 13. A long at 14 would need bytes 14 to
  // 17.
  SetWindowLongPtrW(a, GWLP_USERDATA, 1234);
  SetWindowLongW(a, 4, 77);
  SetWindowWord(a, 12, 9);
  EXPECT_EQ(GetWindowLongPtrW(a, GWLP_USERDATA), 1234);
  EXPECT_EQ(GetWindowLongW(a, 4), 77);
  EXPECT_EQ(GetWindowWord(a, 12), 9);
  EXPECT_EQ(GetWindowLongW(a, 14), 0);  // past the window's extra bytes
  EXPECT_TRUE(SetWindowTextW(a, u"Title"));
  EXPECT_EQ(GetWindowText(a), u"Title");
  // Class names are matched without regard to case; a null class matches on the title alone.
  EXPECT_EQ(FindWindowW(u"recorder", u"Title"), a);
  EXPECT_EQ(FindWindowW(nullptr, u"no such"), nullptr);
}

LRESULT Filter(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
WNDPROC g_previous = nullptr;
// Whatever it does not answer itself goes to g_previous, which must hold the replaced procedure by
// then.
LRESULT Filter(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_USER + 2) return -1;  // swallowed by the subclass
  return CallWindowProcW(g_previous, hwnd, msg, wparam, lparam);
}

TEST_F(UiTest, SubclassedWindowsSeeMessagesFirst) {
  HWND w = Recorder();
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Filter)));
  ASSERT_TRUE(g_previous);
  EXPECT_EQ(SendMessageW(w, WM_USER + 2, 1, 2), -1);
  EXPECT_EQ(SendMessageW(w, WM_USER + 3, 1, 2), 0);
  // WM_USER + 2 never reached Recorder, so only the message passed on was logged. With the old
  // procedure back, the same send gives 1 + 2 = 3 again.
  EXPECT_EQ(Messages(WM_USER + 2, WM_USER + 3), std::vector<UINT>{WM_USER + 3});
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  EXPECT_EQ(SendMessageW(w, WM_USER + 2, 1, 2), 3);
}

TEST_F(UiTest, ShowEnableAndMinimiseReportTheirState) {
  HWND w = Recorder();
  EXPECT_FALSE(IsWindowVisible(w));
  // The return value is the visibility before the call, hence false for a window that was hidden.
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  ui_test::Log().clear();
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  ASSERT_FALSE(ui_test::Log().empty());
  auto size = std::find_if(ui_test::Log().begin(), ui_test::Log().end(), [](auto& s) { return s.msg == WM_SIZE; });
  ASSERT_NE(size, ui_test::Log().end());
  EXPECT_EQ(size->wparam, SIZE_MINIMIZED);
  EnableWindow(w, FALSE);
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, TRUE));  // it was disabled
  // Nothing has restored the window since SW_MINIMIZE, yet its client area still reads 200 by 120.
  RECT r;
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 120);
}

// Equal names give equal ids whatever their case, from 0xC000 up, clear of the WM_USER range; 0
// reports failure, here for an empty name.
TEST_F(UiTest, RegisteredMessagesAreSharedByName) {
  UINT a = RegisterWindowMessageW(u"TerminateDlg");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"terminatedlg"), a);
  EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace
