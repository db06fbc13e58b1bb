// The Layout page with every control that follows the layout mode bound as
// the sheet binds it, clicked as a user: the panel, the mode's own items,
// the mirror and reverse-order boxes, the two-sided group.
#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "propui/capabilities_dll.h"
#include "propui/feature_linker.h"
#include "propui/mode_controls.h"
#include "propui/mode_panel.h"
#include "propui/print_mode_group.h"
#include "propui/sheet_logic.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// The index gives the radio's control id: 398 stands at index 3, so its radio is 5770. Bind lists
// the radios' items in the same order, and ClickMode relies on it.
constexpr uint16_t kModes[8] = {394, 399, 397, 398, 395, 374, 392, 396};  // radios 5767..5774

// Binds the controls before any window exists; a test then calls OpenPage, clicks radios with
// ClickMode and reads the result both from the control objects and from the windows themselves.
class LayoutPageTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    AddPrinter(u"Basic", u"LPT3:", u"CV Brevant B87 Printer");
    ASSERT_EQ(caps.OpenCapabilities(u"Basic", u"LPT3:"), 1);
    // The page takes this module as its instance, so it has to be loaded before the page opens.
    // The fixture owns it and frees it in TearDown.
    ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
    page.UseCapabilities(&caps);
    page.UseInstance(propui);
    logic.AttachSheet(&caps);
    Bind();
  }
  // The page closes before its module is freed, because its window was made with that module as
  // instance.
  void TearDown() override {
    page.Close();
    win::Module::Free(propui);
    PropuiTest::TearDown();
  }

  // Works in a fixed order: set up each control, link them to one another, give the groups their
  // starting choices, then load the first mode. It needs the logic already attached to the sheet,
  // since the mode list takes its table from there.
  void Bind() {
    BaseDlg* o = &page;
    const uint16_t p = 198;
    // The panel and the mode group are separate items that both stand on control 290.
    panel.Setup(o, p, 9420, 290, 0, 1, 1, nullptr);
    modes.Setup(o, p, 9400, 290, 0, 1, 1, nullptr);
    sides.Setup(o, p, 9460, 262, 0, 1, 1, nullptr);
    scale.Setup(o, p, 9480, 0, 0, 1, 1, nullptr);
    per_sheet.Setup(o, p, 9500, 0, 0, 1, 1, nullptr);
    booklet.Setup(o, p, 9550, 0, 0, 1, 1, nullptr);
    frame.Setup(o, p, 9554, 4204, 0, 1, 1, nullptr);
    text_list.Setup(o, p, 9406, 5655, 0, 1, 1);
    mode_list.Setup(o, p, 9403, 297, 0, 1, 1, KeyedList::kComboBox, logic.TableFor(9403, false));
    picture.Setup(o, p, 9422, 299, 0, 1, 1, 690);
    image_link.Setup(o, p, 9525, 5766, 0, 1, 1, 0);
    side_image.Setup(o, p, 9461, 376, 0, 1, 1, 682, &sides);
    reverse_image.Setup(o, p, 9444, 409, 0, 1, 1, 695, &panel);
    mirror_image.Setup(o, p, 9445, 406, 0, 1, 1, 692, &panel);
    mirror.Setup(o, p, 9441, 386, 0, 1, 1);
    reverse.Setup(o, p, 9442, 378, 0, 1, 1);
    proportions.Setup(o, p, 9520, 956, 0, 1, 1);
    cover.Setup(o, p, 9555, 4205, 0, 1, 1);
    fold.Setup(o, p, 9556, 4206, 0, 1, 1);
    long_edge.Setup(o, p, 9462, 264, 0, 1, 1, 683, &sides);
    short_edge.Setup(o, p, 9463, 265, 0, 1, 1, 684, &sides);
    off.Setup(o, p, 9464, 263, 0, 1, 1, 682, &sides);
    // The three arrays run in parallel, one column per radio. The last radio breaks the run of
    // item ids: control 5504 has item 9481, not 9486.
    const uint16_t scale_items[5] = {9482, 9483, 9484, 9485, 9481};
    const int16_t scale_ids[5] = {5500, 5501, 5502, 5503, 5504};
    const uint16_t scale_images[5] = {770, 771, 772, 773, 793};
    for (int i = 0; i < 5; ++i)
      scales[i].Setup(o, p, scale_items[i], scale_ids[i], 0, 1, 1, scale_images[i], &scale);
    // The last two radios share picture 687, so the picture alone does not tell them apart.
    const uint16_t sheet_images[4] = {685, 686, 687, 687};
    for (int i = 0; i < 4; ++i) {
      sheets[i].Setup(o, p, uint16_t(9501 + i), int16_t(5600 + i), 0, 1, 1, sheet_images[i], &per_sheet);
      // These radios know the panel as well as their group, and a click on one while mode 395 is
      // up changes the panel's picture.
      sheets[i].SetPanel(&panel);
    }
    const uint16_t bind_images[3] = {693, 791, 792};
    for (int i = 0; i < 3; ++i)
      binds[i].Setup(o, p, uint16_t(9551 + i), int16_t(4201 + i), 0, 1, 1, bind_images[i], &booklet);
    // Must keep the order of kModes: item 9412 at index 3 gets control 5770, the radio for mode
    // 398.
    const uint16_t mode_items[8] = {9401, 9410, 9411, 9412, 9413, 9414, 9415, 9416};
    for (int i = 0; i < 8; ++i) radios[i].Setup(o, p, mode_items[i], int16_t(5767 + i), 0, 1, 1, &modes);
    tile.Setup(o, p, 9487, 5507, 0, 1, 1);
    // The mode pages' lists and their captions share two lists and two
    // labels; the mode decides which of them has the items.
    const struct {
      uint16_t item;
      int16_t ctrl;
    } shared[] = {{9523, 5750}, {9524, 5753}, {9489, 5750}, {9490, 5753}, {9506, 5750}, {9507, 5753},
                  {9542, 5750}, {9543, 5753}, {9562, 5750}, {9563, 5753}, {9521, 5756}, {9522, 5754},
                  {9491, 5756}, {9492, 5754}, {9508, 5756}, {9509, 5754}, {9540, 5756}, {9541, 5754},
                  {9560, 5756}, {9561, 5754}};
    // The table has twenty rows, five for each of the four controls, which just fills the lists
    // array. A new row needs a larger array.
    for (size_t i = 0; i < std::size(shared); ++i) {
      lists[i].Setup(o, p, shared[i].item, shared[i].ctrl, 0, 1, 1);
      linker.AddMember(&lists[i]);
    }

    panel.SetPicture(&picture);
    panel.SetImageLink(&image_link);
    panel.SetTileButton(&tile);
    panel.SetFrame(&frame);
    panel.SetHintControl(&mode_list);
    // The casts give the braced list one element type; pointers to different derived classes would
    // not compile here.
    for (ModeCheckBox* box : {static_cast<ModeCheckBox*>(&mirror), static_cast<ModeCheckBox*>(&reverse),
                              static_cast<ModeCheckBox*>(&cover), static_cast<ModeCheckBox*>(&fold)})
      panel.RegisterModeCheckBox(box);
    mirror.SetLinkedControl(&mirror_image);
    reverse.SetLinkedControl(&reverse_image);
    cover.Register(&booklet);
    for (ModeLinkedGroup* g : {static_cast<ModeLinkedGroup*>(&sides), static_cast<ModeLinkedGroup*>(&scale),
                               static_cast<ModeLinkedGroup*>(&per_sheet), static_cast<ModeLinkedGroup*>(&booklet)})
      panel.RegisterModeGroup(g);
    linker.Init(&logic, &panel, nullptr);
    linker.SetOptionCheckBox(&proportions);
    modes.SetLinks(&panel, &logic, nullptr);
    modes.SetTextList(&text_list);
    mode_list.SetLinks(&panel, &modes);

    // This is the value the box goes back to when a mode reverts it, which the mirror test counts
    // on.
    mirror.SetInitialValue(1);
    // The second scale and the second pages-per-sheet radio are chosen on purpose: their pictures,
    // 771 and 686, are what the picture test expects on entering modes 398 and 395.
    scales[1].SetValue(1);
    sheets[1].SetValue(1);
    binds[0].SetValue(1);
    off.SetValue(1);
    radios[0].SetValue(1);
    // Runs after the starting choices are set, so that each group settles on the radio chosen
    // above.
    for (RadioGroup* g : {static_cast<RadioGroup*>(&scale), static_cast<RadioGroup*>(&per_sheet),
                          static_cast<RadioGroup*>(&booklet), static_cast<RadioGroup*>(&sides)})
      g->Normalise();
    // Matches radios[0], set above, so the panel and the mode radios start on the same mode.
    panel.SetModeQuiet(394);
    modes.Normalise();
  }

  // Opens the page in the loaded mode, as the sheet shows a new page.
  bool OpenPage() {
    if (!page.Open()) return false;
    // Bind loaded the mode before there were windows, so it is set once more now that showing and
    // hiding can reach them.
    panel.SetMode(panel.GetMode());
    return true;
  }
  // Clicks the mode's radio as a user does.
  void ClickMode(uint16_t mode) {
    // A mode that is not in kModes clicks nothing and reports nothing.
    for (int i = 0; i < 8; ++i)
      if (kModes[i] == mode) ui::test::Click(page.Item(5767 + i), 2, 2);
  }
  // A window counts as visible only while its parents are too, so this is false for every control
  // until the page is shown.
  bool Shown(int id) { return ui::IsWindowVisible(page.Item(id)) != 0; }
  int Top(int id) {
    ui::RECT r{};
    ui::GetWindowRect(page.Item(id), &r);
    // Turns the screen rectangle into page coordinates, taking it as two points, so positions
    // compare the same wherever the dialog stands.
    ui::MapWindowPoints(nullptr, page.window(), reinterpret_cast<ui::POINT*>(&r), 2);
    return r.top;
  }

  CapabilitiesDll caps;
  win::Module* propui = nullptr;
  PageDialog page{198, u"CV Brevant B87 Printer"};
  SheetLogic logic;
  FeatureLinker linker;
  ModePanel panel;
  PrintModeGroup modes;
  LayoutModeGroup sides;
  ModeLinkedGroup scale, per_sheet;
  Mode397Group booklet;
  ModeFrame frame;
  BaseCtrl text_list;
  ModeListCombo mode_list;
  ModePictureCtrl picture;
  PanelImageCtrl image_link;
  ModeImageLink side_image;
  LayoutImageCtrl reverse_image, mirror_image;
  Mode396CheckBox mirror;
  LayoutCheckBox reverse;
  CheckBox proportions;
  Mode397CheckBox cover;
  ModeCheckBox fold;
  ModeRadio long_edge, short_edge, off, scales[5], binds[3];
  PanelModeRadio sheets[4];
  RadioButton radios[8];
  PushButton tile;
  // One for each row of the shared table in Bind.
  BaseCtrl lists[20];
};

TEST_F(LayoutPageTest, EachModeShowsItsOwnItems) {
  ASSERT_TRUE(OpenPage());
  // Each row lists what must be visible after a click on its mode. The rows run in one go, so a
  // mode must also hide what the one before it showed, as 398 does with the binding radios of 397.
  // In mode 374 the two-sided radios are shown without their group box, hence two columns.
  const struct {
    uint16_t mode;
    bool panel, scale, sheets, bind, sides, side_radios, proportions, mirror, reverse, lists;
  } rows[] = {
      {394, false, false, false, false, false, false, false, false, false, false},
      {399, true, false, false, false, true, true, true, true, false, true},
      {397, true, false, false, true, false, false, false, false, false, true},
      {398, true, true, false, false, false, false, false, true, true, true},
      {395, true, false, true, false, true, true, false, false, true, true},
      {374, true, false, false, false, false, true, false, false, false, false},
      {392, true, false, false, false, false, false, false, false, false, true},
      {396, true, false, false, false, false, false, false, false, true, false},
  };
  for (const auto& r : rows) {
    ClickMode(r.mode);
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(panel.GetMode(), r.mode);
    // The group's value is the mode number itself, not the radio's index.
    EXPECT_EQ(modes.GetValue(), r.mode);
    EXPECT_EQ(Shown(290), r.panel);
    EXPECT_EQ(Shown(5500), r.scale);
    EXPECT_EQ(Shown(5507), r.scale);
    EXPECT_EQ(Shown(5600), r.sheets);
    EXPECT_EQ(Shown(4201), r.bind);
    EXPECT_EQ(Shown(4205), r.bind);
    EXPECT_EQ(Shown(262), r.sides);
    EXPECT_EQ(Shown(264), r.side_radios);
    EXPECT_EQ(Shown(376), r.side_radios);
    EXPECT_EQ(Shown(956), r.proportions);
    EXPECT_EQ(Shown(386), r.mirror);
    EXPECT_EQ(Shown(406), r.mirror);
    EXPECT_EQ(Shown(378), r.reverse);
    EXPECT_EQ(Shown(409), r.reverse);
    EXPECT_EQ(Shown(5750), r.lists);
    EXPECT_EQ(Shown(5753), r.lists);
    // The mode text list with the first mode only, the mode list otherwise.
    EXPECT_EQ(Shown(5655), r.mode == 394);
    EXPECT_EQ(Shown(297), r.mode != 394);
  }
}

TEST_F(LayoutPageTest, PanelCaptionAndPictures) {
  ASSERT_TRUE(OpenPage());
  ClickMode(398);
  EXPECT_EQ(ui::GetWindowText(page.Item(290)), u"Poster");
  EXPECT_EQ(picture.ImageId(), 771);  // the current scale's picture
  ClickMode(395);
  EXPECT_EQ(picture.ImageId(), 686);  // the current pages-per-sheet picture
  // Control 5602 is the third pages-per-sheet radio, so the picture goes from 686 to 687 while the
  // mode stays.
  ui::test::Click(page.Item(5602), 2, 2);
  EXPECT_EQ(picture.ImageId(), 687);
  ClickMode(399);
  EXPECT_EQ(ui::GetWindowText(page.Item(290)), u"");
  // The link picture was set up with image 0, so 699 shows that entering mode 399 gave it one.
  EXPECT_EQ(image_link.ImageId(), 699);
  EXPECT_TRUE(Shown(5766));
  // Fit to page on equal papers: the plain picture.
  EXPECT_EQ(picture.ImageId(), 690);
  ClickMode(394);
  EXPECT_FALSE(Shown(290));
  EXPECT_FALSE(Shown(5766));
}

TEST_F(LayoutPageTest, MirrorBoxFollowsTheModes) {
  ASSERT_TRUE(OpenPage());
  // Asks the window for its check mark, so a value changed in the object but not on screen is
  // caught.
  auto checked = [&] { return ui::SendMessageW(page.Item(386), ui::BM_GETCHECK, 0, 0); };
  ClickMode(396);
  EXPECT_EQ(mirror.GetValue(), 1);
  EXPECT_FALSE(Shown(386));
  // Mode 395 clears the box, so the 1 found after the next click must come from the revert.
  ClickMode(395);
  EXPECT_EQ(mirror.GetValue(), 0);
  ClickMode(398);  // reverted to its initial value
  EXPECT_EQ(mirror.GetValue(), 1);
  EXPECT_EQ(checked(), 1);
  // Poster: one row above the reverse-order box, both shown.
  EXPECT_EQ(Top(386), Top(378) - (Top(5501) - Top(5500)));
  // The distance between two scale radios serves as the row height, and the picture moves by the
  // same row as its box.
  EXPECT_EQ(Top(406), Top(409) - (Top(5501) - Top(5500)));
  // The user's choice does not survive a change of mode: cleared here, the box is set again on
  // entering 399.
  ui::test::Click(page.Item(386), 2, 2);
  EXPECT_EQ(mirror.GetValue(), 0);
  ClickMode(399);
  EXPECT_EQ(mirror.GetValue(), 1);
  ui::RECT r{};
  // Needs the bottom edge, which Top does not give: the mirror box goes four units below the
  // fit-to-page box.
  ui::GetWindowRect(page.Item(956), &r);
  ui::MapWindowPoints(nullptr, page.window(), reinterpret_cast<ui::POINT*>(&r), 2);
  EXPECT_EQ(Top(386), r.bottom + 4);
}

TEST_F(LayoutPageTest, TwoSidedRadiosMoveUpInTwoSidedMode) {
  ASSERT_TRUE(OpenPage());
  ClickMode(395);
  // Positions in mode 395 serve as the base for all later checks.
  const int off_top = Top(263), short_top = Top(265), long_top = Top(264), image_top = Top(376);
  // The long-edge radio stands below the short-edge one. With tops at 40 and 52 the row is 12, and
  // mode 374 moves them to 28 and 40, so long edge lands where short edge was.
  const int row = long_top - short_top;
  ASSERT_GT(row, 0);
  EXPECT_TRUE(Shown(263));
  // Chooses short edge first, to show that the choice and its picture carry over into mode 374.
  ui::test::Click(page.Item(265), 2, 2);
  EXPECT_EQ(sides.GetCurrent(), &short_edge);
  EXPECT_EQ(side_image.ImageId(), 684);
  ClickMode(374);
  EXPECT_FALSE(Shown(263));
  // The "off" radio moves with the others even though it is hidden.
  EXPECT_EQ(Top(263), off_top - row);
  EXPECT_EQ(Top(265), short_top - row);
  EXPECT_EQ(Top(264), short_top);
  EXPECT_EQ(Top(376), image_top - row);
  EXPECT_EQ(sides.GetCurrent(), &short_edge);
  // The shift must not add up: a second one would put short edge two rows above its base.
  ClickMode(374);  // staying moves nothing
  EXPECT_EQ(Top(265), short_top - row);
  ClickMode(399);  // back, and "off" again
  EXPECT_EQ(Top(263), off_top);
  EXPECT_EQ(Top(265), short_top);
  EXPECT_EQ(Top(264), long_top);
  EXPECT_EQ(Top(376), image_top);
  // Leaving mode 374 drops the short-edge choice, and the picture goes back to 682 with it.
  EXPECT_EQ(sides.GetCurrent(), &off);
  EXPECT_EQ(side_image.ImageId(), 682);
  // The picture speaks for its group.
  page.hints.clear();
  side_image.ShowHint();
  // The list was emptied just before, so exactly one hint must come from this call and none from
  // the earlier clicks.
  EXPECT_EQ(page.hints, std::vector<uint16_t>{3848});
}

}  // namespace
