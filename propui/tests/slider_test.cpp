// The slider: its tick arithmetic, key releases, and drags as a user makes
// them on an owner-drawn item of the Layout page; the grey text list.
#include "platform/ui/test_input.h"
#include "propui/keyed_list.h"
#include "propui/slider.h"
#include "propui/text_list.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

TEST(SliderGeometry, TicksAndTheNearestTick) {
  const ui::RECT track = SliderCtrl::TrackOf(60, 114);  // 7 to 107
  EXPECT_EQ(track.left, 18);
  EXPECT_EQ(track.right, 42);
  EXPECT_EQ(track.top, 7);
  EXPECT_EQ(track.bottom, 107);
  const int ys[] = {7, 32, 57, 82, 107};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SliderCtrl::TickY(track, i, 5), ys[i]);
  const std::pair<int, int> nearest[] = {{0, 0},  {7, 0},  {19, 0}, {20, 1},  {44, 1},
                                         {45, 2}, {57, 2}, {95, 4}, {107, 4}, {300, 4}};
  for (auto [y, tick] : nearest) EXPECT_EQ(SliderCtrl::NearestTick(track, y, 5), tick) << y;
  // One value: one tick at the top, no division.
  EXPECT_EQ(SliderCtrl::TickY(track, 0, 1), 7);
  EXPECT_EQ(SliderCtrl::NearestTick(track, 80, 1), 0);
  EXPECT_EQ(SliderCtrl::NearestTick(ui::RECT{0, 7, 10, 7}, 7, 5), 0);
}

TEST_F(PropuiTest, SliderMovesOnKeyReleaseAndByDrags) {
  PageDialog page(198);
  SliderCtrl ink;
  ink.Setup(&page, 198, 10024, 299, 0, 1, 1, 0, 4, 715);
  ink.SetValue(2);
  ASSERT_TRUE(page.Open());
  ui::HWND w = page.Item(299);
  ui::SendMessageW(w, ui::WM_KEYDOWN, ui::VK_UP, 0);
  EXPECT_EQ(ink.GetValue(), 2);  // not on the press
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_UP, 0);
  EXPECT_EQ(ink.GetValue(), 1);
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_LEFT, 0);
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_LEFT, 0);
  EXPECT_EQ(ink.GetValue(), 0);
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_DOWN, 0);
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_RIGHT, 0);
  EXPECT_EQ(ink.GetValue(), 2);
  ui::SendMessageW(w, ui::WM_KEYUP, 'A', 0);
  EXPECT_EQ(ink.GetValue(), 2);

  ui::RECT client{};
  ui::GetClientRect(w, &client);
  const ui::RECT track = SliderCtrl::TrackOf(client.right, client.bottom);
  const int mid = client.right / 2;
  // Drags along the track end on the nearest tick.
  for (int y : {int(track.top), int(track.top) + 3, (track.top + track.bottom) / 2, int(track.bottom) - 2,
                int(track.bottom) + 30}) {
    ui::test::Drag(w, ui::POINT{mid, SliderCtrl::TickY(track, ink.GetValue(), 5)}, ui::POINT{mid, y});
    EXPECT_EQ(ink.GetValue(), SliderCtrl::NearestTick(track, y, 5)) << y;
    EXPECT_FALSE(ink.Dragging());
  }
  // A press beside the track starts nothing.
  const int before = ink.GetValue();
  ui::test::Drag(w, ui::POINT{1, track.top + 1}, ui::POINT{1, track.bottom - 1});
  EXPECT_EQ(ink.GetValue(), before);
  // No change is reported: the owner reads the value when it saves.
  EXPECT_EQ(page.changes, 0);
  EXPECT_FALSE(ink.IsChanged());
  ink.SetInitialValue(3);
  ink.Revert();
  EXPECT_EQ(ink.GetValue(), 3);
  ink.SetPos(9);  // outside the range: ignored
  EXPECT_EQ(ink.GetValue(), 3);
  // Both ends are positions; a key does not move the thumb past them.
  ink.SetPos(4);
  EXPECT_EQ(ink.GetValue(), 4);
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_DOWN, 0);
  EXPECT_EQ(ink.GetValue(), 4);
  ink.SetPos(5);
  EXPECT_EQ(ink.GetValue(), 4);
  ink.SetPos(0);
  EXPECT_EQ(ink.GetValue(), 0);
  ui::SendMessageW(w, ui::WM_KEYUP, ui::VK_UP, 0);
  EXPECT_EQ(ink.GetValue(), 0);
  ink.SetPos(-1);
  EXPECT_EQ(ink.GetValue(), 0);
}

TEST_F(PropuiTest, TheFeaturesPageHoldsTheInkSlider) {
  // Item 503 is owner-drawn and tall enough for five ticks apart, with its
  // two end texts beside its ends.
  PageDialog page(199);
  SliderCtrl ink;
  ink.Setup(&page, 199, 10024, 503, 0, 1, 1, 0, 4, 715);
  ASSERT_TRUE(page.Open());
  ASSERT_TRUE(ink.GetHwnd());
  ui::RECT client{};
  ui::GetClientRect(ink.GetHwnd(), &client);
  const ui::RECT track = SliderCtrl::TrackOf(client.right, client.bottom);
  EXPECT_GE(SliderCtrl::TickY(track, 1, 5) - SliderCtrl::TickY(track, 0, 5), 8);
  ui::RECT slider{}, lighter{}, darker{};
  ui::GetWindowRect(page.Item(503), &slider);
  ui::GetWindowRect(page.Item(500), &lighter);
  ui::GetWindowRect(page.Item(501), &darker);
  EXPECT_LT(lighter.top, (slider.top + slider.bottom) / 2);
  EXPECT_GT(darker.bottom, (slider.top + slider.bottom) / 2);
}

}  // namespace

namespace {

TEST_F(PropuiTest, TextListStopsAt2000Characters) {
  PageDialog page(198);
  KeyedList list;
  ASSERT_EQ(list.Alloc(60), 1);
  for (uint16_t i = 0; i < 60; ++i) list.SetAt(9244 + i % 8, 0, i);  // the mode captions, ~50 characters each
  TextListCtrl text;
  text.Setup(&page, 198, 0, 306, 0, 1, 1, &list);
  const std::u16string all = text.BuildText();
  EXPECT_LE(all.size(), TextListCtrl::kMaxChars);
  EXPECT_GT(all.size(), TextListCtrl::kMaxChars - 80);
  EXPECT_EQ(all.back(), u'\r');
  EXPECT_EQ(all.substr(0, all.find(u'\r')), u"Normal: each page prints on a sheet of its own.");
}

}  // namespace
