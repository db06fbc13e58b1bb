// The iconic main window: the status icons in turn and the progress bar.
#include <gtest/gtest.h>

#include "platform/ui/gdi.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_iconic.h"
#include "watcher/tests/colour_dc.h"
#include "watcher/tests/status_dialog_fixture.h"

namespace {

TEST(StatusIconic, IconsTakeTurnsByState) {
  PrinterContext c;
  EXPECT_EQ(NextIconicIcon(c), 111);
  EXPECT_EQ(NextIconicIcon(c), 111);
  c.devState.jobOpen = 1;
  const uint16_t first = NextIconicIcon(c), second = NextIconicIcon(c);
  EXPECT_EQ(first + second, 111 + 112) << first << " " << second;
  EXPECT_NE(first, second);
  c.devState.eventError = 0x21100040;
  const uint16_t a = NextIconicIcon(c), b = NextIconicIcon(c);
  EXPECT_EQ(a + b, 113 + 114);
  EXPECT_NE(a, b);
}

class IconicBar : public ::testing::Test {
 protected:
  // The bar's middle row after painting a 40 x 40 window.
  std::vector<ui::COLORREF> Row(uint32_t start, uint32_t end, uint32_t current) {
    PrinterContext c;
    c.progressStart = start, c.progressEnd = end, c.progressCurrent = current;
    PaintIconic(c, dc, {0, 0, 40, 40});
    std::vector<ui::COLORREF> row;
    for (int x = 0; x < 40; ++x) row.push_back(ui::GetPixel(dc, x, 35));
    return row;
  }
  watchertest::ColourDC area{40, 40};
  ui::HDC dc = area.get();
};

TEST_F(IconicBar, EdgesFrameAndTheDonePart) {
  // Columns: 0 dark edge, 1 frame, 2..37 inside (36 pixels), 38 frame, 39 white edge.
  auto row = Row(0, 3000, 1500);
  EXPECT_EQ(row[0], 0x606060u);
  EXPECT_EQ(row[1], 0xC0C0C0u);
  EXPECT_EQ(row[2], 0x000000u);
  EXPECT_EQ(row[19], 0x000000u) << "half of 36 pixels";
  EXPECT_EQ(row[20], 0xC0C0C0u);
  EXPECT_EQ(row[39], 0xFFFFFFu);
  EXPECT_EQ(ui::GetPixel(dc, 20, 31), 0x606060u) << "the top edge";
  EXPECT_EQ(ui::GetPixel(dc, 20, 39), 0xFFFFFFu) << "the bottom edge";

  row = Row(0, 3000, 0);
  EXPECT_EQ(row[4], 0x000000u) << "at least 3 pixels";
  EXPECT_EQ(row[5], 0xC0C0C0u);
  row = Row(3000, 0, 0);  // counting down: all done
  EXPECT_EQ(row[37], 0x000000u);
  row = Row(500, 500, 500);
  EXPECT_EQ(row[2], 0xC0C0C0u) << "no filling without an extent";
}

// The main window's paint asks the dialog: its title becomes the status.
using watchertest::StatusDialog;
TEST_F(StatusDialog, TheIconicMainWindowTakesTheStatusTextAsTitle) {
  ui::ShowWindow(main, ui::SW_MINIMIZE);
  ui::SendMessageW(dialog, kWmPaintIconic, 0, 0);
  char16_t title[128] = {};
  ui::GetWindowTextW(main, title, 128);
  EXPECT_EQ(std::u16string(title), u"Ready");
}

}  // namespace
