// The copies spin pair of the Setup page (1 to 999) typed into and scrolled
// as a user would, and a length edit.
#include <string>

#include "platform/ui/test_input.h"
#include "propui/measure.h"
#include "propui/numeric_edits.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

class NumericEdits : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    page_ = std::make_unique<PageDialog>(187);
    edit_.Setup(page_.get(), 187, 9111, 312, 0, 1, 1, 1, 999, &mirror_);
    scroll_.Setup(page_.get(), 187, 9112, 313, 0, 1, 1, 1, 999, 1, &mirror_);
    edit_.SetValue(1);
    scroll_.SetValue(1);
    ASSERT_TRUE(page_->Open());
  }
  void TearDown() override {
    page_.reset();
    PropuiTest::TearDown();
  }
  ui::HWND Edit() { return page_->Item(312); }
  std::u16string Text() { return ui::GetWindowText(Edit()); }
  void SetText(const char16_t* t) {
    ui::SetWindowTextW(Edit(), t);
    ui::SendMessageW(Edit(), ui::EM_SETSEL, 0x7FFF, 0x7FFF);  // the caret at the end
  }

  std::unique_ptr<PageDialog> page_;
  ValueMirror mirror_;
  SpinNumberEdit edit_;
  SpinScroll scroll_;
};

TEST_F(NumericEdits, TypingStaysInsideTheRange) {
  EXPECT_EQ(Text(), u"1");
  SetText(u"99");
  ui::test::Type(Edit(), u"9");
  EXPECT_EQ(Text(), u"999");
  ui::test::Type(Edit(), u"9");  // a fourth digit: refused, the maximum shown
  EXPECT_EQ(Text(), u"999");
  // A digit that makes exactly the maximum is let through; one past it is
  // refused, and the box shows the maximum.
  SetText(u"99");
  EXPECT_EQ(edit_.IsCharAllowed(u'9'), 1);
  EXPECT_EQ(Text(), u"99");
  SetText(u"100");
  EXPECT_EQ(edit_.IsCharAllowed(u'0'), 0);
  EXPECT_EQ(Text(), u"999");
  // The line counts up to its 20th character.
  SetText((std::u16string(17, u'0') + u"100").c_str());
  EXPECT_EQ(edit_.IsCharAllowed(u'0'), 0);
  SetText((std::u16string(18, u'0') + u"100").c_str());
  EXPECT_EQ(edit_.IsCharAllowed(u'0'), 1);
  SetText(u"5000");
  ui::test::Type(Edit(), u"1");
  EXPECT_EQ(Text(), u"999");
  // Over a whole selection only the new digit counts.
  SetText(u"999");
  ui::SendMessageW(Edit(), ui::EM_SETSEL, 0, -1);
  ui::test::Type(Edit(), u"7");
  EXPECT_EQ(Text(), u"7");
  // Letters never, backspace always.
  ui::test::Type(Edit(), u"a-.");
  EXPECT_EQ(Text(), u"7");
  EXPECT_EQ(edit_.IsCharAllowed(8), 1);
  EXPECT_EQ(edit_.IsCharAllowed(u'x'), 0);
  // Edited text is taken as it stands when it lies within the range,
  // its ends included; outside it the value stays.
  const struct {
    const char16_t* text;
    int value;
  } typed[] = {{u"999", 999}, {u"1000", 999}, {u"1", 1}, {u"0", 1}};
  for (const auto& t : typed) {
    ui::SetWindowTextW(Edit(), t.text);
    edit_.Notify(Edit(), kNotifyTextChange, 0, 0);
    EXPECT_EQ(edit_.GetValue(), t.value) << std::u16string(t.text).size() << " " << t.value;
  }
  SetText(u"7");
  // Leaving the edit takes the value and moves the scroll bar.
  page_->changes = 0;
  edit_.OnKillFocus();
  EXPECT_EQ(edit_.GetValue(), 7);
  EXPECT_EQ(scroll_.GetValue(), 7);
  EXPECT_EQ(page_->changes, 1);
  // An emptied edit harvests as the minimum and shows it.
  ui::SetWindowTextW(Edit(), u"");
  edit_.OnKillFocus();
  EXPECT_EQ(edit_.GetValue(), 1);
  EXPECT_EQ(Text(), u"1");
  // A number past 16 bits is clamped whole, not cut to 16 bits first.
  ui::SetWindowTextW(Edit(), u"70000");
  edit_.OnKillFocus();
  EXPECT_EQ(edit_.GetValue(), 999);
  EXPECT_EQ(Text(), u"999");
}

TEST_F(NumericEdits, TheArrowsTakeTheTypedTextFirst) {
  ui::HWND bar = page_->Item(313);
  SetText(u"4");
  ui::test::Type(Edit(), u"1");  // typed, not yet harvested
  ui::test::Scroll(bar, ui::SB_LINEUP);
  EXPECT_EQ(edit_.GetValue(), 42);
  EXPECT_EQ(scroll_.GetValue(), 42);
  EXPECT_EQ(Text(), u"42");
  ui::test::Scroll(bar, ui::SB_LINEDOWN);
  EXPECT_EQ(Text(), u"41");
  // Thumb tracking does nothing; the thumb's position moves.
  ui::test::Scroll(bar, ui::SB_THUMBTRACK, 500);
  EXPECT_EQ(Text(), u"41");
  ui::test::Scroll(bar, ui::SB_THUMBPOSITION, 500);
  EXPECT_EQ(Text(), u"500");
  EXPECT_EQ(ui::GetScrollPos(bar, ui::SB_CTL), 500);
  // At a bound: no change is reported.
  ui::test::Scroll(bar, ui::SB_THUMBPOSITION, 999);
  page_->changes = 0;
  scroll_.SetChanged(0);
  ui::test::Scroll(bar, ui::SB_LINEUP);
  EXPECT_EQ(scroll_.GetValue(), 999);
  EXPECT_EQ(page_->changes, 0);
  EXPECT_FALSE(scroll_.IsChanged());
  // Revert goes back to the initial value.
  scroll_.SetInitialValue(3);
  scroll_.Revert();
  EXPECT_EQ(scroll_.GetValue(), 3);
}

TEST(ScrollCtrl, StepsByDirection) {
  ScrollCtrl s;
  s.Setup(nullptr, 0, 0, 1, 0, 1, 1, -10, 10, 3);
  struct Case {
    ui::WORD code;
    int vertical, expected;
  } cases[] = {{ui::SB_LINEUP, 1, 3},   {ui::SB_PAGEUP, 1, 3},    {ui::SB_LINEDOWN, 1, -3}, {ui::SB_PAGEDOWN, 1, -3},
               {ui::SB_LINEUP, 0, -3},  {ui::SB_LINEDOWN, 0, 3},  {ui::SB_THUMBTRACK, 1, 0}, {8, 1, 0}};
  for (const Case& c : cases) {
    s.SetValue(0);
    s.Scroll(c.code, 0, c.vertical);
    EXPECT_EQ(s.GetValue(), c.expected) << c.code << " " << c.vertical;
  }
  s.SetValue(9);
  s.Scroll(ui::SB_LINEUP, 0, 1);
  EXPECT_EQ(s.GetValue(), 10);
}

TEST_F(NumericEdits, MeasureEditTakesOnePoint) {
  MeasureEdit width;
  width.Setup(page_.get(), 0xFFFF, 9400, 312, 0, 1, 1, 0, 0, kUnitsInches);
  width.SetMeasure(2550);
  EXPECT_EQ(std::u16string(width.Text()), u"8.500");
  EXPECT_EQ(width.Length(), 2550);
  ui::HWND e = Edit();
  // Realized on the copies edit, which it shares in this test.
  PageBinding b{187, page_->window(), reinterpret_cast<ui::WNDPROC>(&BaseDlg::ClassDlgProc)};
  width.Attach(b);
  EXPECT_EQ(ui::GetWindowText(e), u"8.500");
  ui::SendMessageW(e, ui::EM_SETSEL, 5, 5);
  EXPECT_EQ(width.IsCharAllowed(u'.'), 0);
  ui::SendMessageW(e, ui::EM_SETSEL, 0, 2);  // "8." covers the point
  EXPECT_EQ(width.IsCharAllowed(u'.'), 1);
  ui::SendMessageW(e, ui::EM_SETSEL, 2, 4);  // "50" does not
  EXPECT_EQ(width.IsCharAllowed(u'.'), 0);
  ui::SendMessageW(e, ui::EM_SETSEL, 1, 2);  // the point alone
  EXPECT_EQ(width.IsCharAllowed(u'.'), 1);
  ui::SendMessageW(e, ui::EM_SETSEL, 0, 1);  // "8", ending where the point begins
  EXPECT_EQ(width.IsCharAllowed(u'.'), 0);
  EXPECT_EQ(width.IsCharAllowed(u'4'), 1);
  EXPECT_EQ(width.IsCharAllowed(u'a'), 0);
  // The line counts up to its 30th character: a point past it is not seen.
  ui::SetWindowTextW(e, (std::u16string(29, u'1') + u".").c_str());
  ui::SendMessageW(e, ui::EM_SETSEL, 30, 30);
  EXPECT_EQ(width.IsCharAllowed(u'.'), 0);
  ui::SetWindowTextW(e, (std::u16string(30, u'1') + u".").c_str());
  ui::SendMessageW(e, ui::EM_SETSEL, 31, 31);
  EXPECT_EQ(width.IsCharAllowed(u'.'), 1);
  ui::SetWindowTextW(e, u"216 mm");
  width.SetUnits(kUnitsMillimetres);
  EXPECT_EQ(width.Length(), 2551);
  ui::SetWindowTextW(e, u"8.1234");
  width.SetUnits(kUnitsInches);
  EXPECT_EQ(width.Length(), 2436);
}

}  // namespace
