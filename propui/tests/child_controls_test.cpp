// Controls on a RESPACK page opened through a small BaseDlg: context help by
// OS code, input disabling, the class procedure's cache, radio groups and
// keyed lists.
#include <string>
#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "propui/child_controls.h"
#include "propui/item_layout.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"
#include "propui/wnd_object_map.h"

namespace {

using namespace propui_test;
using ChildControls = PropuiTest;

// A member with a plain value, as a radio button has.
class Member : public BaseCtrl {
 public:
  void SetValue(int v) override { value = v; }
  int GetValue() const override { return value; }
  void SetInitialValue(int v) override { initial = v; }
  int GetInitialValue() const override { return initial; }
  int value = 0, initial = 0;
};

std::vector<uint32_t> HelpCommands() {
  std::vector<uint32_t> out;
  for (const ui::HelpCall& c : ui::RecordedHelpCalls()) out.push_back(c.command);
  return out;
}

TEST_F(ChildControls, HelpByOsCodeAndHints) {
  struct Case {
    int os_version;
    std::vector<uint32_t> f1, right;
  } cases[] = {{1, {8}, {8}}, {3, {12}, {10}}, {2, {12}, {10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os_version);
    CSSetOSVersionForTest(c.os_version);
    std::filesystem::remove_all(win::RuntimeRoot() / "run" / "help");
    PageDialog page(198);
    BaseCtrl normal, unlisted;
    normal.Setup(&page, 198, 9401, 5767, 0, 1, 1);    // topic 515, hint 384
    unlisted.Setup(&page, 198, 4242, 5768, 0, 1, 1);  // no help row
    ASSERT_TRUE(page.Open());
    ui::SetFocus(page.Item(5767));
    EXPECT_EQ(page.hints, std::vector<uint16_t>{384});
    ui::test::Key(page.Item(5767), ui::VK_F1);
    EXPECT_EQ(HelpCommands(), c.f1);
    ui::test::RightClick(page.Item(5767), 2, 2);
    std::vector<uint32_t> both = c.f1;
    both.insert(both.end(), c.right.begin(), c.right.end());
    EXPECT_EQ(HelpCommands(), both);
    // No row: no hint, no help.
    ui::SetFocus(page.Item(5768));
    ui::test::Key(page.Item(5768), ui::VK_F1);
    ui::test::RightClick(page.Item(5768), 2, 2);
    EXPECT_EQ(HelpCommands(), both);
    EXPECT_EQ(page.hints.size(), 1u);
  }
}

// An item moved where its parent puts it, then by what its screen place
// still lacks.
TEST_F(ChildControls, MoveWindowExactLandsWhereExpected) {
  PageDialog page(198);
  ASSERT_TRUE(page.Open());
  ui::HWND item = page.Item(5768);
  ui::POINT origin{0, 0};
  ui::ClientToScreen(page.window(), &origin);
  auto place = [&] {
    ui::RECT r{};
    ui::GetWindowRect(item, &r);
    return std::vector<int>{int(r.left - origin.x), int(r.top - origin.y), int(r.right - r.left), int(r.bottom - r.top)};
  };
  MoveWindowExact(item, 10, 20, 30, 12, origin.y + 20, origin.x + 10);
  EXPECT_EQ(place(), (std::vector<int>{10, 20, 30, 12}));
  // Expected three to the right of and five below where (10, 20) lands.
  MoveWindowExact(item, 10, 20, 30, 12, origin.y + 25, origin.x + 13);
  EXPECT_EQ(place(), (std::vector<int>{13, 25, 30, 12}));
}

TEST_F(ChildControls, DisabledInputLeavesOnlyTheExemptItems) {
  PageDialog page(198);
  BaseCtrl radio, defaults, help, tiles;
  radio.Setup(&page, 198, 9401, 5768, 0, 1, 1);
  defaults.Setup(&page, 198, 9122, 241, 0, 1, 1);
  help.Setup(&page, 198, 9123, 53, 0, 1, 1);
  tiles.Setup(&page, 198, 9487, 5507, 0, 1, 1);
  ASSERT_TRUE(page.Open());
  ui::ShowWindow(page.Item(5507), ui::SW_SHOW);
  page.SetInputEnabled(0);
  ui::test::Click(page.Item(5768), 2, 2);
  ui::test::Key(page.Item(5768), ui::VK_SPACE);
  EXPECT_EQ(ui::SendMessageW(page.Item(5768), ui::BM_GETCHECK, 0, 0), 0);
  ui::test::Click(page.Item(241), 2, 2);
  ui::test::Click(page.Item(53), 2, 2);
  ui::test::Click(page.Item(5507), 2, 2);  // the poster's tiles stay at hand
  EXPECT_EQ(page.commands, (std::vector<int>{53, 5507}));
  // The exempt window's items take input.
  page.SetExemptWindow(page.window());
  ui::test::Click(page.Item(241), 2, 2);
  EXPECT_EQ(page.commands, (std::vector<int>{53, 5507, 241}));
  page.SetExemptWindow(nullptr);
  page.SetInputEnabled(1);
  ui::test::Click(page.Item(5768), 2, 2);
  EXPECT_EQ(ui::SendMessageW(page.Item(5768), ui::BM_GETCHECK, 0, 0), 1);

  // An item on the class procedure that no control claims and nobody
  // recorded: the default procedure answers.
  ui::HWND loose = page.Item(306);
  ui::SetWindowLongPtrW(loose, ui::GWLP_WNDPROC, reinterpret_cast<ui::LONG_PTR>(&BaseDlg::ClassDlgProc));
  ui::SetWindowTextW(loose, u"set by the default procedure");
  EXPECT_EQ(ui::GetWindowText(loose), u"set by the default procedure");
}

TEST_F(ChildControls, TheClassProcedureFollowsTwoDialogsInTurn) {
  PageDialog a(198), b(187);
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  auto mine = [](const PageDialog& d) {  // the test's own messages
    std::vector<ui::UINT> out;
    for (ui::UINT m : d.messages)
      if (m > ui::WM_USER) out.push_back(m);
    return out;
  };
  for (int i = 0; i < 3; ++i) {
    a.messages.clear(), b.messages.clear();
    ui::SendMessageW(a.window(), ui::WM_USER + 1, 0, 0);
    ui::SendMessageW(b.window(), ui::WM_USER + 2, 0, 0);
    ui::SendMessageW(a.window(), ui::WM_USER + 3, 0, 0);
    EXPECT_EQ(mine(a), (std::vector<ui::UINT>{ui::WM_USER + 1, ui::WM_USER + 3}));
    EXPECT_EQ(mine(b), std::vector<ui::UINT>{ui::WM_USER + 2});
  }
  // A closing dialog gets nothing.
  a.SetClosing();
  a.messages.clear();
  ui::SendMessageW(a.window(), ui::WM_USER + 1, 0, 0);
  EXPECT_TRUE(a.messages.empty());
}

TEST_F(ChildControls, RadioGroupSelectsNormalisesAndDisables) {
  PageDialog page(198);
  RadioGroup group;
  Member m[3];
  group.Setup(&page, 198, 9400, 290, 0, 1, 1, nullptr);
  for (int i = 0; i < 3; ++i) {
    m[i].Setup(&page, 198, uint16_t(9410 + i), int16_t(5768 + i), 0, 1, 1);
    group.AddMember(&m[i]);
  }
  EXPECT_EQ(group.FindMember(5768), &m[0]);
  // Two at 1: the one added last (met first) stays.
  m[0].value = m[2].value = 1;
  m[1].initial = m[2].initial = 1;
  group.Normalise();
  EXPECT_EQ(group.GetCurrent(), &m[2]);
  EXPECT_EQ(m[0].value, 0);
  EXPECT_EQ(m[1].initial + m[2].initial, 1);
  EXPECT_EQ(m[2].initial, 1);
  // Selecting the current member changes nothing.
  group.Select(&m[2]);
  EXPECT_EQ(page.changes, 0);
  group.SelectById(5768);
  EXPECT_EQ(page.changes, 1);
  EXPECT_EQ(m[0].value, 1);
  EXPECT_EQ(m[2].value, 0);
  EXPECT_TRUE(m[0].IsChanged() && m[2].IsChanged());
  // Disabling the selected member clears it and reports a change; the
  // current member stays.
  group.DisableById(5768);
  EXPECT_EQ(page.changes, 2);
  EXPECT_EQ(m[0].value, 0);
  EXPECT_FALSE(m[0].IsEnabled());
  EXPECT_EQ(group.GetCurrent(), &m[0]);
  group.Select(&m[0]);  // disabled: refused
  EXPECT_EQ(page.changes, 2);
  group.EnableAll();
  EXPECT_TRUE(m[0].IsEnabled());
  group.DisableById(4242);  // no such member
  // Nothing at 1 at all: the first member in order.
  for (Member& x : m) x.value = x.initial = 0;
  group.Normalise();
  EXPECT_EQ(group.GetCurrent(), &m[2]);
  EXPECT_EQ(m[2].value, 1);
  EXPECT_EQ(m[2].initial, 1);
}

TEST_F(ChildControls, KeyedListMapsItemsToRows) {
  PageDialog page(187);
  KeyedList list;
  ASSERT_EQ(list.Alloc(4), 1);
  list.SetAt(0, 99, 0);  // no line
  list.SetAt(2368, 0, 1);
  list.SetAt(2369, 1, 2);
  list.SetAt(2371, 3, 3);
  list.SetSel(2);
  ListCtrl combo;
  combo.Setup(&page, 187, 9052, 436, 0, 1, 1, KeyedList::kComboBox, &list);
  ASSERT_TRUE(page.Open());
  ui::HWND w = page.Item(436);
  ASSERT_EQ(ui::SendMessageW(w, ui::CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ui::SendMessageW(w, ui::CB_GETCURSEL, 0, 0), 1);  // item 2 is row 1
  ui::test::Choose(w, 2);
  EXPECT_EQ(list.GetSel(), 3);
  EXPECT_EQ(page.changes, 1);
  EXPECT_TRUE(combo.IsChanged());
  // No selection keeps the index and reports nothing.
  ui::SendMessageW(w, ui::CB_SETCURSEL, ui::WPARAM(-1), 0);
  EXPECT_EQ(list.ReadSel(w, KeyedList::kComboBox), 0);
  EXPECT_EQ(list.GetSel(), 3);
  // The hint adds the item's value.
  page.hints.clear();
  combo.ShowHint();
  EXPECT_EQ(page.hints, std::vector<uint16_t>{2368 + 3});
  // Unrealized and realized again: filled once more, not twice.
  combo.Unrealize();
  EXPECT_EQ(ui::SendMessageW(w, ui::CB_GETCOUNT, 0, 0), 0);
  combo.Realize();
  EXPECT_EQ(ui::SendMessageW(w, ui::CB_GETCOUNT, 0, 0), 3);
  combo.Revert();
  EXPECT_EQ(list.GetSel(), 0);
  EXPECT_EQ(ui::SendMessageW(w, ui::CB_GETCURSEL, 0, 0), -1);  // item 0 has no line
  EXPECT_EQ(list.RowOf(0), -1);
  EXPECT_EQ(list.IndexOfRow(0), 1);
  EXPECT_EQ(list.IndexOfRow(3), -1);
}

}  // namespace
