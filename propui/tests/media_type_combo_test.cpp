// The Setup page's media list choosing qualities, and the sheet's media list
// keeping mirror printing away from its special media.
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/capabilities_dll.h"
#include "propui/media_type_combo.h"
#include "propui/mode_panel.h"
#include "propui/print_mode_group.h"
#include "propui/quality_group.h"
#include "propui/sheet_logic.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Drives a media list on a page and watches what a new selection does to the quality radios, the
// print mode and the mirror box. The fixture opens the capabilities before handing them to the
// page, fills a four-row keyed list, and links the list to the quality group. Controls are set up
// before the page is opened, so tests can give them values first and then let the open page show
// them. A simulated pick travels from the combo box through the page to the list, which then
// updates the linked controls.
class MediaTypeComboTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(caps.OpenCapabilities(u"Office", u"LPT1:"), 1);
    page.UseCapabilities(&caps);
    // Class 513: default quality 2, excludes 4; 527 the same; 518 has no
    // record; 523: default 2, excludes nothing.
    ASSERT_TRUE(media.Alloc(4));
    // The last argument is the row, so the rows read 523, 513, 518, 527 from the top whatever the
    // order of these calls. Pick() relies on that.
    media.SetAt(523, 11, 0);
    media.SetAt(513, 1, 1);
    media.SetAt(518, 6, 2);
    media.SetAt(527, 15, 3);
    group.Setup(&page, 187, 9000, 316, 0, 1, 1, nullptr);
    best.Setup(&page, 187, 9001, 370, 0, 1, 1, 606, 650, &group);
    normal.Setup(&page, 187, 9003, 371, 0, 1, 1, 607, 651, &group);
    fast.Setup(&page, 187, 9005, 372, 0, 1, 1, 608, 652, &group);
    list.Setup(&page, 187, 9053, 305, 0, 1, 1, KeyedList::kComboBox, &media);
    list.SetQualityGroup(&group);
  }
  // CB_SETCURSEL does not notify the parent, so the WM_COMMAND a user's choice would cause is sent
  // by hand. Its low word is the control id and its high word the notification code.
  void Pick(int row) {
    ui::SendMessageW(page.Item(305), ui::CB_SETCURSEL, ui::WPARAM(row), 0);
    ui::SendMessageW(page.window(), ui::WM_COMMAND, ui::WPARAM(305 | ui::CBN_SELCHANGE << 16),
                     reinterpret_cast<ui::LPARAM>(page.Item(305)));
  }
  CapabilitiesDll caps;
  PageDialog page{187};
  KeyedList media;
  QualityGroup group;
  DualImageRadio best, normal, fast;
  MediaTypeComboEx list;
};

TEST_F(MediaTypeComboTest, ExcludedQualitiesAndTheDefault) {
  // Quality 4 is chosen up front, so the pick of 513 has to move the group off a radio it
  // disables.
  fast.SetValue(1);
  group.Normalise();
  ASSERT_TRUE(page.Open());
  EXPECT_TRUE(fast.IsEnabled());  // 523 excludes nothing
  Pick(1);                        // 513: bit 4 excluded
  EXPECT_EQ(list.GetValue(), 1);
  EXPECT_FALSE(ui::IsWindowEnabled(page.Item(372)));
  EXPECT_EQ(group.GetCurrent(), &best);  // its default, code 2
  Pick(0);
  EXPECT_TRUE(ui::IsWindowEnabled(page.Item(372)));
  // Enabling the radio again does not bring the earlier choice back, as 523 also has 2 as its
  // default.
  EXPECT_EQ(group.GetCurrent(), &best);
  // A class without a record: nothing excluded, no default.
  Pick(2);
  EXPECT_TRUE(fast.IsEnabled() && best.IsEnabled() && normal.IsEnabled());
}

TEST_F(MediaTypeComboTest, SpecialMediaLeavesMirrorPrinting) {
  PrintModeGroup modes;
  RadioButton radios[8];
  ModePanel panel;
  Mode396CheckBox mirror;
  modes.Setup(&page, 198, 9400, 290, 0, 1, 1, nullptr);
  const uint16_t items[8] = {9401, 9410, 9411, 9412, 9413, 9414, 9415, 9416};
  for (int i = 0; i < 8; ++i) radios[i].Setup(&page, 198, items[i], int16_t(5767 + i), 0, 1, 1, &modes);
  panel.Setup(&page, 198, 9420, 290, 0, 1, 1, nullptr);
  mirror.Setup(&page, 198, 9441, 386, 0, 1, 1);
  panel.RegisterModeCheckBox(&mirror);
  // No sheet logic is linked here, so these mode changes run without media tables.
  modes.SetLinks(&panel, nullptr, &group);
  list.SetModeLinks(&modes, &mirror);
  radios[7].SetValue(1);
  // The radio was set directly. Normalise makes the group adopt it and pass mode 396 on to the
  // panel, which turns the mirror box on.
  modes.Normalise();
  EXPECT_EQ(modes.GetValue(), 396);
  EXPECT_EQ(panel.GetMode(), 396);
  EXPECT_EQ(mirror.GetValue(), 1);
  ASSERT_TRUE(page.Open());
  Pick(2);  // 518
  // Disabling the radio is not enough: it was the current choice, so the group has to fall back to
  // mode 394 and take the panel along.
  EXPECT_EQ(modes.GetValue(), 394);
  EXPECT_EQ(panel.GetMode(), 394);
  EXPECT_FALSE(radios[7].IsEnabled());
  EXPECT_FALSE(mirror.IsEnabled());
  EXPECT_EQ(mirror.GetValue(), 0);
  modes.Select(&radios[7]);  // refused while disabled
  EXPECT_EQ(modes.GetValue(), 394);
  Pick(1);
  EXPECT_TRUE(radios[7].IsEnabled());
  EXPECT_TRUE(mirror.IsEnabled());
}

TEST_F(MediaTypeComboTest, ANewModeTakesItsMediaDefaultQuality) {
  SheetLogic logic;
  logic.AttachSheet(&caps);
  uint16_t index = 0;
  ASSERT_TRUE(logic.table(SheetLogic::M1).FindByTextId(514, nullptr, &index));  // default quality 1
  // Each mode has its own media selection. These two have different default qualities, so a change
  // of mode is visible in the quality group.
  logic.table(SheetLogic::M1).SetSel(index);
  ASSERT_TRUE(logic.table(SheetLogic::M3).FindByTextId(523, nullptr, &index));  // default quality 2
  logic.table(SheetLogic::M3).SetSel(index);
  PrintModeGroup modes;
  RadioButton normal_mode, booklet;
  ModePanel panel;
  modes.Setup(&page, 198, 9400, 290, 0, 1, 1, nullptr);
  normal_mode.Setup(&page, 198, 9401, 5767, 0, 1, 1, &modes);
  booklet.Setup(&page, 198, 9411, 5769, 0, 1, 1, &modes);
  panel.Setup(&page, 198, 9420, 290, 0, 1, 1, nullptr);
  modes.SetLinks(&panel, &logic, &group);
  fast.SetValue(1);
  group.Normalise();
  normal_mode.SetValue(1);
  modes.Normalise();
  // Normalise without a change of mode must not overwrite the user's quality, even though the
  // selected media has another default.
  EXPECT_EQ(group.GetCurrent(), &fast);  // same mode, same media: kept
  modes.Select(&booklet);
  EXPECT_EQ(panel.GetMode(), 397);
  // Booklet mode reads the other table, where 523 is selected, and its default 2 picks this radio.
  // Going back finds 514 with default 1.
  EXPECT_EQ(group.GetCurrent(), &best);
  modes.Select(&normal_mode);
  EXPECT_EQ(group.GetCurrent(), &normal);
}

}  // namespace
