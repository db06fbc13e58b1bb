// Fixed values of the set-up windows checked as the numbers themselves.
#include <gtest/gtest.h>

#include "platform/ui/gdi.h"
#include "setup/messages.h"
#include "setup/preparing_window.h"
#include "setup/setup_state.h"
#include "setup/tests/setup_fixture.h"

namespace setup_test {
namespace {

using namespace ui;

// Only Japanese (language code 0x11) asks the preparing window's fonts for
// the Shift-JIS character set (128); its neighbours keep the dialog's own.
TEST_F(SetupTest, PreparingWindowFontsTakeShiftJisOnlyForJapanese) {
  const struct {
    uint32_t language;
    BYTE charset;
  } cases[] = {{0x11, 128}, {0x10, 1}, {0x12, 1}, {0x09, 1}};  // 1: the dialog font's own
  for (const auto& c : cases) {
    setup::SetupState s;
    s.messageRow = setup::MessageRowIndex(0x201);
    s.languageCode = c.language;
    setup::ShowPreparingWindow(s);
    ASSERT_NE(s.preparing, nullptr);
    for (HFONT f : {s.boldFont, s.bodyFont}) {
      LOGFONTW lf{};
      ASSERT_NE(GetObjectW(f, sizeof lf, &lf), 0);
      EXPECT_EQ(lf.lfCharSet, c.charset) << c.language;
    }
    setup::DestroySetupWindows(s);
  }
}

}  // namespace
}  // namespace setup_test
