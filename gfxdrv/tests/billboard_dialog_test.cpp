// The poster tile picker, run from a template of the test's own as a
// caller of the library would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfxdrv/billboard_dialog.h"
#include "gfxdrv/tests/dialog_test_util.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"

using namespace ui;

namespace {

// The caller's template: tiles 4000-4024 in a 5 x 5 grid of 24 x 30 units,
// OK, Cancel, all and none.
std::vector<uint8_t> PickerTemplate() {
  win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  t.cx = 200, t.cy = 170;
  t.font_size = 8, t.font_face = u"MS Sans Serif";
  // Tile i goes to column i % 5 and row i / 5: tile 7, id 4007, lands at x = 6 + 2 * 24 = 54 and y
  // = 6 + 1 * 30 = 36. The casts are needed because a braced list refuses to narrow a computed int
  // to int16_t.
  for (int i = 0; i < 25; ++i)
    t.controls.push_back({BS_OWNERDRAW, 0, 4000 + i, int16_t(6 + (i % 5) * 24), int16_t(6 + (i / 5) * 30), 24, 30,
                          u"Button", u""});
  t.controls.push_back({BS_DEFPUSHBUTTON, 0, IDOK, 140, 6, 54, 14, u"Button", u"OK"});
  t.controls.push_back({0, 0, IDCANCEL, 140, 24, 54, 14, u"Button", u"Cancel"});
  t.controls.push_back({0, 0, 241, 140, 52, 54, 14, u"Button", u"All"});
  t.controls.push_back({0, 0, 4064, 140, 70, 54, 14, u"Button", u"None"});
  return win::EncodeDialogTemplate(t);
}

// The dialog procedure talks to its caller through globals: a test sets GridSize, PaperWidth and
// PaperHeight before Run, since SetUp leaves those alone, and afterwards reads TileSelected and
// Cancelled.
class BillboardDialogTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    test::ClearScript();
    // 7 is neither of the values the tests expect, and Selection counts it as selected, so a tile
    // the dialog never wrote shows up as a set bit.
    std::fill(std::begin(TileSelected), std::end(TileSelected), 7);
    Cancelled = 7;
    // sizeof counts the literal's terminator too, so 13 characters or 26 bytes are copied and the
    // title ends where it should.
    std::memcpy(Title, u"Poster Tiles", sizeof(u"Poster Tiles"));
  }
  void TearDown() override {
    test::ClearScript();
    RootTest::TearDown();
  }
  // Runs the dialog with the script's actions on it; the dialog's result.
  INT_PTR Run(std::function<void(HWND)> act) {
    // The action has to be queued first, because the modal call below returns only once the dialog
    // has ended. The action must therefore press OK or Cancel itself, and may capture the test's
    // locals by reference since they outlive the call.
    test::WhenIdle([act] { act(test::ModalDialog()); });
    // Kept in a named variable because the dialog call is handed a pointer into these bytes.
    const auto bytes = PickerTemplate();
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, BBDlgProc, 0);
  }
  // Bit i stands for tile 4000 + i, so a full 3 x 3 grid reads 0x1FF and a full 2 x 2 grid 0xF.
  uint32_t Selection() const {
    uint32_t mask = 0;
    for (int i = 0; i < kBBMaxTiles; ++i) mask |= (TileSelected[i] ? 1u : 0u) << i;
    return mask;
  }
};

TEST_F(BillboardDialogTest, ThreeByThreeHidesTheRestAndTogglesTheCentre) {
  GridSize = 3, PaperWidth = 850, PaperHeight = 1100;
  std::u16string title;
  uint32_t at_start = 0, after_click = 0;
  bool visible[25];
  const INT_PTR result = Run([&](HWND dlg) {
    title = GetWindowText(dlg);
    for (int i = 0; i < 25; ++i) visible[i] = IsWindowVisible(GetDlgItem(dlg, 4000 + i));
    at_start = Selection();
    // Tile 4004 is index 4, the middle of three rows of three; the press clears bit 4 and turns
    // 0x1FF into 0x1EF.
    test::PressDlgItem(dlg, 4004);
    after_click = Selection();
    ASSERT_EQ(SnapshotWindow(dlg, gfxtest::SnapshotPath("poster_tiles.png")), win::Status::Ok);
    // The centre tile is white inside a dotted border now; its neighbour
    // light grey.
    HDC dc = GetDC(GetDlgItem(dlg, 4003));
    RECT r;
    // The rectangle of tile 4003 also serves to place the sample in tile 4004 below, which relies
    // on the two being the same size.
    GetClientRect(GetDlgItem(dlg, 4003), &r);
    EXPECT_EQ(GetPixel(dc, r.right / 2, r.bottom - 6), RGB(0xC0, 0xC0, 0xC0));
    ReleaseDC(GetDlgItem(dlg, 4003), dc);
    dc = GetDC(GetDlgItem(dlg, 4004));
    EXPECT_EQ(GetPixel(dc, r.right / 2, r.bottom - 6), RGB(0xFF, 0xFF, 0xFF));
    ReleaseDC(GetDlgItem(dlg, 4004), dc);
    test::PressDlgItem(dlg, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(title, u"Poster Tiles");
  for (int i = 0; i < 25; ++i) EXPECT_EQ(visible[i], i < 9) << 4000 + i;
  EXPECT_EQ(at_start, 0x1FFu);
  EXPECT_EQ(after_click, 0x1EFu);
  EXPECT_EQ(Cancelled, 0);
}

TEST_F(BillboardDialogTest, NoneThenOkLeavesNothingSelectedAndCancelIsMarked) {
  GridSize = 2, PaperWidth = 1, PaperHeight = 1;
  EXPECT_EQ(Run([](HWND dlg) {
              test::PressDlgItem(dlg, 4064);
              test::PressDlgItem(dlg, IDOK);
            }),
            1);
  EXPECT_EQ(Selection(), 0u);
  EXPECT_EQ(Cancelled, 0);

  uint32_t all = 0;
  EXPECT_EQ(Run([&](HWND dlg) {
              // None goes first so that All has to set the tiles itself instead of finding them
              // already selected.
              test::PressDlgItem(dlg, 4064);
              test::PressDlgItem(dlg, 241);
              // Read before Cancel is pressed, so the check does not depend on what cancelling
              // leaves in TileSelected.
              all = Selection();
              test::PressDlgItem(dlg, IDCANCEL);
            }),
            0);
  EXPECT_EQ(all, 0xFu);
  EXPECT_EQ(Cancelled, 1);
}

// Tiles keep the paper's proportions inside the 5 x 5 area of tile 4000,
// centred across it and starting at its top.
TEST_F(BillboardDialogTest, TilesKeepThePapersProportions) {
  struct Case {
    int n;
    uint16_t w, h;
  } const kCases[] = {{1, 1, 1}, {2, 850, 1100}, {3, 1100, 850}, {5, 100, 400}, {4, 1000, 10}};
  for (const Case& c : kCases) {
    GridSize = c.n, PaperWidth = c.w, PaperHeight = c.h;
    RECT first{}, second{}, area{};
    Run([&](HWND dlg) {
      // The area: 5 x the template's first tile (24 x 30 units).
      RECT corner{6, 6, 0, 0}, unit{0, 0, 24, 30};
      // The template is in dialog units, which depend on the dialog's font; the mapping gives the
      // pixels that ItemRect also reports.
      MapDialogRect(dlg, &corner);
      MapDialogRect(dlg, &unit);
      area = {corner.left, corner.top, corner.left + 5 * unit.right, corner.top + 5 * unit.bottom};
      first = gfxtest::ItemRect(dlg, 4000);
      // Index n + 1 is the second tile of the second row, so it lies one tile right and one down
      // from the first: 4004 for a grid of three. A single tile has no such neighbour and is
      // compared with nothing.
      second = gfxtest::ItemRect(dlg, c.n > 1 ? 4000 + c.n + 1 : 4000);
      test::PressDlgItem(dlg, IDOK);
    });
    const int w = first.right - first.left, h = first.bottom - first.top;
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    SCOPED_TRACE(c.n);
    EXPECT_EQ(first.top, area.top);
    EXPECT_LE(w, aw / c.n);
    EXPECT_LE(h, ah / c.n);
    // One side must use up its whole share of the area, otherwise a smaller tile of the right
    // shape would pass too.
    EXPECT_TRUE(w == aw / c.n || h == ah / c.n);
    // Whole pixels cannot hold the ratio exactly, so the allowance grows as the short side
    // shrinks. For 1000 x 10 paper and a tile 3 pixels high it is 1.5 / 3 * 100 = 50 either way of
    // 100.
    EXPECT_NEAR(double(w) / h, double(c.w) / c.h, 1.5 / std::min(w, h) * std::max(1.0, double(c.w) / c.h));
    EXPECT_EQ(first.left - area.left, (aw - c.n * w) / 2);
    if (c.n > 1) {
      EXPECT_EQ(second.left, first.left + w);
      EXPECT_EQ(second.top, first.top + h);
    }
  }
}

TEST_F(BillboardDialogTest, AStateOutsideTheGridLaysOutNothing) {
  struct Case {
    int n;
    uint16_t w, h;
  } const kCases[] = {{0, 1, 1}, {6, 1, 1}, {-1, 1, 1}, {3, 0, 1}, {3, 1, 0}};
  // Grid sizes 0, 6 and -1 fall outside 1 to 5, and the last two cases have a paper side of zero,
  // which leaves no proportion to lay tiles out by.
  for (const Case& c : kCases) {
    GridSize = c.n, PaperWidth = c.w, PaperHeight = c.h;
    int shown = 0;
    Run([&](HWND dlg) {
      for (int i = 0; i < 25; ++i) shown += IsWindowVisible(GetDlgItem(dlg, 4000 + i)) ? 1 : 0;
      // A press on a tile or on All must not select anything either while no tile is laid out; OK
      // then ends the dialog as usual.
      test::PressDlgItem(dlg, 4000);
      test::PressDlgItem(dlg, 241);
      test::PressDlgItem(dlg, IDOK);
    });
    EXPECT_EQ(shown, 0) << c.n;
    EXPECT_EQ(Selection(), 0u) << c.n;
  }
}

}  // namespace
