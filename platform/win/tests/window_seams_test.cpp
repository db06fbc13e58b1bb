#include <gtest/gtest.h>

#include "platform/win/message_box.h"
#include "platform/win/message_pump.h"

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
}

TEST(MessageBoxSeam, AHandlerSetByATestComesBeforeTheWindowLayer) {
  win::SetWindowLayerMessageBox([](uint32_t, const char16_t*, const char16_t*, uint32_t) -> int32_t { return win::kIdRetry; });
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbOk), win::kIdRetry);
  win::SetMessageBoxHandler([](uint32_t, const char16_t*, const char16_t*, uint32_t) -> int32_t { return win::kIdNo; });
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbOk), win::kIdNo);
  win::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbOk), win::kIdRetry);
  win::SetWindowLayerMessageBox(nullptr);
  EXPECT_EQ(win::ShowMessageBox(0, u"text", u"caption", win::kMbYesNo), win::kIdYes);
}

TEST(MessagePumpSeam, NothingIsPendingUntilAWindowLayerTakesOver) {
  EXPECT_FALSE(win::DispatchPendingMessage(true));
  win::SetWindowLayerDispatcher([](bool remove) { return remove; });
  EXPECT_TRUE(win::DispatchPendingMessage(true));
  EXPECT_FALSE(win::DispatchPendingMessage(false));
  win::SetMessageDispatcher([](bool) { return false; });
  EXPECT_FALSE(win::DispatchPendingMessage(true));
  win::SetMessageDispatcher(nullptr);
  EXPECT_TRUE(win::DispatchPendingMessage(true));
  win::SetWindowLayerDispatcher(nullptr);
  EXPECT_FALSE(win::DispatchPendingMessage(true));
}

}  // namespace
