// The preview panel beside a sheet window: where it stands and follows,
// how its items are laid out, what it hands the preview library, and a
// picture of it in each layout mode.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/base_dlg.h"
#include "propui/preview_panel.h"
#include "propui/sheet_settings.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Stands in for the sheet that owns the panel. Tests change its public fields to steer what the
// panel reads, and look at attached, draws and drawn to see what the panel did.
class TestHost : public PreviewHost {
 public:
  uint32_t GetUIFlags() const override { return flags; }
  ui::HINSTANCE PreviewInstance() const override { return nullptr; }
  UiColours* PreviewColours() override { return &colours; }
  uint16_t CurrentLayoutModeId() const override { return mode; }
  void DrawPreview(ui::HWND panel, uint16_t group, uint16_t kind, PreviewDrawRecord* record) override {
    // The slot counts only if exactly one of the four items is filled: {null, null, p, null} is
    // noted as 2, while none or several are noted as -1.
    int slot = -1, set = 0;
    for (int i = 0; i < 4; ++i)
      if (record->items[i]) slot = i, ++set;
    draws.emplace_back(kind, set == 1 ? slot : -1);
    // Without an entry the call is just recorded. With the library loaded, its return values are
    // added up for the test to compare.
    if (entry) drawn += entry(panel, group, kind, record, &settings);
  }
  // The sheet's string, at most the characters asked for.
  std::u16string PreviewString(uint16_t id, int max_chars) const override {
    return id == 3802 ? caption.substr(0, size_t(max_chars)) : u"";
  }
  ui::HWND FirstPageWindow() const override { return page; }
  void OnPreviewAttached() override { ++attached; }

  // The bit that asks for a preview; without it Attach makes no panel.
  uint32_t flags = 0x2000;
  std::u16string caption = u"Preview";
  uint16_t mode = 395;
  ui::HWND page = nullptr;
  int attached = 0, drawn = 0;
  UiColours colours{};
  SHEETSETTINGS settings{};
  DrawGPreviewDMProc entry = nullptr;
  std::vector<std::pair<uint16_t, int>> draws;  // kind, slot
};

// Gives an item's place in the panel's client coordinates, so places can be compared after the
// sheet has moved. A RECT is mapped as two points, its opposite corners.
ui::RECT ItemRect(ui::HWND panel, int id) {
  ui::RECT r{};
  ui::GetWindowRect(ui::GetDlgItem(panel, id), &r);
  ui::MapWindowPoints(nullptr, panel, reinterpret_cast<ui::POINT*>(&r), 2);
  return r;
}

// The panel holds on to the host it is built with, so host is declared first and outlives it.
class PreviewPanelTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    // The panel's expected places follow from this position and size: left 20, top 30, 400 by 300.
    sheet = ui::CreateWindowExW(0, u"Static", u"Sheet", ui::WS_POPUP | ui::WS_VISIBLE, 20, 30, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
  }
  void TearDown() override {
    // Detaches while the sheet still exists, because its window procedure has to be put back. Some
    // tests have detached already, so a second call must do no harm.
    panel.Detach();
    ui::DestroyWindow(sheet);
    PropuiTest::TearDown();
  }
  TestHost host;
  PreviewPanel panel{host};
  ui::HWND sheet = nullptr;
};

TEST_F(PreviewPanelTest, NoPreviewFlagNoPanel) {
  // Leaves 0x09F0: the other bits stay set, so the missing panel can be put down to the one bit.
  host.flags = 0x29F0 & ~0x2000u;
  const auto proc = ui::GetWindowLongPtrW(sheet, ui::GWLP_WNDPROC);
  // Attach returns 1 here too, so its result does not tell whether there is a panel; Window does.
  EXPECT_EQ(panel.Attach(sheet), 1);
  EXPECT_EQ(panel.Window(), nullptr);
  EXPECT_EQ(host.attached, 0);
  EXPECT_EQ(ui::GetWindowLongPtrW(sheet, ui::GWLP_WNDPROC), proc);
}

// The frame's caption keeps up to 200 characters of its string.
TEST_F(PreviewPanelTest, TheFrameCaptionKeepsUpToTwoHundredCharacters) {
  for (const size_t length : {200u, 201u}) {
    SCOPED_TRACE(length);
    // At 200 the Z is the last character kept, at 201 the first one lost. The host cuts to the
    // count it is asked for, so a panel asking for fewer than 200 would fail the first pass.
    host.caption = std::u16string(length - 1, u'c') + u"Z";
    EXPECT_EQ(panel.Attach(sheet), 1);
    ASSERT_TRUE(panel.GroupWindow());
    EXPECT_EQ(ui::GetWindowText(panel.GroupWindow()), host.caption.substr(0, 200));
    // Detached in each pass so that the next Attach builds the frame anew with the longer caption.
    panel.Detach();
  }
}

TEST_F(PreviewPanelTest, StandsAtTheSheetsRightEdgeAndFollowsIt) {
  // Kept from before Attach, which replaces the procedure; Detach must bring back this very one.
  const auto proc = ui::GetWindowLongPtrW(sheet, ui::GWLP_WNDPROC);
  EXPECT_EQ(panel.Attach(sheet), 1);
  ASSERT_TRUE(panel.Window());
  EXPECT_EQ(host.attached, 1);
  ui::RECT r{};
  ui::GetWindowRect(panel.Window(), &r);
  // The sheet's right edge: 20 + 400.
  EXPECT_EQ(r.left, 420);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 160);  // four tenths of 400
  EXPECT_EQ(r.bottom - r.top, 300);
  EXPECT_EQ(ui::GetWindowText(panel.GroupWindow()), u"Preview");
  EXPECT_EQ(reinterpret_cast<ui::WNDPROC>(ui::GetWindowLongPtrW(sheet, ui::GWLP_WNDPROC)),
            &PreviewPanel::SheetMoveHook);
  // Mode 394, then a larger sheet: the top three stay, 5904 moves up.
  const ui::RECT first = ItemRect(panel.Window(), 5901), text = ItemRect(panel.Window(), 5902),
                 arrow = ItemRect(panel.Window(), 5903);
  // Set before the move, because no Relayout is called: the hook that sees the sheet move has to
  // bring in the new mode along with the new size.
  host.mode = 394;
  ui::MoveWindow(sheet, 50, 40, 450, 360, 1);
  ui::GetWindowRect(panel.Window(), &r);
  // Again the right edge, 50 + 450, with a width of four tenths of 450, which is 180.
  EXPECT_EQ(r.left, 500);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 180);
  EXPECT_EQ(r.bottom - r.top, 360);
  const ui::RECT second = ItemRect(panel.Window(), 5904);
  EXPECT_EQ(ItemRect(panel.Window(), 5901).top, first.top);
  EXPECT_EQ(ItemRect(panel.Window(), 5902).top, text.top);
  EXPECT_EQ(ItemRect(panel.Window(), 5903).top, arrow.top);
  // In mode 394 the second picture takes the place of the first instead of standing below it.
  EXPECT_EQ(second.top, first.top);
  EXPECT_EQ(ItemRect(panel.Window(), 5900).right, 180 - 3);
  // A click on the panel hands the focus back to the sheet.
  ui::SetFocus(panel.Window());
  ui::test::Click(panel.Window(), 2, 2);
  EXPECT_EQ(ui::GetFocus(), sheet);
  panel.Detach();
  EXPECT_EQ(ui::GetWindowLongPtrW(sheet, ui::GWLP_WNDPROC), proc);
}

TEST(PreviewLayout, ArithmeticOfThePanel) {
  // S = min(W - 12, (H + 4 el + 22 - 5 th - 54) / 3.3)
  const struct {
    int w, h, th, el, s;
  } sizes[] = {{160, 400, 13, 0, 91}, {60, 400, 13, 0, 48}, {200, 500, 16, 2, 120}, {300, 80, 13, 0, -5}};
  // For 160 by 400 the height decides: (400 + 22 - 65 - 54) / 3.3 = 91.8, cut to 91, against 148
  // from the width. A width of 60 gives 48. At a height of 80 the result is -17 / 3.3, cut towards
  // zero to -5, so a panel that is too small yields a negative size.
  for (const auto& c : sizes) EXPECT_EQ(PreviewPictureSize(c.w, c.h, c.th, c.el), c.s) << c.w << "x" << c.h;
  const PreviewPlaces p = LayoutPreviewPanel(160, 400, 13, 0, 395);
  // The pictures are 91 square and centred, (160 - 91) / 2 = 34. Between them stand two text lines
  // of 13 and a 32 by 32 arrow; three text lines follow the second picture.
  const ui::RECT expected[7] = {{3, 0, 157, 397},    {34, 16, 125, 107},  {6, 108, 154, 134}, {64, 134, 96, 166},
                                {34, 167, 125, 258}, {6, 259, 154, 298}, {6, 298, 154, 394}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p.items[i].left, expected[i].left) << 5900 + i;
    EXPECT_EQ(p.items[i].top, expected[i].top) << 5900 + i;
    EXPECT_EQ(p.items[i].right, expected[i].right) << 5900 + i;
    EXPECT_EQ(p.items[i].bottom, expected[i].bottom) << 5900 + i;
  }
  EXPECT_FALSE(p.keeps_top);
  const PreviewPlaces normal = LayoutPreviewPanel(160, 400, 13, 0, 394);
  EXPECT_TRUE(normal.keeps_top);
  EXPECT_EQ(normal.items[4].top, 16);
  // The picture's top, its 91 pixels and a gap of 1, then three lines of 13: 147.
  EXPECT_EQ(normal.items[6].top, 16 + 92 + 39);
}

TEST_F(PreviewPanelTest, EachPictureItemDrawsItsKindInItsSlot) {
  ASSERT_EQ(panel.Attach(sheet), 1);
  ui::HDC dc = ui::GetDC(panel.Window());
  const struct {
    uint16_t item, kind;
    int slot;
  } items[] = {{5901, 3, 0}, {5903, 4, 1}, {5904, 24, 2}, {5906, 32, 3}, {5902, 0, -1}};
  for (const auto& i : items) {
    // Cleared so that each item is judged by its own call alone.
    host.draws.clear();
    ui::DRAWITEMSTRUCT dis{};
    dis.CtlType = ui::ODT_BUTTON;
    dis.CtlID = i.item;
    dis.itemAction = ui::ODA_DRAWENTIRE;
    dis.hwndItem = ui::GetDlgItem(panel.Window(), i.item);
    dis.hDC = dc;
    ui::GetClientRect(dis.hwndItem, &dis.rcItem);
    // Sent by hand, with no library entry set, so what is tested is the kind and slot chosen and
    // not any pixels. Item 5902 is text and must draw nothing.
    ui::SendMessageW(panel.Window(), ui::WM_DRAWITEM, i.item, reinterpret_cast<ui::LPARAM>(&dis));
    if (i.kind)
      EXPECT_EQ(host.draws, (std::vector<std::pair<uint16_t, int>>{{i.kind, i.slot}})) << i.item;
    else
      EXPECT_TRUE(host.draws.empty());
  }
  ui::ReleaseDC(panel.Window(), dc);
}

// In every layout mode the panel draws each of its four pictures once.
TEST_F(PreviewPanelTest, EveryModeDrawsTheFourPictures) {
  win::Module* prevdraw = nullptr;
  ASSERT_EQ(win::Module::Load(u"PREVDRAW.DLL", &prevdraw), win::Status::Ok);
  host.entry = reinterpret_cast<DrawGPreviewDMProc>(prevdraw->Symbol("DrawGPreviewDM"));
  ASSERT_TRUE(host.entry);
  PageDialog page{198};
  ASSERT_TRUE(page.Open());
  host.page = page.window();
  // The page window serves as the sheet too, so the panel hooks the same window that host.page
  // names.
  ASSERT_EQ(panel.Attach(page.window()), 1);
  ASSERT_TRUE(panel.Window());
  const struct {
    uint16_t mode, code;
    int radio;
  } modes[] = {{394, 0, 5767}, {399, 1, 5768},  {397, 32, 5769}, {398, 8, 5770},
               {395, 16, 5771}, {374, 0, 5772}, {392, 4, 5773},  {396, 0, 5774}};
  for (const auto& m : modes) {
    host.mode = m.mode;
    // Starts from zero so that no value of the previous mode is carried over.
    host.settings = {};
    host.settings.PrintModeCode = m.code;
    host.settings.Copies = 2;
    host.settings.PrintQuality = 2;
    host.settings.ScaleFactor = 3;
    host.settings.OptionBits = 0b101010101;
    host.settings.PagesPerSheet = 4;
    // Modes 394, 374 and 396 share print code 0; the duplex value and Flag9441 tell them apart.
    host.settings.Duplex = m.mode == 374 ? 2 : 1;
    host.settings.Flag9441 = m.mode == 396;
    ui::SendMessageW(page.Item(m.radio), ui::BM_SETCHECK, 1, 0);
    panel.Relayout();
    // Reset after Relayout, so any drawing that the new layout itself causes is not counted.
    host.drawn = 0;
    // Drawing the panel (into the test's root) paints every item.
    ASSERT_EQ(ui::SnapshotWindow(panel.Window(), root() / "panel.png"), win::Status::Ok);
    EXPECT_EQ(host.drawn, 4) << m.mode;  // the four picture items, each drawn once
    // BM_SETCHECK does not clear the other radios of a group, so this one is unchecked before the
    // next mode.
    ui::SendMessageW(page.Item(m.radio), ui::BM_SETCHECK, 0, 0);
  }
  // The panel lets go of the page before its window is destroyed. The library is freed last,
  // because host.entry points into it and a living panel could still call it.
  panel.Detach();
  page.Close();
  win::Module::Free(prevdraw);
}

}  // namespace
