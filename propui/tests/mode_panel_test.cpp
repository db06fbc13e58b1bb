// The layout-mode panel on page 198 taking its followers through mode
// changes.
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "propui/mode_controls.h"
#include "propui/mode_panel.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Takes a layout panel through mode changes and checks what its followers do: pictures, check
// boxes, the two-sided group and a caption. The fixture hands the panel its picture, image and two
// boxes, after which SetMode alone drives them. A mode change reaches followers as ApplyMode with
// a phase, 2 for tearing the old mode down, 1 for setting the new one up, and 0 for a quiet
// change. Tests of windows open the page first, while the two-sided test works on control state
// only.
std::vector<std::pair<int, int>> g_calls;  // (item, phase) in call order

// Notes each call before passing it to the base class, so the box still behaves normally. One
// shared list is used because the order between boxes is what counts.
class RecordingBox : public ModeCheckBox {
 public:
  void ApplyMode(uint16_t mode, int phase) override {
    g_calls.emplace_back(GetItemId(), phase);
    ModeCheckBox::ApplyMode(mode, phase);
  }
};

class ModePanelTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    // The list is global and would otherwise carry calls over from an earlier test.
    g_calls.clear();
    panel.Setup(&page, 198, 9420, 290, 0, 1, 1, nullptr);
    picture.Setup(&page, 198, 9422, 299, 0, 1, 1, 690);
    image.Setup(&page, 198, 9525, 5766, 0, 1, 1, 0);
    mirror.Setup(&page, 198, 9441, 386, 0, 1, 1);
    edge.Setup(&page, 198, 9442, 378, 0, 1, 1);
    panel.SetPicture(&picture);
    panel.SetImageLink(&image);
    panel.RegisterModeCheckBox(&mirror);
    panel.RegisterModeCheckBox(&edge);
  }
  PageDialog page{198};
  ModePanel panel;
  ModePictureCtrl picture;
  PanelImageCtrl image;
  Mode396CheckBox mirror;
  LayoutCheckBox edge;
};

TEST_F(ModePanelTest, PanelTextAndPictures) {
  ASSERT_TRUE(page.Open());
  panel.SetMode(394);
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(290)));
  EXPECT_EQ(picture.ImageId(), 690);
  panel.SetMode(399);
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(290)));
  // The buffer starts with a letter, so the check fails if no empty text is written into it.
  char16_t text[64] = {u'x'};
  ui::GetWindowTextW(page.Item(290), text, 64);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(image.ImageId(), 699);
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(5766)));
  const struct {
    uint16_t mode, picture;
  } pictures[] = {{397, 693}, {398, 694}, {395, 691}, {374, 689}, {392, 681}, {396, 774}, {12, 690}};
  // Mode 12 has no picture of its own and falls back to 690, the one used for mode 394.
  for (const auto& p : pictures) {
    panel.SetMode(p.mode);
    EXPECT_EQ(picture.ImageId(), p.picture) << p.mode;
    EXPECT_EQ(panel.GetMode(), p.mode);
  }
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(5766)));
  // SetMode was called nine times above, and at least eight of those must have reported a change
  // to the page.
  EXPECT_GE(page.changes, 8);
}

TEST_F(ModePanelTest, TheModeSetsClearsAndRevertsTheBoxes) {
  // Both boxes start at 1, so a 0 in the table below means that the mode cleared the box.
  mirror.SetInitialValue(1);
  edge.SetInitialValue(1);
  ASSERT_TRUE(page.Open());
  const struct {
    uint16_t mode;
    int mirror, edge;
  } steps[] = {{396, 1, 1}, {395, 0, 1}, {398, 1, 1}, {394, 0, 0}, {399, 1, 0}, {392, 0, 0}};
  // The order of the steps matters. Mode 395 clears the mirror box and 398 brings its 1 back, so a
  // clearing mode does not lose the value for good. The edge box goes to 0 in 394 and stays there
  // through 399 and 392.
  for (const auto& s : steps) {
    panel.SetMode(s.mode);
    EXPECT_EQ(mirror.GetValue(), s.mirror) << s.mode;
    EXPECT_EQ(edge.GetValue(), s.edge) << s.mode;
  }
  // The box shows its value where the mode shows it.
  panel.SetMode(396);
  panel.SetMode(398);
  EXPECT_EQ(ui::SendMessageW(page.Item(386), ui::BM_GETCHECK, 0, 0), 1);
  // Forbidden by the media: disabled outside mode 392.
  mirror.SetForbidden(1);
  panel.SetMode(399);
  EXPECT_FALSE(mirror.IsEnabled());
  EXPECT_FALSE(ui::IsWindowEnabled(page.Item(386)));
  panel.SetMode(392);
  EXPECT_TRUE(mirror.IsEnabled());
  mirror.SetForbidden(0);
  // Mode 392 ignores the ban, so whether it was lifted shows only in another mode.
  panel.SetMode(398);
  EXPECT_TRUE(mirror.IsEnabled());
}

TEST_F(ModePanelTest, LeavingItemsGoBeforeEnteringOnesCome) {
  RecordingBox a, b;
  a.Setup(&page, 198, 9446, 5650, 0, 1, 1);
  b.Setup(&page, 198, 9556, 4206, 0, 1, 1);
  panel.RegisterModeCheckBox(&a);
  panel.RegisterModeCheckBox(&b);
  panel.RegisterModeCheckBox(&a);  // once only
  ASSERT_TRUE(page.Open());
  panel.SetMode(397);
  // Every box is torn down before the first one is set up. Going box by box would let a new item
  // appear while an old one is still there. A double registration would add further 9446 entries.
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{9446, 2}, {9556, 2}, {9446, 1}, {9556, 1}}));
  g_calls.clear();
  panel.UnregisterModeCheckBox(&a);
  panel.SetModeQuiet(398);
  // The quiet change makes a single pass with phase 0, and the unregistered box is no longer
  // called.
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{9556, 0}}));
}

}  // namespace

namespace {

// GetWindowRect answers in screen coordinates. The RECT is mapped to the page as two POINTs, hence
// the count of 2.
int TopOf(ui::HWND page, int id) {
  ui::RECT r{};
  ui::GetWindowRect(ui::GetDlgItem(page, id), &r);
  ui::MapWindowPoints(nullptr, page, reinterpret_cast<ui::POINT*>(&r), 2);
  return r.top;
}

TEST_F(ModePanelTest, MirrorBoxMovesFor398And399) {
  ASSERT_TRUE(page.Open());
  ui::HWND w = page.window();
  const int row = TopOf(w, 5501) - TopOf(w, 5500);
  const int start = TopOf(w, 386);
  // With a row height of zero, the checks below could not tell a moved box from one level with its
  // neighbour.
  ASSERT_GT(row, 0);
  panel.SetMode(398);  // one row above the edge-to-edge box
  EXPECT_EQ(TopOf(w, 386), TopOf(w, 378) - row);
  // The panel remembers where the box was before the move.
  EXPECT_EQ(panel.SavedTop(0), start);
  ui::RECT r{};
  ui::GetWindowRect(ui::GetDlgItem(w, 956), &r);
  ui::MapWindowPoints(nullptr, w, reinterpret_cast<ui::POINT*>(&r), 2);
  panel.SetMode(399);  // four pixels below the proportions box
  EXPECT_EQ(TopOf(w, 386), r.bottom + 4);
  panel.SetMode(398);  // a new entry moves again
  EXPECT_EQ(TopOf(w, 386), TopOf(w, 378) - row);
  panel.SetMode(398);  // staying: no second move
  // A second move would have saved the 398 position. The saved top is still the one from mode 399,
  // so nothing moved.
  EXPECT_EQ(panel.SavedTop(0), r.bottom + 4);
}

}  // namespace

namespace {

TEST_F(ModePanelTest, TwoSidedFollowsTheMode) {
  LayoutModeGroup sides;
  ModeRadio long_edge, short_edge, off;
  ImageCtrl link;
  BaseCtrl caption_box;
  sides.Setup(&page, 199, 9460, 262, 0, 1, 1, nullptr);
  long_edge.Setup(&page, 199, 9462, 264, 0, 1, 1, 683, &sides);
  short_edge.Setup(&page, 199, 9463, 265, 0, 1, 1, 684, &sides);
  off.Setup(&page, 199, 9464, 263, 0, 1, 1, 682, &sides);
  link.Setup(&page, 199, 9461, 376, 0, 1, 1, 0);
  caption_box.Setup(&page, 199, 9440, 310, 0, 1, 1);
  sides.SetImageLink(&link);
  sides.SetCaptionBox(&caption_box);
  short_edge.SetValue(1);
  sides.Normalise();
  // Phase 2 must leave the choice alone; only the set-up that follows may replace it.
  sides.ApplyMode(395, 2);  // tear-down changes no choice
  EXPECT_EQ(sides.GetCurrent(), &short_edge);
  sides.ApplyMode(395, 1);  // outside 374: "off"
  EXPECT_EQ(sides.GetCurrent(), &off);
  EXPECT_EQ(link.ImageId(), 682);
  EXPECT_TRUE(caption_box.IsEnabled());
  // The choice drives two followers: the linked image takes the radio's picture, and the caption
  // box is enabled only while "off" is chosen.
  sides.Select(&long_edge);
  EXPECT_EQ(link.ImageId(), 683);
  EXPECT_FALSE(caption_box.IsEnabled());
  sides.Select(&off);
  sides.ApplyMode(374, 1);  // "off" is not kept in two-sided mode
  EXPECT_TRUE(sides.IsMode374());
  EXPECT_EQ(sides.GetCurrent(), &long_edge);
  sides.Select(&short_edge);
  // Unlike "off", short edge is valid in mode 374, so it is kept and not replaced by long edge.
  sides.ApplyMode(374, 0);
  EXPECT_EQ(sides.GetCurrent(), &short_edge);
}

}  // namespace

namespace {

TEST_F(ModePanelTest, CaptionBoxTakesItsCaptionAlong) {
  CaptionCheckBox box;
  LabelCtrl caption;
  ClickLink link;
  box.Setup(&page, 198, 9440, 378, 0, 1, 1);
  caption.Setup(&page, 198, 9448, 5756, 0, 1, 1);
  // The link joins the two: the box calls it, and it reaches the caption as its partner.
  link.SetPartner(&caption);
  box.SetCaptionLink(&link);
  ASSERT_TRUE(page.Open());
  box.Enable(0);
  EXPECT_FALSE(caption.IsEnabled());
  // The value is set while the box is disabled and before it is registered, so the 0 below comes
  // from the mode change.
  box.SetValue(1);
  panel.RegisterModeCheckBox(&box);
  panel.SetMode(397);  // cleared in booklet mode
  EXPECT_EQ(box.GetValue(), 0);
  box.Enable(1);
  EXPECT_TRUE(caption.IsEnabled());
}

}  // namespace
