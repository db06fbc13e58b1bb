// Fixed values of the playback driver checked as the numbers themselves.
#include <gtest/gtest.h>

#include <vector>

#include "comsvc/cs_module.h"
#include "gfxdrv/job_summary.h"
#include "gfxdrv/tests/job_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"

using namespace ui;

namespace {

constexpr int kSide = 48;

// The pixels of a white square after `draw` painted it.
template <class F>
std::vector<COLORREF> Pixels(F draw) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made to match the screen and not the memory DC: a new memory DC holds a monochrome bitmap, and
  // a bitmap made to match it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT r{0, 0, kSide, kSide};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw(dc);
  std::vector<COLORREF> out;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) out.push_back(GetPixel(dc, x, y));
  // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into a
  // DC.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

class PinnedSummaryIcons : public gfxtest::StartedJobTest {
 protected:
  void SetUp() override {
    StartedJobTest::SetUp();
    // Cleared here and again in TearDown, so no scripted step left by one test runs in another.
    test::ClearScript();
    dc->options = kOptionSummary | kNoAutoContinue;
    dc->pageData->quality = 1;
  }
  void TearDown() override {
    test::ClearScript();
    StartedJobTest::TearDown();
  }
};

// Each quality button (fast 372, normal 370, best 371) shows its PROPUI icon:
// 608, 606, 607 for colour pages, 652, 650, 651 for grey-only pages. Drawing
// the right icon again over the button changes nothing.
TEST_F(PinnedSummaryIcons, EachQualityButtonShowsItsIcon) {
  CSModule propui = nullptr;
  ASSERT_EQ(CSLoadLibrary(u"PROPUI.DLL", &propui), 0);
  const struct {
    uint16_t flags;
    WORD icons[3];
  } cases[] = {{0, {608, 606, 607}}, {2, {652, 650, 651}}};
  const int buttons[3] = {372, 370, 371};
  for (const auto& c : cases) {
    dc->pageData->pageFlags = c.flags;
    std::vector<COLORREF> shown[3], again[3];
    // Set up before the dialog is shown, because ShowJobSummaryDialog does not return while the
    // dialog is open. The step draws the buttons and then presses Cancel, which lets the call
    // below return.
    test::WhenIdle([&] {
      HWND dlg = test::ModalDialog();
      for (int i = 0; i < 3; ++i) {
        const auto draw_button = [&](HDC h) {
          DRAWITEMSTRUCT item{};
          item.CtlType = ODT_BUTTON;
          item.CtlID = UINT(buttons[i]);
          item.hwndItem = GetDlgItem(dlg, buttons[i]);
          item.hDC = h;
          item.rcItem = RECT{0, 0, kSide, kSide};
          // Sending the message directly makes the dialog paint into the test's own bitmap.
          SendMessageW(dlg, WM_DRAWITEM, WPARAM(buttons[i]), reinterpret_cast<LPARAM>(&item));
        };
        shown[i] = Pixels(draw_button);
        again[i] = Pixels([&](HDC h) {
          draw_button(h);
          HICON icon = LoadIconW(propui, MAKEINTRESOURCEW(c.icons[i]));
          ASSERT_NE(icon, nullptr) << c.icons[i];
          // Centres the icon: one 32 pixels wide starts at (48 - 32) / 2 = 8. The second drawing
          // must land exactly on the first for the pixels to agree.
          DrawIcon(h, (kSide - GetSystemMetrics(SM_CXICON)) / 2, (kSide - GetSystemMetrics(SM_CYICON)) / 2, icon);
          DestroyIcon(icon);
        });
      }
      test::PressDlgItem(dlg, IDCANCEL);
    });
    ShowJobSummaryDialog(dc);
    for (int i = 0; i < 3; ++i) {
      // Without this check, a step that never ran would leave two empty vectors, which compare
      // equal.
      ASSERT_FALSE(shown[i].empty());
      EXPECT_EQ(shown[i], again[i]) << "button " << buttons[i] << " flags " << c.flags;
    }
  }
  CSFreeLibrary(propui);
}

}  // namespace
