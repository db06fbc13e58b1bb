// Buttons on a page: captions that act for their radio buttons, value
// buttons, tiles, check boxes, and pictures on the button face.
#include "platform/ui/gdi.h"
#include "platform/ui/test_input.h"
#include "propui/buttons.h"
#include "propui/child_controls.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;
using Buttons = PropuiTest;

// Counts the activations its caption asks for.
class CountingLink : public CaptionLink {
 public:
  void Activate() override {
    ++activations;
    CaptionLink::Activate();
  }
  int activations = 0;
};

// Two radios of the layout group, the second tied to a caption by the
// link; the first chosen.
struct NormalAndFit {
  NormalAndFit(BaseDlg* page, CaptionLink* link) {
    group.Setup(page, 198, 9400, 290, 0, 1, 1, nullptr);
    normal.Setup(page, 198, 9401, 5767, 0, 1, 1, &group, nullptr);
    fit.Setup(page, 198, 9410, 5768, 0, 1, 1, &group, link);
    normal.SetValue(1);
    group.Normalise();
  }
  RadioGroup group;
  RadioWithBuddy normal, fit;
};

TEST_F(Buttons, ACaptionActsForItsRadioButton) {
  PageDialog page(198);
  CountingLink link;
  NormalAndFit radios(&page, &link);
  RadioGroup& group = radios.group;
  RadioWithBuddy &normal = radios.normal, &fit = radios.fit;
  TextButton caption;
  caption.Setup(&page, 198, 9410, 5655, 0, 1, 1, 0, &link);
  ASSERT_TRUE(page.Open());
  // A space on the focused caption selects its radio button.
  ui::SendMessageW(page.Item(5655), ui::WM_CHAR, u' ', 0);
  EXPECT_EQ(group.GetCurrent(), &fit);
  EXPECT_EQ(ui::SendMessageW(page.Item(5768), ui::BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(normal.GetValue(), 0);
  EXPECT_EQ(link.activations, 1);
  // A double click is a second press.
  ui::test::DoubleClick(page.Item(5655), 2, 2);
  EXPECT_EQ(link.activations, 3);
  // Another key does nothing.
  ui::SendMessageW(page.Item(5655), ui::WM_CHAR, u'x', 0);
  EXPECT_EQ(link.activations, 3);
  // The buddy follows the radio button's enabled state.
  fit.Enable(0);
  EXPECT_FALSE(caption.IsEnabled());
  EXPECT_FALSE(ui::IsWindowEnabled(page.Item(5655)));
}

// A label with a click link: pressing the mouse on it selects the radio
// button its link names; other messages are the label's.
TEST_F(Buttons, AClickLabelSelectsItsRadioButton) {
  PageDialog page(198);
  CountingLink link;
  NormalAndFit radios(&page, &link);
  ClickLabel label;
  label.Setup(&page, 198, 9406, 5655, 0, 1, 1, &radios.fit, &link);
  ASSERT_TRUE(page.Open());
  ui::SendMessageW(page.Item(5655), ui::WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(link.activations, 0);
  ui::test::Click(page.Item(5655), 2, 2);
  EXPECT_EQ(link.activations, 1);
  EXPECT_EQ(radios.group.GetCurrent(), &radios.fit);
  EXPECT_EQ(ui::SendMessageW(page.Item(5768), ui::BM_GETCHECK, 0, 0), 1);
  // Without a link a press is only the label's.
  ClickLabel alone;
  alone.Setup(&page, 198, 9406, 5655, 0, 1, 1, nullptr, nullptr);
  alone.Activate();
  EXPECT_EQ(link.activations, 1);
}

struct Target : ValueTarget {
  void SetAll(uint32_t v) override { values.push_back(v); }
  std::vector<uint32_t> values;
};

TEST_F(Buttons, ValueButtonsTilesAndCheckBoxes) {
  PageDialog page(198);
  Target target;
  ValueButton all;
  all.Setup(&page, 198, 0, 241, 0, 1, 1);
  all.SetInitialValue(0x1FF);
  all.SetTarget(&target);
  GridTile tile;
  tile.SetBit(0x80);
  tile.Setup(&page, 198, 0, 5651, 0, 1, 1);
  CheckBox box;
  box.Setup(&page, 198, 9520, 956, 0, 1, 1);
  ASSERT_TRUE(page.Open());
  // Left click and right press alike.
  ui::test::Click(page.Item(241), 2, 2);
  ui::test::RightClick(page.Item(241), 2, 2);
  EXPECT_EQ(target.values, (std::vector<uint32_t>{0x1FF, 0x1FF}));
  // A tile starts chosen; a click toggles it, a right press only redraws
  // and reports.
  EXPECT_EQ(tile.GetValue(), 0x80);
  tile.OnCommand(1);
  EXPECT_EQ(tile.GetValue(), 0);
  page.changes = 0;
  ui::test::RightClick(page.Item(5651), 2, 2);
  EXPECT_EQ(tile.GetValue(), 0);
  EXPECT_EQ(page.changes, 1);
  tile.SetValue(5);
  EXPECT_EQ(tile.GetValue(), 0x80);
  // The check box reports only a real change.
  page.changes = 0;
  box.Harvest();
  EXPECT_EQ(page.changes, 0);
  ui::test::Click(page.Item(956), 2, 2);
  EXPECT_EQ(box.GetValue(), 1);
  EXPECT_EQ(page.changes, 1);
  EXPECT_TRUE(box.IsChanged());
  box.Harvest();
  EXPECT_EQ(page.changes, 1);
}

TEST_F(Buttons, PicturesTakeTheFaceColour) {
  win::Module* propui = nullptr;
  ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
  PageDialog page(198);
  page.UseInstance(propui);
  page.LoadColours();
  ImageCtrl logo;
  logo.Setup(&page, 198, 9124, 309, 0, 1, 1, 712);
  ASSERT_TRUE(logo.Bitmap());
  ASSERT_TRUE(page.Open());
  auto corner = [&] {
    ui::HDC screen = ui::GetDC(nullptr);
    ui::HDC dc = ui::CreateCompatibleDC(screen);
    ui::HGDIOBJ old = ui::SelectObject(dc, logo.Bitmap());
    const ui::COLORREF c = ui::GetPixel(dc, 0, 0);
    ui::SelectObject(dc, old);
    ui::DeleteDC(dc);
    ui::ReleaseDC(nullptr, screen);
    return c;
  };
  EXPECT_EQ(corner(), ui::GetSysColor(ui::COLOR_BTNFACE));
  const int index = ui::COLOR_BTNFACE;
  const ui::COLORREF old_face = ui::GetSysColor(index), new_face = 0x336699;
  ui::SetSysColors(1, &index, &new_face);
  page.ResetColours();
  logo.Refresh();
  EXPECT_EQ(corner(), new_face);
  ui::SetSysColors(1, &index, &old_face);
  // An icon is left as it is.
  ImageCtrl icon;
  icon.Setup(&page, 198, 9125, 5651, 0, 1, 1, 633);
  EXPECT_TRUE(icon.Icon());
  EXPECT_FALSE(icon.Bitmap());
  BitmapAttributes r{};
  icon.LoadImage(4242);  // not in the table: the old record stays
  icon.GetImageRecord(&r);
  EXPECT_EQ(r.id, 633);
  page.Close();
  win::Module::Free(propui);
}

TEST(DisabledText, GreyIsDarkerPerChannelWhenItIsTheFace) {
  const int indexes[] = {ui::COLOR_GRAYTEXT, ui::COLOR_BTNFACE};
  const ui::COLORREF saved[] = {ui::GetSysColor(indexes[0]), ui::GetSysColor(indexes[1])};
  const std::pair<ui::COLORREF, ui::COLORREF> cases[] = {
      {0xC0C0C0, 0x808080}, {0x30A0C0, 0x006080}, {0x404041, 0x000001}, {0x3F3F3F, 0}};
  for (auto [grey, expected] : cases) {
    const ui::COLORREF both[] = {grey, grey};
    ui::SetSysColors(2, indexes, both);
    EXPECT_EQ(DisabledTextColour(), expected) << std::hex << grey;
  }
  const ui::COLORREF apart[] = {0x808080, 0xC0C0C0};
  ui::SetSysColors(2, indexes, apart);
  EXPECT_EQ(DisabledTextColour(), 0x808080u);
  ui::SetSysColors(2, indexes, saved);
}

}  // namespace
