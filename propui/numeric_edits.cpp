/*
 * Runs the number controls, whose values sit in a range that clamps what is set or harvested,
 * except for lengths. In an edit, WndProc filters the typed characters, and Harvest later reads
 * the text back as a value. A scroll bar turns scroll codes into steps. For a spin pair,
 * ValueMirror copies the value from the side that changed to the other and redraws it. The copy
 * uses SetValue, which tells nobody, so the two sides do not call each other in a loop.
 */
#include "propui/numeric_edits.h"

#include <algorithm>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/measure.h"

namespace {

// The value of the leading digits, saturating well above any 16-bit range.
int64_t LeadingNumber(std::u16string_view s) {
  // Stops at the first character that is not a digit, so "12a3" gives 12 and an empty text 0. The
  // cap is applied after each digit, which keeps a long row of digits from overflowing.
  int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') break;
    v = std::min<int64_t>(v * 10 + (c - u'0'), 1'000'000);
  }
  return v;
}

}  // namespace

// ---- NumberEdit ----------------------------------------------------------------

void NumberEdit::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, int16_t minimum, int16_t maximum) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  v_.value = v_.initial = 0;
  SetRange(minimum, maximum);
}

int NumberEdit::SetRange(int16_t minimum, int16_t maximum) {
  v_.SetRange(minimum, maximum);
  return 1;
}

void NumberEdit::Realize() {
  if (GetHwnd()) return;
  BaseCtrl::Realize();
  // The number can be written only once the base has made the window.
  Refresh();
}

void NumberEdit::Refresh() {
  if (!GetHwnd()) return;
  BaseWnd::Refresh();
  ui::SetDlgItemInt(GetDlgHwnd(), GetCtrlId(), ui::UINT(uint16_t(v_.value)), 0);
}

void NumberEdit::Harvest() {
  if (!GetHwnd()) return;
  // The whole unsigned number is clamped: 70000 is above 999, not 4464.
  const int16_t v = v_.Clamp(ui::GetDlgItemInt(GetDlgHwnd(), GetCtrlId(), nullptr, 0));
  // The change is marked and the value stored before the owner is told, so the owner reads the new
  // number.
  if (v != v_.value) {
    SetChanged(1);
    v_.value = v;
    if (Owner()) Owner()->OnChanged();
  }
  // Runs even when the value is the same, so the text shows the number kept: with a range of 1 to
  // 999, "007" becomes 7 and 5000 becomes 999.
  Refresh();
}

void NumberEdit::Revert() {
  v_.value = v_.initial;
  Refresh();
}

ui::LRESULT NumberEdit::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  // Returning 0 without calling the base swallows the character, so the edit never sees it.
  if ((msg & 0xFFFF) == ui::WM_CHAR && !IsCharAllowed(char16_t(wparam))) return 0;
  return BaseCtrl::WndProc(window, msg, wparam, lparam);
}

// Besides digits that pass CheckDigit, only backspace (8) gets through.
int NumberEdit::IsCharAllowed(char16_t c) {
  if (c >= u'0' && c <= u'9') return CheckDigit(c);
  return c == 8;
}

std::u16string NumberEdit::Line(int max_chars) const {
  std::u16string buf(size_t(max_chars) + 1, u'\0');
  // EM_GETLINE reads the buffer size from its first character and adds no terminator, so the
  // string is cut to the returned count below.
  buf[0] = char16_t(max_chars);
  const auto n = ui::SendMessageW(GetHwnd(), ui::EM_GETLINE, 0, reinterpret_cast<ui::LPARAM>(buf.data()));
  buf.resize(size_t(std::clamp<ui::LRESULT>(n, 0, max_chars)));
  return buf;
}

void NumberEdit::Selection(int* start, int* end) const {
  // EM_GETSEL packs the start into the low word and the end into the high word.
  const auto sel = ui::DWORD(ui::SendMessageW(GetHwnd(), ui::EM_GETSEL, 0, 0));
  *start = int(sel & 0xFFFF), *end = int(sel >> 16);
}

// Builds the text as it would be after the key, with the digit replacing the selection. With a
// maximum of 999, typing 4 after "123" would make 1234, so the edit shows 999 and the key is
// refused.
int NumberEdit::CheckDigit(char16_t c) {
  if (!GetHwnd()) return 1;
  std::u16string text = Line(20);
  int start = 0, end = 0;
  Selection(&start, &end);
  // Only 20 characters were read, so the selection may lie beyond them; replace throws on a start
  // past the end.
  start = std::clamp(start, 0, int(text.size()));
  end = std::clamp(end, start, int(text.size()));
  text.replace(size_t(start), size_t(end - start), 1, c);
  if (LeadingNumber(text) <= v_.max) return 1;
  const std::string shown = std::to_string(v_.max);
  ui::SetWindowTextW(GetHwnd(), std::u16string(shown.begin(), shown.end()).c_str());
  return 0;
}

// ---- SpinNumberEdit ------------------------------------------------------------

void SpinNumberEdit::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                           int visible, int enabled, int16_t minimum, int16_t maximum, ValueMirror* link) {
  NumberEdit::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, minimum, maximum);
  SetLink(link);
}

// Both sides hold plain pointers and neither owns the other. The mirror copies nothing until its
// scroll bar is set too.
int SpinNumberEdit::SetLink(ValueMirror* link) {
  link_ = link;
  if (link_) link_->SetEdit(this);
  return 1;
}

void SpinNumberEdit::SetRangeAndLink(int16_t minimum, int16_t maximum, ValueMirror* link) {
  SetRange(minimum, maximum);
  SetLink(link);
}

// With sync 0 the typed number is taken but the bar is not moved, which ScrollStarting needs
// because it sets the bar itself.
void SpinNumberEdit::HarvestAndSync(int sync) {
  const int before = GetValue();
  NumberEdit::Harvest();
  if (sync && GetValue() != before && GetHwnd() && link_) link_->EditChanged(this);
}

int SpinNumberEdit::Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (code == kNotifyTextChange) TakeTyped();
  return NumberEdit::Notify(window, code, wparam, lparam);
}

void SpinNumberEdit::TakeTyped() {
  if (!GetHwnd()) return;
  ui::BOOL read = 0;
  const ui::UINT v = ui::GetDlgItemInt(GetDlgHwnd(), GetCtrlId(), &read, 0);
  // Empty or unfinished text is left for the harvest. A negative minimum counts as 0, since the
  // cast would turn it into a huge number. Text equal to the value is no change, so a rewrite by
  // Refresh goes no further.
  if (!read || v < ui::UINT(std::max<int16_t>(Minimum(), 0)) || v > ui::UINT(Maximum()) || int(v) == GetValue()) return;
  SetChanged(1);
  SetRawValue(int16_t(v));
  // The bar is brought level first, so the owner finds both halves equal.
  if (link_) link_->EditChanged(this);
  if (Owner()) Owner()->OnChanged();
}

// ---- MeasureEdit ---------------------------------------------------------------

void MeasureEdit::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                        int visible, int enabled, int16_t minimum, int16_t maximum, uint16_t units) {
  NumberEdit::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, minimum, maximum);
  units_ = units;
}

void MeasureEdit::Refresh() {
  if (!GetHwnd()) return;
  BaseWnd::Refresh();
  ui::SetDlgItemTextW(GetDlgHwnd(), GetCtrlId(), text_);
}

// Updates the stored length only; the text stays as the user typed it.
void MeasureEdit::Harvest() {
  if (!GetHwnd()) return;
  ui::GetDlgItemTextW(GetDlgHwnd(), GetCtrlId(), text_, kTextChars);
  ParseText();
}

int MeasureEdit::IsCharAllowed(char16_t c) {
  if ((c >= u'0' && c <= u'9') || c == 8) return 1;
  if (c != u'.') return 0;
  if (!GetHwnd()) return 1;
  // A second point is accepted only if the selection covers the first. In "1.5", selecting "1."
  // allows it, while a bare caret does not.
  const std::u16string line = Line(30);
  const size_t point = line.find(u'.');
  if (point == std::u16string::npos) return 1;
  int start = 0, end = 0;
  Selection(&start, &end);
  return start != end && size_t(start) <= point && point < size_t(end);
}

// Parsing the formatted text back makes the stored length agree with what is shown, including any
// rounding. The window changes only at the next Refresh.
void MeasureEdit::SetMeasure(uint16_t length) {
  FormatMeasurement(length, text_, kTextChars, units_);
  ParseText();
}

// The cast keeps all 16 bits and Length undoes it: 40000 is stored as -25536 and read back as
// 40000.
void MeasureEdit::ParseText() { SetRawValue(int16_t(ParseMeasure(text_, units_))); }

// The text is not converted but read again under the new units, starting from what the window
// holds now.
void MeasureEdit::SetUnits(uint16_t units) {
  units_ = units;
  if (GetHwnd()) ui::GetDlgItemTextW(GetDlgHwnd(), GetCtrlId(), text_, kTextChars);
  ParseText();
}

// ---- ScrollCtrl ----------------------------------------------------------------

void ScrollCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, int16_t minimum, int16_t maximum, int16_t step) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  v_.value = v_.initial = 0;
  SetRange(minimum, maximum, step);
}

int ScrollCtrl::SetRange(int16_t minimum, int16_t maximum, int16_t step) {
  v_.SetRange(minimum, maximum);
  step_ = step;
  return 1;
}

void ScrollCtrl::Refresh() {
  if (!GetHwnd()) return;
  BaseWnd::Refresh();
  // The range goes first without a redraw; setting the position then draws the bar once.
  ui::SetScrollRange(GetHwnd(), ui::SB_CTL, v_.min, v_.max, 0);
  ui::SetScrollPos(GetHwnd(), ui::SB_CTL, v_.value, 1);
}

void ScrollCtrl::Revert() {
  v_.value = v_.initial;
  Refresh();
}

int ScrollCtrl::Notify(ui::HWND window, int code, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (code == kNotifyVScroll) Scroll(wparam, lparam, 1);
  if (code == kNotifyHScroll) Scroll(wparam, lparam, 0);
  return BaseCtrl::Notify(window, code, wparam, lparam);
}

// The low word holds the scroll code and the high word the thumb position. On a vertical bar line
// up adds the step: 5 with step 1 becomes 6.
void ScrollCtrl::Scroll(ui::WPARAM wparam, ui::LPARAM, int vertical) {
  const int code = int(wparam & 0xFFFF);
  int64_t v = v_.value;
  if (code == ui::SB_LINEDOWN || code == ui::SB_PAGEDOWN)
    v += vertical ? -step_ : step_;
  else if (code == ui::SB_THUMBPOSITION)
    v = int16_t((wparam >> 16) & 0xFFFF);
  else if (code == ui::SB_LINEUP || code == ui::SB_PAGEUP)
    v += vertical ? step_ : -step_;
  // The sum is wider than 16 bits until it is clamped. At a limit, or on a code not handled above,
  // the value stays and nobody is told.
  const int16_t clamped = v_.Clamp(v);
  if (clamped == v_.value) return;
  SetChanged(1);
  v_.value = clamped;
  if (Owner()) Owner()->OnChanged();
  Refresh();
}

// ---- SpinScroll ----------------------------------------------------------------

void SpinScroll::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, int16_t minimum, int16_t maximum, int16_t step, ValueMirror* link) {
  ScrollCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, minimum, maximum, step);
  SetLink(link);
}

int SpinScroll::SetLink(ValueMirror* link) {
  link_ = link;
  if (link_) link_->SetScroll(this);
  return 1;
}

void SpinScroll::SetRangeAndLink(int16_t minimum, int16_t maximum, int16_t step, ValueMirror* link) {
  SetRange(minimum, maximum, step);
  SetLink(link);
}

// The arrow has to step from the typed number: with the bar at 5, 20 typed and a step of 1, up
// gives 21, not 6. So the edit is harvested first, and the value to compare with is read after
// that.
void SpinScroll::Scroll(ui::WPARAM wparam, ui::LPARAM lparam, int vertical) {
  const bool linked = GetHwnd() && link_;
  if (linked) link_->ScrollStarting(this);
  const int before = GetValue();
  ScrollCtrl::Scroll(wparam, lparam, vertical);
  if (GetValue() != before && GetHwnd() && link_) {
    link_->ScrollChanged(this);
    // The base told the owner while the edit still held the old number; this second call comes
    // when both agree.
    if (Owner()) Owner()->OnChanged();
  }
}

// ---- ValueMirror ---------------------------------------------------------------

void ValueMirror::EditChanged(SpinNumberEdit* edit) {
  if (!scroll_ || !edit) return;
  // SetValue clamps to the bar's own range, so both halves need the same range to stay equal.
  scroll_->SetValue(edit->GetValue());
  scroll_->Refresh();
}

void ValueMirror::ScrollChanged(SpinScroll* scroll) {
  if (!edit_ || !scroll) return;
  edit_->SetValue(scroll->GetValue());
  edit_->Refresh();
}

void ValueMirror::ScrollStarting(SpinScroll* scroll) {
  if (!edit_ || !scroll) return;
  edit_->HarvestAndSync(0);
  scroll->SetValue(edit_->GetValue());
}
