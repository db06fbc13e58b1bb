// The colour group on page 199: its "manual" member reveals the controls that
// registered with it.
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "propui/buttons.h"
#include "propui/reveal_group.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;
using RevealGroupTest = PropuiTest;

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
  group.SelectById(331);
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(321)));
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(440)));
  // Registering twice adds nothing; a null dependant is ignored.
  group.AddDependent(&vivid);
  group.AddDependent(nullptr);
  group.SelectById(330);
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(440)));
}

}  // namespace
