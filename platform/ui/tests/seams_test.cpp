// The window layer serves the platform's message-box and message-pump seams
// as soon as it is loaded.
#include "platform/ui/tests/ui_test_support.h"
#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// Each scripted answer serves one box, in order. One answer is queued here, so the first box takes
// it and the second falls back to its default button.
TEST_F(UiTest, BoxesOfThePlatformSeamAreAnsweredByTheScript) {
  HWND owner = Recorder();
  test::AnswerMessageBoxes({IDNO});
  // The owner crosses this seam as a number made by HwndToValue; the log below shows that it is
  // turned back into the same HWND, and that 0 becomes a null owner.
  EXPECT_EQ(win::ShowMessageBox(HwndToValue(owner), u"Replace the file?", u"Saving", win::kMbYesNo), win::kIdNo);
  // Without a scripted answer the default button answers.
  EXPECT_EQ(win::ShowMessageBox(0, u"Retry?", u"Port", win::kMbRetryCancel | win::kMbDefButton2), win::kIdCancel);
  auto log = test::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].owner, owner);
  EXPECT_EQ(log[0].text, u"Replace the file?");
  EXPECT_EQ(log[0].caption, u"Saving");
  EXPECT_EQ(log[0].answer, IDNO);
  EXPECT_EQ(log[1].owner, nullptr);
  EXPECT_EQ(log[1].answer, IDCANCEL);
}

TEST_F(UiTest, ThePumpSeamDispatchesThisThreadsMessagesAndLeavesQuitToTheLoop) {
  HWND w = Recorder();
  ui_test::Pump();
  ui_test::Log().clear();
  PostMessageW(w, WM_USER + 5, 1, 2);
  PostMessageW(w, WM_USER + 6, 3, 4);
  EXPECT_TRUE(win::DispatchPendingMessage(false));  // looked at, left queued
  EXPECT_TRUE(ui_test::Messages(WM_USER, WM_USER + 10).empty());
  // True means a message was handled, so the loop ends once nothing is left for this thread.
  while (win::DispatchPendingMessage(true)) {
  }
  EXPECT_EQ(ui_test::Messages(WM_USER, WM_USER + 10), (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));

  PostQuitMessage(3);
  // A pending quit answers false even with true passed, and it stays queued, so the caller's own
  // loop can still take it and read the exit code 3 from wParam.
  EXPECT_FALSE(win::DispatchPendingMessage(true));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

}  // namespace
