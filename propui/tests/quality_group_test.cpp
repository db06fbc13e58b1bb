// The quality group of page 187: the high-resolution button, the media's
// excluded qualities and the two picture sets.
#include <utility>

#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "propui/mode_panel.h"
#include "propui/quality_group.h"
#include "propui/sheet_logic.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

class QualityGroupTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    group.Setup(&page, 187, 9000, 316, 0, 1, 1, nullptr);
    best.Setup(&page, 187, 9001, 370, 0, 1, 1, 606, 650, &group);
    normal.Setup(&page, 187, 9003, 371, 0, 1, 1, 607, 651, &group);
    fast.Setup(&page, 187, 9005, 372, 0, 1, 1, 608, 652, &group);
    high_res.Setup(&page, 187, 9015, 373, 0, 1, 1);
    group.SetHighResButton(&high_res);
  }
  PageDialog page{187};
  QualityGroup group;
  DualImageRadio best, normal, fast;
  PushButton high_res;
};

TEST_F(QualityGroupTest, HighResolutionOnlyWithNormalQuality) {
  fast.SetValue(1);
  group.Normalise();
  EXPECT_FALSE(high_res.IsEnabled());
  ASSERT_TRUE(page.Open());
  ui::test::Click(page.Item(371), 2, 2);
  EXPECT_EQ(group.GetCurrent(), &normal);
  EXPECT_TRUE(high_res.IsEnabled());
  ui::test::Click(page.Item(370), 2, 2);
  EXPECT_EQ(group.GetCurrent(), &best);
  EXPECT_FALSE(high_res.IsEnabled());
  group.SelectQuality(1);  // code 1 is radio 371
  EXPECT_EQ(group.GetCurrent(), &normal);
  EXPECT_TRUE(high_res.IsEnabled());
  group.SelectQuality(3);  // no such code
  EXPECT_EQ(group.GetCurrent(), &normal);
}

TEST_F(QualityGroupTest, TheMediaExcludesQualities) {
  fast.SetValue(1);
  group.Normalise();
  ASSERT_TRUE(page.Open());
  // Mask bit 4 disables 372; being current, the default (code 2, radio 370)
  // takes over.
  group.ApplyMediaQualities(4, 2);
  EXPECT_FALSE(fast.IsEnabled());
  EXPECT_FALSE(ui::IsWindowEnabled(page.Item(372)));
  EXPECT_EQ(group.GetCurrent(), &best);
  EXPECT_EQ(fast.GetValue(), 0);
  // A media that excludes nothing enables them all and keeps the choice.
  group.ApplyMediaQualities(0, 1);
  EXPECT_TRUE(fast.IsEnabled() && normal.IsEnabled() && best.IsEnabled());
  EXPECT_EQ(group.GetCurrent(), &best);
  // Excluding codes 1 and 2 while 370 (code 2) is current.
  group.ApplyMediaQualities(3, 4);
  EXPECT_FALSE(best.IsEnabled() || normal.IsEnabled());
  EXPECT_EQ(group.GetCurrent(), &fast);
  // On the page group the codes are the radios 5761 to 5763.
  QualityGroup page_group(QualityGroup::kPageIds);
  EXPECT_EQ(page_group.CtrlIdOf(1), 5761);
  EXPECT_EQ(page_group.CtrlIdOf(2), 5762);
  EXPECT_EQ(page_group.CtrlIdOf(4), 5763);
  EXPECT_EQ(group.CtrlIdOf(2), 370);
}

TEST_F(QualityGroupTest, ImageSets) {
  group.ShowImageSet(1);
  EXPECT_EQ(best.ImageId(), 650);
  EXPECT_EQ(normal.ImageId(), 651);
  EXPECT_EQ(fast.ImageId(), 652);
  group.ShowImageSet(0);
  EXPECT_EQ(fast.ImageId(), 608);
}

// A media of the current mode whose value has bit 0x8000 or not.
class MediaLogic : public SheetLogic {
 public:
  uint16_t MediaForMode(uint16_t) const override { return media; }
  uint16_t media = 0;
};

TEST_F(QualityGroupTest, HighResolutionMediaTakesTheFastPlace) {
  MediaLogic logic;
  ModePanel panel;
  logic.media = 0x0201;
  group.SetMediaSource(&logic, &panel, 0x8000);
  high_res.SetVisible(0);  // bound hidden, as for a media without the bit
  ASSERT_TRUE(page.Open());
  auto rect = [&](int id) {
    ui::RECT r{};
    ui::GetWindowRect(page.Item(id), &r);
    ui::MapWindowPoints(nullptr, page.window(), reinterpret_cast<ui::POINT*>(&r), 2);
    return std::pair(r.left, r.top);
  };
  auto offset = [&](int caption, int radio) {
    return std::pair(rect(caption).first - rect(radio).first, rect(caption).second - rect(radio).second);
  };
  const auto best = rect(370), normal = rect(371), fast = rect(372);
  const auto best_caption = offset(350, 370), normal_caption = offset(351, 371);
  EXPECT_FALSE(group.IsShifted());
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(373)));
  logic.media = 0x8201;
  group.Relayout();
  EXPECT_TRUE(group.IsShifted());
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(372)));
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(352)));
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(373)));
  EXPECT_EQ(rect(370), fast);
  EXPECT_EQ(rect(371), best);
  EXPECT_EQ(offset(350, 370), best_caption);
  EXPECT_EQ(offset(351, 371), normal_caption);
  group.Relayout();  // already shifted
  EXPECT_EQ(rect(370), fast);
  // Any other media: back where they were.
  logic.media = 0x0201;
  group.Relayout();
  EXPECT_FALSE(group.IsShifted());
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(372)));
  EXPECT_TRUE(ui::IsWindowVisible(page.Item(352)));
  EXPECT_FALSE(ui::IsWindowVisible(page.Item(373)));
  EXPECT_EQ(rect(370), best);
  EXPECT_EQ(rect(371), normal);
  EXPECT_EQ(offset(351, 371), normal_caption);
  // Without the sheet's flag the media changes nothing.
  logic.media = 0x8201;
  group.SetMediaSource(&logic, &panel, 0x29F0);
  group.Relayout();
  EXPECT_FALSE(group.IsShifted());
}

}  // namespace
