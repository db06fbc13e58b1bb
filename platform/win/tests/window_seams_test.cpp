#include <gtest/gtest.h>

#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"
#include "platform/win/window_post.h"

namespace {

TEST(MessageBoxSeam, AnswersTheDefaultButtonUntilAWindowLayerTakesOver) {
  // Without a handler the answer is the default button: the first one unless a flag picks another.
  // Abort/Retry/Ignore with kMbDefButton3 therefore gives Ignore.
  struct Case {
    uint32_t type;
    int32_t answer;
  } cases[] = {
      {win::kMbOk, win::kIdOk},
      {win::kMbOkCancel, win::kIdOk},
      {win::kMbOkCancel | win::kMbDefButton2, win::kIdCancel},
      {win::kMbAbortRetryIgnore | win::kMbDefButton3, win::kIdIgnore},
      {win::kMbYesNoCancel, win::kIdYes},
      {win::kMbYesNo | win::kMbDefButton2, win::kIdNo},
      {win::kMbRetryCancel, win::kIdRetry},
      {0x30 | win::kMbYesNo, win::kIdYes},  // icon bits do not matter
  };
  for (const Case& c : cases) EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", c.type), c.answer) << c.type;

  // Answers No even to a box that has only OK, which proves that the result comes from the handler
  // and not from the box type.
  win::SetMessageBoxHandler([](uint32_t, const char16_t*, const char16_t*, uint32_t) -> int32_t { return win::kIdNo; });
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbOk), win::kIdNo);
  win::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbYesNo), win::kIdYes);
}

TEST(MessagePumpSeam, NothingIsPendingUntilAWindowLayerTakesOver) {
  EXPECT_FALSE(win::DispatchPendingMessage(true));
  // Returning its own argument shows both that the flag arrives and that the result is passed
  // back.
  win::SetMessageDispatcher([](bool remove) { return remove; });
  EXPECT_TRUE(win::DispatchPendingMessage(true));
  EXPECT_FALSE(win::DispatchPendingMessage(false));
  win::SetMessageDispatcher(nullptr);
  EXPECT_FALSE(win::DispatchPendingMessage(true));
}

TEST(WindowPostSeam, NothingIsAWindowUntilAWindowLayerTakesOver) {
  EXPECT_FALSE(win::IsWindowHandle(7));
  EXPECT_FALSE(win::PostWindowMessage(7, 1060, 11, 0));

  // Static, so that the lambda below can write to them without a capture; only a captureless
  // lambda converts to a plain function pointer.
  static uint32_t posted_to = 0, posted_message = 0;
  static uintptr_t posted_w = 0;
  static intptr_t posted_l = 0;
  const win::WindowPoster poster{[](uint32_t window, uint32_t message, uintptr_t w, intptr_t l) {
                                   posted_to = window, posted_message = message, posted_w = w, posted_l = l;
                                   return true;
                                 },
                                 [](uint32_t window) { return window == 7; }};
  win::SetWindowPoster(&poster);
  EXPECT_TRUE(win::IsWindowHandle(7));
  EXPECT_FALSE(win::IsWindowHandle(8));
  EXPECT_FALSE(win::IsWindowHandle(0)) << "0 names no window";
  // The negative last argument checks that its sign survives the trip.
  EXPECT_TRUE(win::PostWindowMessage(7, 1060, 11, -2));
  EXPECT_EQ(posted_to, 7u);
  EXPECT_EQ(posted_message, 1060u);
  EXPECT_EQ(posted_w, 11u);
  EXPECT_EQ(posted_l, -2);

  // The second function accepts every handle, so the false below can only come from the missing
  // post function.
  const win::WindowPoster half{nullptr, [](uint32_t) { return true; }};
  win::SetWindowPoster(&half);
  EXPECT_FALSE(win::IsWindowHandle(7)) << "a poster without its post call is no window layer";
  win::SetWindowPoster(nullptr);
  EXPECT_FALSE(win::PostWindowMessage(7, 1060, 11, 0));
}

}  // namespace
