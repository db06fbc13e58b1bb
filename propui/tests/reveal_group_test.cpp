// The colour group on page 199: its "manual" member reveals the controls that
// registered with it; the grayscale box switches the picture sets.
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "propui/buttons.h"
#include "propui/mode_controls.h"
#include "propui/reveal_group.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;
using RevealGroupTest = PropuiTest;

// The frame and the label register as dependants through the last argument of their Setup, the
// same place where the two radios name the group they belong to.
TEST_F(RevealGroupTest, TheManualMemberShowsTheDependants) {
  PageDialog page(199);
  RevealGroup group;
  RadioButton automatic, manual;
  PanelFrame method;
  PanelLabel vivid;
  group.Setup(&page, 199, 9080, 315, 0, 1, 1, nullptr);
  automatic.Setup(&page, 199, 9081, 330, 0, 1, 1, &group);
  manual.Setup(&page, 199, 9082, 331, 0, 1, 1, &group);
  method.Setup(&page, 199, 10001, 321, 0, 1, 1, &group);
  vivid.Setup(&page, 199, 10022, 440, 0, 1, 1, &group);
  EXPECT_FALSE(method.IsVisible());  // nothing current yet
  // SetValue marks the radio and Normalise then settles the group's current member, which reveals
  // the dependants. No window exists yet, so the result is held in the controls and Open has to
  // carry it over to the windows.
  manual.SetValue(1);
  group.Normalise();
  EXPECT_TRUE(method.IsVisible() && vivid.IsVisible());
  ASSERT_TRUE(page.Open());
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(321)));
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(440)));

  // The user picks "automatic": the dependants go; "manual" brings them back.
  ui::test::Click(page.Item(330), 2, 2);
  EXPECT_EQ(group.GetCurrent(), &automatic);
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(321)));
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(440)));
  EXPECT_FALSE(vivid.IsVisible());
  // Selecting by control id, here 331, must reveal the dependants just as a click on the radio
  // does.
  group.SelectById(331);
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(321)));
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(440)));
  // Registering twice adds nothing; a null dependant is ignored.
  group.AddDependent(&vivid);
  group.AddDependent(nullptr);
  // Hiding once more shows that the repeated and the null registration left the group working.
  group.SelectById(330);
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(440)));
}



TEST_F(RevealGroupTest, GrayscaleSwitchesThePictureSets) {
  PageDialog page(199);
  RevealGroup colour;
  RadioButton automatic, manual;
  // This group plays two parts: it is a dependant of the colour group and the parent group of the
  // two picture radios.
  RevealDependentGroup method;
  LinkedDualImageRadio vivid, natural;
  ImageSetCheckBox grayscale;
  ImageCtrl sample;
  colour.Setup(&page, 199, 9080, 315, 0, 1, 1, nullptr);
  automatic.Setup(&page, 199, 9081, 330, 0, 1, 1, &colour);
  manual.Setup(&page, 199, 9082, 331, 0, 1, 1, &colour);
  method.Setup(&page, 199, 10001, 321, 0, 1, 1, &colour);
  // The radio starts on picture 703 and changes to 700 for grayscale. It belongs to the inner
  // group and also follows the colour group, so it is hidden together with the frame.
  vivid.Setup(&page, 199, 10020, 460, 0, 1, 1, 703, 700, &method, &colour);
  natural.Setup(&page, 199, 10021, 461, 0, 1, 1, 704, 701, &method, &colour);
  sample.Setup(&page, 199, 9085, 347, 0, 1, 1, 604);
  grayscale.Setup(&page, 199, 9084, 332, 0, 1, 1);
  grayscale.SetLinks(&method, nullptr, &sample);
  automatic.SetValue(1);
  colour.Normalise();
  // The inner group gets its own current member although "automatic" keeps it hidden, so a choice
  // is already in place when "manual" reveals it.
  vivid.SetValue(1);
  method.Normalise();
  ASSERT_TRUE(page.Open());
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(460)));
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(321)));
  ui::test::Click(page.Item(331), 2, 2);
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(460)));
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(461)));

  ui::test::Click(page.Item(332), 2, 2);
  EXPECT_EQ(grayscale.GetValue(), 1);
  EXPECT_EQ(vivid.ImageId(), 700);
  EXPECT_EQ(natural.ImageId(), 701);
  // The sample has a single picture id in its Setup, and the box moves it from 604 to 603.
  EXPECT_EQ(sample.ImageId(), 603);
  // Revert takes the box back to unchecked without a click, and the linked pictures must follow
  // it.
  grayscale.Revert();
  EXPECT_EQ(vivid.ImageId(), 703);
  EXPECT_EQ(sample.ImageId(), 604);
}

}  // namespace
