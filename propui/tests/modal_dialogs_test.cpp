// The modal setting dialogs run under scripts, as a user answers them.
#include <filesystem>
#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/capabilities_dll.h"
#include "propui/modal_dialogs.h"
#include "propui/monitor_link.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Runs real modal dialogs and answers them from scripts. Run() blocks until its dialog closes, so
// a script is queued with WhenIdle beforehand, finds the dialog on screen, works its controls and
// presses a closing button. Whatever a test wants to know about the window is copied into locals
// by the script, because the window is gone when Run() returns. The dialogs share one settings
// record, so a value stored by one is the starting value of the next within a test.
class ModalDialogs : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui_), win::Status::Ok);
    ASSERT_EQ(caps_.OpenCapabilities(u"Office", u"LPT1:"), 1);
    link_ = std::make_unique<MonitorLink>(u"NewUI", u"Office");
    // The owner is small and sits close to the screen corner, which is what the placement test
    // measures against.
    owner_ = ui::CreateWindowExW(0, u"Static", u"Sheet", ui::WS_POPUP | ui::WS_VISIBLE, 10, 10, 60, 40, nullptr,
                                 nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    ui::DestroyWindow(owner_);
    // The link and the owner window are released before the module is freed, and the base fixture
    // is taken down last.
    link_.reset();
    win::Module::Free(propui_);
    PropuiTest::TearDown();
  }
  win::Module* propui_ = nullptr;
  CapabilitiesDll caps_;
  std::unique_ptr<MonitorLink> link_;
  ui::HWND owner_ = nullptr;
  SHEETSETTINGS settings_{};
};

TEST_F(ModalDialogs, ChoiceSavesOnlyAClearChoice) {
  struct Case {
    uint32_t before;
    int caption;  // 0 none, else the caption to press space on
    int button;
    uint32_t after;
  } cases[] = {{0, 6054, ui::IDOK, 1}, {1, 6053, ui::IDOK, 0}, {0, 0, ui::IDOK, 0},
               {7, 0, ui::IDOK, 1},    {0, 6054, ui::IDCANCEL, 0}, {7, 6053, ui::IDCANCEL, 7}};
  // OK stores 0 or 1: with no caption pressed, a flag of 7 is stored as 1. Cancel leaves even the
  // 7 alone.
  for (const Case& c : cases) {
    // The sum names the failing case: 7, 6053 and Cancel (2) give 6755. It differs for each row of
    // the table.
    SCOPED_TRACE(c.before * 100 + c.caption + c.button);
    settings_.HighResFlag = c.before;
    ChoiceDlg dlg(owner_, propui_, &settings_, &caps_, link_.get());
    ASSERT_EQ(dlg.IsReady(), 1);
    ui::test::WhenIdle([&] {
      ui::HWND w = ui::test::ModalDialog();
      // The space goes to the caption, not to the radio, so the caption has to pass the choice on.
      if (c.caption) ui::SendMessageW(ui::GetDlgItem(w, c.caption), ui::WM_CHAR, u' ', 0);
      ui::test::PressDlgItem(w, c.button);
    });
    // Run() returns 1 for Cancel as well, so its result does not tell whether anything was saved.
    EXPECT_EQ(dlg.Run(), 1);
    EXPECT_EQ(uint32_t(settings_.HighResFlag), c.after);
  }
}

TEST_F(ModalDialogs, PlacementHelpStyleAndPicture) {
  for (int os : {1, 3}) {
    CSSetOSVersionForTest(os);
    ChoiceDlg dlg(owner_, propui_, &settings_, &caps_, link_.get());
    ui::LONG_PTR ex_style = 0;
    ui::RECT placed{};
    // Starting from a failure value makes the check below fail if the script never ran.
    win::Status shot = win::Status::NotFound;
    ui::test::WhenIdle([&] {
      ui::HWND w = ui::test::ModalDialog();
      ex_style = ui::GetWindowLongPtrW(w, ui::GWL_EXSTYLE);
      ui::GetWindowRect(w, &placed);
      if (os == 3) {
        std::filesystem::create_directories(testing_support::TestBinDir() / "snapshots");
        shot = ui::SnapshotWindow(w, testing_support::TestBinDir() / "snapshots" / "choice_dialog.png");
      }
      ui::test::PressDlgItem(w, ui::IDCANCEL);
    });
    dlg.Run();
    // Version 1 must not get the context-help style, while version 3 must.
    EXPECT_EQ((ex_style & ui::WS_EX_CONTEXTHELP) != 0, os != 1) << os;
    // Larger than its owner near the corner: at the owner's left and top.
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 10);
    if (os == 3) {
      EXPECT_EQ(shot, win::Status::Ok);
    }
  }
  CSSetOSVersionForTest(0);
  // Without capabilities the dialog is not ready.
  ChoiceDlg loose(owner_, propui_, &settings_, nullptr, link_.get());
  EXPECT_EQ(loose.IsReady(), 0);
}

TEST_F(ModalDialogs, CustomSizeKeepsItsRange) {
  // The C12 takes 3 x 5 to 8.5 x 14 inches.
  auto run = [&](const char16_t* width, const char16_t* height, int units_button, int button,
                 std::u16string* error_text) {
    CustomSizeDlg dlg(owner_, propui_, &settings_, &caps_, link_.get());
    ui::test::WhenIdle([&] {
      ui::HWND w = ui::test::ModalDialog();
      // The units button is clicked before the texts are written, so both edits are filled under
      // the units they are meant to be read in.
      if (units_button) ui::test::Click(ui::GetDlgItem(w, units_button), 2, 2);
      ui::SetWindowTextW(ui::GetDlgItem(w, 550), width);
      ui::SetWindowTextW(ui::GetDlgItem(w, 551), height);
      ui::test::PressDlgItem(w, button);
    });
    // A refused size opens a second modal dialog above the first. One more script collects the
    // text of its child windows and closes it.
    if (error_text) {
      ui::test::WhenIdle([&] {  // the error, shown over the dialog
        ui::HWND e = ui::test::ModalDialog();
        for (ui::HWND c = ui::GetWindow(e, ui::GW_CHILD); c; c = ui::GetWindow(c, ui::GW_HWNDNEXT))
          *error_text += ui::GetWindowText(c) + u"|";
        ui::test::PressDlgItem(e, ui::IDOK);
      });
      // The size dialog is still open after the error, so it needs its own Cancel. Without it
      // Run() would not return.
      ui::test::WhenIdle([&] { ui::test::PressDlgItem(ui::test::ModalDialog(), ui::IDCANCEL); });
    }
    dlg.Run();
  };
  settings_.Units = 1;
  settings_.PaperWidthCustom = 2550;
  settings_.PaperHeightCustom = 3300;
  run(u"3", u"14", 0, ui::IDOK, nullptr);  // both ends of the range
  // The limits are inclusive: 3 x 300 = 900 and 14 x 300 = 4200.
  EXPECT_EQ(settings_.PaperWidthCustom, 900);
  EXPECT_EQ(settings_.PaperHeightCustom, 4200);
  run(u"8.5", u"5.000", 0, ui::IDOK, nullptr);
  EXPECT_EQ(settings_.PaperWidthCustom, 2550);
  EXPECT_EQ(settings_.PaperHeightCustom, 1500);
  // Millimetres: both edits read in the units chosen.
  run(u"210", u"297", 556, ui::IDOK, nullptr);
  EXPECT_EQ(settings_.Units, 0);
  // The conversion cuts down: 210 x 300 / 25.4 = 2480.3 gives 2480, and 297 mm gives 3507 from
  // 3507.9.
  EXPECT_EQ(settings_.PaperWidthCustom, 2480);
  EXPECT_EQ(settings_.PaperHeightCustom, 3507);
  // Out of range (also absurdly): the dialog stays open with the error the
  // range selects; Cancel then leaves everything as it was.
  for (const char16_t* width : {u"2", u"99999999"}) {
    std::u16string error;
    // The height, 279 mm or 3295 units, is in range, so only the width can cause the error. The
    // huge width must stay too large and not wrap round into the range.
    run(width, u"279", 0, ui::IDOK, &error);
    EXPECT_NE(error.find(u"at least 3 inches"), std::u16string::npos) << std::u16string(width).size();
    EXPECT_EQ(settings_.PaperWidthCustom, 2480);
    EXPECT_EQ(settings_.Units, 0);
  }
  // 216 mm is just over 8.5 inches.
  std::u16string error;
  // 216 mm converts to 2551 units, one above the maximum of 2550.
  run(u"216", u"279", 0, ui::IDOK, &error);
  EXPECT_NE(error.find(u"Paper Size"), std::u16string::npos) << std::string(error.begin(), error.end());
  run(u"100", u"200", 555, ui::IDCANCEL, nullptr);
  EXPECT_EQ(settings_.PaperWidthCustom, 2480);
  // The units button was clicked, but the choice is stored only with OK.
  EXPECT_EQ(settings_.Units, 0);
  CustomSizeDlg dlg(owner_, propui_, &settings_, &caps_, link_.get());
  EXPECT_EQ(dlg.RangeError(), CustomSizeDlg::kNarrowMinimumError);  // 3 in is under 4 in
  // Widest up to 10 in, narrowest from 4 in (1/300 in).
  struct Range {
    uint16_t min_width, max_width;
    uint32_t error;
  } ranges[] = {{1200, 3000, CustomSizeDlg::kOutOfRangeError},
                {1200, 3001, CustomSizeDlg::kWideRangeError},
                {1199, 3000, CustomSizeDlg::kNarrowMinimumError}};
  // Both limits belong to the first case: 4 inches is 1200 and 10 inches is 3000. One unit beyond
  // either one selects a different message.
  for (const Range& r : ranges) {
    PAPERRANGE range{};
    range.minWidth = r.min_width;
    range.maxWidth = r.max_width;
    EXPECT_EQ(CustomSizeDlg::RangeErrorOf(range), r.error) << r.min_width << " " << r.max_width;
  }
  win::Status shot = win::Status::NotFound;
  ui::test::WhenIdle([&] {
    ui::HWND w = ui::test::ModalDialog();
    std::filesystem::create_directories(testing_support::TestBinDir() / "snapshots");
    shot = ui::SnapshotWindow(w, testing_support::TestBinDir() / "snapshots" / "custom_size_dialog.png");
    ui::test::PressDlgItem(w, ui::IDCANCEL);
  });
  dlg.Run();
  EXPECT_EQ(shot, win::Status::Ok);
}

TEST_F(ModalDialogs, TileGridLaysOutCountsAndStoresTheMask) {
  // Bit i stands for tile i, which is control 4000 + i.
  settings_.OptionBits = 0b100101;  // tiles 0, 2 and 5
  TileGridDlg dlg(owner_, propui_, &settings_, &caps_, link_.get(), 2, 3, 2550, 3300);
  std::vector<bool> shown(25);
  std::vector<ui::RECT> rects(6);
  ui::RECT area{};
  std::u16string count_before, count_after, count_all;
  win::Status shot = win::Status::NotFound;
  ui::test::WhenIdle([&] {
    ui::HWND w = ui::test::ModalDialog();
    for (int i = 0; i < 25; ++i) shown[i] = ui::IsWindowVisible(ui::GetDlgItem(w, 4000 + i));
    // Tile 4024 never moves: it still has the first tile's place and size.
    ui::GetWindowRect(ui::GetDlgItem(w, 4024), &area);
    for (int i = 0; i < 6; ++i) ui::GetWindowRect(ui::GetDlgItem(w, 4000 + i), &rects[i]);
    count_before = ui::GetWindowText(ui::GetDlgItem(w, 4068));
    // Tile 1 was clear, so the click sets bit 1: the count goes from 3 to 4 and OK stores
    // 0b100111.
    ui::test::Click(ui::GetDlgItem(w, 4001), 3, 3);
    count_after = ui::GetWindowText(ui::GetDlgItem(w, 4068));
    std::filesystem::create_directories(testing_support::TestBinDir() / "snapshots");
    shot = ui::SnapshotWindow(w, testing_support::TestBinDir() / "snapshots" / "tile_grid_dialog.png");
    ui::test::PressDlgItem(w, ui::IDOK);
  });
  dlg.Run();
  // Two columns by three rows use the first six tiles. The rest must be hidden.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(shown[i], i < 6) << 4000 + i;
  EXPECT_EQ(count_before, u"3 chosen");
  EXPECT_EQ(count_after, u"4 chosen");
  EXPECT_EQ(settings_.OptionBits, 0b100111u);
  EXPECT_EQ(shot, win::Status::Ok);
  // Cells of a third of the area, narrowed to the page's shape, centred.
  const int area_w = 5 * (area.right - area.left), area_h = 5 * (area.bottom - area.top);
  int cw = area_w / 3, ch = area_h / 3;
  // The cell shrinks in one direction only. With 100 by 100 to start from, 2550 * 100 / 3300 = 77,
  // so the width becomes 77 and the height stays. Multiplying before dividing matters, as the
  // positions are compared exactly.
  if (cw > 2550 * ch / 3300)
    cw = 2550 * ch / 3300;
  else
    ch = 3300 * cw / 2550;
  const int x0 = area.left + (area_w - 2 * cw) / 2;
  for (int i = 0; i < 6; ++i) {
    // Tiles run row by row: tile 5 is in column 1 of row 2. Only the left edge has a centring
    // offset; the rows start at the top of the area.
    EXPECT_EQ(rects[i].left, x0 + (i % 2) * cw) << i;
    EXPECT_EQ(rects[i].top, area.top + (i / 2) * ch) << i;
    EXPECT_EQ(rects[i].right - rects[i].left, cw) << i;
    EXPECT_EQ(rects[i].bottom - rects[i].top, ch) << i;
  }

  // All, none, and Cancel leaving the mask as it was.
  TileGridDlg again(owner_, propui_, &settings_, &caps_, link_.get(), 3, 3, 1, 1);
  std::u16string opened, all, none;
  ui::test::WhenIdle([&] {
    ui::HWND w = ui::test::ModalDialog();
    opened = ui::GetWindowText(ui::GetDlgItem(w, 4068));
    ui::test::PressDlgItem(w, 4066);
    all = ui::GetWindowText(ui::GetDlgItem(w, 4068));
    ui::test::PressDlgItem(w, 4067);
    none = ui::GetWindowText(ui::GetDlgItem(w, 4068));
    ui::test::PressDlgItem(w, ui::IDCANCEL);
  });
  again.Run();
  // The mask stored by the first dialog is the starting point here, hence four.
  EXPECT_EQ(opened, u"4 chosen");  // the last of the nine, bit 8 clear, starts cleared too
  EXPECT_EQ(all, u"9 chosen");
  EXPECT_EQ(none, u"0 chosen");
  // The screen showed no tile chosen when Cancel was pressed, yet the stored mask keeps its four
  // bits.
  EXPECT_EQ(settings_.OptionBits, 0b100111u);
}

}  // namespace
