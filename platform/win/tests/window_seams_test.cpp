#include <gtest/gtest.h>

#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"
#include "platform/win/window_message.h"

namespace {

TEST(MessageBoxSeam, AnswersTheDefaultButtonUntilAWindowLayerTakesOver) {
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

  win::SetMessageBoxHandler([](uint32_t, const char16_t*, const char16_t*, uint32_t) -> int32_t { return win::kIdNo; });
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbOk), win::kIdNo);
  win::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbYesNo), win::kIdYes);
}

TEST(MessagePumpSeam, NothingIsPendingUntilAWindowLayerTakesOver) {
  EXPECT_FALSE(win::DispatchPendingMessage(true));
  win::SetMessageDispatcher([](bool remove) { return remove; });
  EXPECT_TRUE(win::DispatchPendingMessage(true));
  EXPECT_FALSE(win::DispatchPendingMessage(false));
  win::SetMessageDispatcher(nullptr);
  EXPECT_FALSE(win::DispatchPendingMessage(true));
}

TEST(MessagePosterSeam, NothingIsQueuedUntilAWindowLayerTakesOver) {
  EXPECT_FALSE(win::PostWindowMessage(7, 1031, 0, 0));
  static uint32_t seen = 0;
  win::SetMessagePoster([](win::WindowHandle w, uint32_t m, uintptr_t, intptr_t) {
    seen = m;
    return w == 7;
  });
  EXPECT_TRUE(win::PostWindowMessage(7, 1031, 0, 0));
  EXPECT_EQ(seen, 1031u);
  EXPECT_FALSE(win::PostWindowMessage(0, 1032, 0, 0));  // no window: nothing to post to
  EXPECT_EQ(seen, 1031u);
  win::SetMessagePoster(nullptr);
  EXPECT_FALSE(win::PostWindowMessage(7, 1031, 0, 0));
}

}  // namespace
