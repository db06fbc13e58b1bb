// The feature linker keeping the first page's lists and their twins on the
// mode pages in step, the option check box switching the fit-to-page
// tables, and the media choosing the bin.
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "propui/capabilities_dll.h"
#include "propui/feature_linker.h"
#include "propui/linked_combo.h"
#include "propui/mode_panel.h"
#include "propui/sheet_logic.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Being global, the log outlives each test, so SetUp empties it and the tests clear it between
// calls. Each comparison then sees the reloads of one step only, in order and with repeats kept.
std::vector<uint16_t> g_reloads;  // item ids in the order their entries were replaced

// Logs the item id, then hands the list to the base class, so the swap really happens and checks
// on GetItems and GetValue still hold.
class RecordingCombo : public LinkedCombo {
 public:
  void ReplaceItems(KeyedList* list) override {
    g_reloads.push_back(GetItemId());
    LinkedCombo::ReplaceItems(list);
  }
};

class RecordingScale : public ModeLinkedGroup {
 public:
  // Counts only and doesn't call the base class, so no limits are worked out here.
  void RefreshLimits() override { ++refreshes; }
  int refreshes = 0;
};

class FeatureLinkerTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    g_reloads.clear();
    // A failed assertion here ends SetUp and keeps the test body from running on half-bound
    // controls.
    ASSERT_EQ(caps.OpenCapabilities(u"Office", u"LPT1:"), 1);
    page.UseCapabilities(&caps);
    logic.AttachSheet(&caps);
    panel.Setup(&page, 198, 9420, 290, 0, 1, 1, nullptr);
    picture.Setup(&page, 198, 9422, 299, 0, 1, 1, 690);
    panel.SetPicture(&picture);
    linker.Init(&logic, &panel, nullptr);
    option.Setup(&page, 198, 9520, 956, 0, 1, 1);
    option.SetLinker(&linker);
    linker.SetOptionCheckBox(&option);
  }
  // Binds the next free slot of lists to the page and the linker. The array never moves, so the
  // returned pointer stays good for the whole test. Nothing checks count, so a test may add at
  // most eight. Two items may name the same control, as 9506 and 9489 do with 5750.
  RecordingCombo* Add(uint16_t item, int16_t ctrl) {
    auto* c = &lists[count++];
    c->Setup(&page, 198, item, ctrl, 0, 1, 1, &linker);
    return c;
  }
  CapabilitiesDll caps;
  PageDialog page{198};
  SheetLogic logic;
  FeatureLinker linker;
  ModePanel panel;
  ModePictureCtrl picture;
  LinkerCheckBox option;
  RecordingCombo lists[8];
  int count = 0;
};

TEST_F(FeatureLinkerTest, ChangedListsReloadTheirTwins) {
  RecordingCombo* first = Add(9055, 436);
  RecordingCombo* twin = Add(9506, 5750);
  RecordingCombo* poster = Add(9056, 5753);
  RecordingCombo* poster_twin = Add(9489, 5750);
  RecordingScale scale;
  scale.Setup(&page, 198, 9480, 0, 0, 1, 1, nullptr);
  // The linker reaches this group only through the panel. The count runs on through the test: the
  // two changes before the poster's must leave it at 0, and each poster change adds one.
  panel.RegisterModeGroup(&scale);
  EXPECT_EQ(first->GetItems(), &logic.table(SheetLogic::A395));
  EXPECT_EQ(twin->GetItems(), &logic.table(SheetLogic::P4));
  linker.OnMemberChanged(first);
  EXPECT_EQ(g_reloads, (std::vector<uint16_t>{9506, 9055}));  // the twin, then mode 395's list
  g_reloads.clear();
  linker.OnMemberChanged(twin);
  // The repeat is expected: 9055 reloads first as the twin of 9506, then again as mode 395's list.
  // The poster pair shows the same pattern with 9056.
  EXPECT_EQ(g_reloads, (std::vector<uint16_t>{9055, 9055}));
  g_reloads.clear();
  linker.OnMemberChanged(poster);
  EXPECT_EQ(g_reloads, (std::vector<uint16_t>{9489, 9056}));
  EXPECT_EQ(scale.refreshes, 1);
  g_reloads.clear();
  linker.OnMemberChanged(poster_twin);
  EXPECT_EQ(g_reloads, (std::vector<uint16_t>{9056, 9056}));
  EXPECT_EQ(scale.refreshes, 2);
  // Mode 395 recomputes its pair table from P4 and P5.
  logic.table(SheetLogic::P4).SetSel(1);
  linker.OnMemberChanged(twin);
  uint16_t text = 0, expected = 0;
  logic.table(SheetLogic::A395).GetItemAt(&text, nullptr, 0);
  // Entry 1 is the one selected above, so the first row of A395 has to carry its text after the
  // change.
  logic.table(SheetLogic::P4).GetItemAt(&expected, nullptr, 1);
  EXPECT_EQ(text, expected);
}

TEST_F(FeatureLinkerTest, BookletPairFollowsEachOther) {
  RecordingCombo* output = Add(9542, 5750);
  RecordingCombo* paper = Add(9543, 5753);
  // The test selects index 1 in both lists, so each needs at least two entries.
  ASSERT_GE(output->GetItems()->GetCount(), 2);
  ASSERT_GE(paper->GetItems()->GetCount(), 2);
  // SetValue only prepares the new selection; the call to OnMemberChanged stands for the user's
  // change and carries the index across.
  output->SetValue(1);
  linker.OnMemberChanged(output);
  EXPECT_EQ(paper->GetValue(), 1);
  EXPECT_EQ(g_reloads, std::vector<uint16_t>{});  // mode 397's list is not a member here
  EXPECT_GE(page.changes, 1);
  paper->SetValue(0);
  linker.OnMemberChanged(paper);
  EXPECT_EQ(output->GetValue(), 0);
}

TEST_F(FeatureLinkerTest, OptionBoxSwitchesTheFitTablesAndPicture) {
  RecordingCombo* paper = Add(9523, 5750);
  RecordingCombo* output = Add(9524, 5753);
  // The click below goes to a real window, so the page has to be open first.
  ASSERT_TRUE(page.Open());
  panel.SetModeQuiet(399);
  EXPECT_EQ(paper->GetItems(), &logic.table(SheetLogic::P8));
  ui::test::Click(page.Item(956), 2, 2);
  EXPECT_EQ(option.GetValue(), 1);
  EXPECT_EQ(paper->GetItems(), &logic.table(SheetLogic::P10));
  EXPECT_EQ(output->GetItems(), &logic.table(SheetLogic::P11));
  // Letter 1536, legal 1537: the pair at one index, compared.
  const uint16_t papers[3] = {1536, 1537, 1536}, outputs[3] = {1537, 1536, 1536}, pictures[3] = {697, 688, 690};
  // Fills the tables the box has just switched to with three known rows, whatever the printer
  // supplied.
  ASSERT_TRUE(logic.table(SheetLogic::P10).Alloc(3) && logic.table(SheetLogic::P11).Alloc(3));
  for (uint16_t i = 0; i < 3; ++i) {
    logic.table(SheetLogic::P10).SetAt(papers[i], 0, i);
    logic.table(SheetLogic::P11).SetAt(outputs[i], 0, i);
  }
  // Row 0 puts letter on legal and gives 697, row 1 legal on letter and gives 688, row 2 letter on
  // letter and gives the plain 690.
  for (uint16_t i = 0; i < 3; ++i) {
    output->SetValue(i);
    linker.OnMemberChanged(output);  // the pair follows while the box is set
    EXPECT_EQ(paper->GetValue(), i);
    EXPECT_EQ(picture.ImageId(), pictures[i]) << i;
  }
  EXPECT_EQ(paper->GetValue(), output->GetValue());
  g_reloads.clear();
  ui::test::Click(page.Item(956), 2, 2);
  EXPECT_EQ(option.GetValue(), 0);
  EXPECT_EQ(paper->GetItems(), &logic.table(SheetLogic::P8));
  // Clearing the box swaps both lists back, the paper list before the output list.
  EXPECT_EQ(g_reloads, (std::vector<uint16_t>{9523, 9524}));
}

TEST_F(FeatureLinkerTest, MediaChoosesTheBin) {
  KeyedList media, bins;
  ASSERT_TRUE(media.Alloc(2) && bins.Alloc(2));
  media.SetAt(523, 0, 0);  // heavy paper, 0x2C0B: marked 0x2000
  media.SetAt(512, 0, 1);  // plain paper, 0x0C00
  bins.SetAt(566, 0, 0);
  bins.SetAt(563, 1, 1);
  RecordingCombo* list = Add(9053, 305);
  RecordingCombo* bin = Add(9051, 510);
  // Replaces the lists bound by Add with the small ones above, so the indexes are known: media 0
  // is heavy, and bin 1 is the one it should choose.
  list->SetItems(&media);
  bin->SetItems(&bins);
  list->SetValue(0);
  linker.OnMemberChanged(list);
  // 0x2C0B has the 0x2000 bit, so the bin goes to 1; 0x0C00 lacks it, so the next change brings
  // the bin back to 0.
  EXPECT_EQ(bin->GetValue(), 1);
  list->SetValue(1);
  linker.OnMemberChanged(list);
  EXPECT_EQ(bin->GetValue(), 0);
  // The banner's media list follows only in banner mode.
  RecordingCombo* banner = Add(9059, 305);
  banner->SetItems(&media);
  // Heavy paper again, but the mode is not 392, so the bin must stay at 0.
  banner->SetValue(0);
  linker.OnMemberChanged(banner);
  EXPECT_EQ(bin->GetValue(), 0);
  panel.SetModeQuiet(392);  // the mode reloads the logic's lists
  banner->SetItems(&media);
  bin->SetItems(&bins);
  // Starts from 0 so that the 1 expected below can only come from the linker.
  bin->SetValue(0);
  linker.OnMemberChanged(banner);
  EXPECT_EQ(bin->GetValue(), 1);
}

}  // namespace
