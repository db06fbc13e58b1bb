/*
 * Ties the paper lists and the poster's controls to the sheet's settings. A paper list writes the
 * custom size into its custom entry after each fill, and a pick of that entry runs a dialog on the
 * settings and fills the list again. For the poster, the paper sets the largest scale that
 * ScaleGroup leaves selectable, and the current scale gives TileButton its grid. The tile choice
 * lives in the settings' OptionBits, which is set to all ones when another scale gets the focus or
 * the button is reverted.
 */
#include "propui/paper_controls.h"

#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/capabilities_dll.h"
#include "propui/feature_linker.h"
#include "propui/measure.h"
#include "propui/modal_dialogs.h"
#include "propui/monitor_link.h"
#include "propui/sheet_logic.h"

namespace {
constexpr uint16_t kScaleItemBase = 9479;  // item - base: the scale index (2 to 6)
constexpr int16_t kFirstScaleCtrl = 5498;  // + index: the radio of a scale
constexpr uint16_t kPosterMode = 398;

// The internal paper id of the poster's paper.
uint16_t PosterPaper(const SheetLogic* logic) {
  return logic ? CapabilitiesDll::ConvertPaper(6, logic->PaperForMode(kPosterMode, false)) : 0;
}
}  // namespace

void PaperSizeCombo::Fill(int flag) {
  LinkedCombo::Fill(flag);
  if (flag) ShowCustomSize();
}

void PaperSizeCombo::ShowCustomSize() {
  uint16_t index = 0;
  ui::HWND w = GetHwnd();
  const SHEETSETTINGS* s = Owner() ? Owner()->GetSettings() : nullptr;
  // The index found here counts entries of the item table; the window's row can differ, so RowOf
  // translates it and a negative row ends the work.
  if (!w || !IsAttached() || !s || !GetItems() || !FindByValue(nullptr, kCustomValue, &index)) return;
  const int row = GetItems()->RowOf(index);
  if (row < 0) return;
  const bool combo = Kind() == KeyedList::kComboBox;
  // The entry's text, read at its own length.
  const auto length = ui::SendMessageW(w, combo ? ui::CB_GETLBTEXTLEN : ui::LB_GETTEXTLEN, ui::WPARAM(row), 0);
  if (length < 0) return;
  std::vector<char16_t> entry(size_t(length) + 1, u'\0');
  ui::SendMessageW(w, combo ? ui::CB_GETLBTEXT : ui::LB_GETTEXT, ui::WPARAM(row),
                   reinterpret_cast<ui::LPARAM>(entry.data()));
  // A list has no message that changes a row's text, so the row is deleted and inserted again at
  // the same place. The size is added to the text the row held, which is why the list has to be
  // filled afresh before this runs.
  ui::SendMessageW(w, combo ? ui::CB_DELETESTRING : ui::LB_DELETESTRING, ui::WPARAM(row), 0);
  char16_t width[16] = {}, height[16] = {}, units[31] = {};
  FormatMeasurement(s->PaperWidthCustom, width, 16, s->Units);
  FormatMeasurement(s->PaperHeightCustom, height, 16, s->Units);
  if (MonitorLink* link = Owner()->GetMonitorLink())
    link->LoadString(s->Units == kUnitsInches ? kInchUnits : kMillimetreUnits, units, 31);
  const std::u16string text =
      std::u16string(entry.data()) + u" (" + width + u" x " + height + units + u")";
  ui::SendMessageW(w, combo ? ui::CB_INSERTSTRING : ui::LB_INSERTSTRING, ui::WPARAM(row),
                   reinterpret_cast<ui::LPARAM>(text.c_str()));
  // Deleting the selected row cleared the window's selection, so it is set again when the custom
  // entry is the current one.
  if (GetValue() == index) GetItems()->ApplySel(w, Kind());
}

void PaperSizeCombo::ChooseCustomSize() {
  uint16_t index = 0;
  BaseDlg* owner = Owner();
  SHEETSETTINGS* s = owner ? owner->GetSettings() : nullptr;
  if (!s || !FindByValue(nullptr, kCustomValue, &index) || GetValue() != index) return;
  // Kept from before the dialog, which works on the settings themselves; the comparison at the end
  // reports a change only when one of the three differs.
  const uint16_t width = s->PaperWidthCustom, height = s->PaperHeightCustom, units = s->Units;
  {
    CustomSizeDlg dialog(Binding().dialog, owner->GetInstance(), s, owner->GetCapabilities(),
                         owner->GetMonitorLink());
    if (dialog.IsReady()) {
      dialog.SetInputEnabled(owner->IsInputEnabled());
      dialog.Run();
    }
  }
  if (GetHwnd()) ui::SetFocus(GetHwnd());
  // The refill brings back the plain entry text, and only the call with 1 goes on to
  // ShowCustomSize, which adds the new size.
  Fill(0);
  Fill(1);
  if (s->PaperWidthCustom != width || s->PaperHeightCustom != height || s->Units != units) owner->OnChanged();
}

void PaperSizeCombo::HarvestNow() {
  if (!IsAttached()) return;
  LinkedCombo::HarvestNow();
  // This runs on every harvest, not only when the entry changed, so picking the custom entry again
  // reopens the dialog for another size.
  ChooseCustomSize();
  if (GetItems()) GetItems()->ApplySel(GetHwnd(), Kind());
}

void PaperSizeCombo::Revert() {
  uint16_t index = 0;
  // The default paper has to become the initial value before the base class reverts. If the table
  // lacks that paper, the earlier initial value stays.
  if (FindByTextId(CapabilitiesDll::DefaultPaperCode(), nullptr, &index)) SetInitialValue(index);
  LinkedCombo::Revert();
  if (linker_) linker_->OnMemberChanged(this);
}

// Picks reach the linker, which keeps the pair in step; the custom size is
// chosen on the first page only.
void PairedPaperSizeCombo::HarvestNow() { LinkedCombo::HarvestNow(); }

void PairedPaperSizeCombo::Revert() { LinkedCombo::Revert(); }

void PagePaperSizeCombo::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id,
                               uint16_t text_id, int visible, int enabled, SheetLogic* logic) {
  ListCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, KeyedList::kComboBox,
                  logic ? logic->TableFor(item_id, false) : nullptr);
}

uint16_t ScaleGroup::LargestScale() const {
  const BaseDlg* owner = Owner();
  CapabilitiesDll* caps = owner ? owner->GetCapabilities() : nullptr;
  const SHEETSETTINGS* s = owner ? const_cast<BaseDlg*>(owner)->GetSettings() : nullptr;
  uint16_t largest = 0;
  if (!caps || !s || !logic_) return 0;
  if (caps->GetBillboardMaxSize(&largest, PosterPaper(logic_), s->PaperWidthCustom, s->PaperHeightCustom) < 0)
    return 0;
  return largest;
}

void ScaleGroup::RefreshLimits() {
  BaseCtrl* current = GetCurrent();
  const int index = current ? current->GetItemId() - kScaleItemBase : 0;
  const uint16_t largest = LargestScale();
  // 0 means that the limit could not be found out; the radios then stay as they are.
  if (!largest) return;
  // Everything is enabled first, so that a larger paper gives back the scales a smaller one had
  // barred. With a largest scale of 3 the loop disables controls 5502 and 5503, and a current
  // index of 4 or more moves to control 5501.
  EnableAll();
  for (int i = largest; i <= 4; ++i) DisableById(kFirstScaleCtrl + 1 + i);
  if (largest < index) SelectById(kFirstScaleCtrl + largest);
  // Comparing the poster's output paper with the settings' paper could also
  // bar the doubled page here, but the comparison answers only the two
  // poster codes (256 or 512), never the "no fit" it would wait for; so it
  // is left out.
}

void ScaleGroup::ApplyMode(uint16_t mode, int phase) {
  ModeLinkedGroup::ApplyMode(mode, phase);
  // Runs after the base class, so the limits are laid over whatever state it gave the radios.
  if (mode == kPosterMode && phase != 2) RefreshLimits();
}

void ScaleGroup::OnMemberSet(BaseCtrl* member) {
  ModeLinkedGroup::OnMemberSet(member);
  RefreshLimits();
}

void ScaleRadio::OnSetFocus() {
  // The test has to come before the base call, which may make this radio the current one. Focus
  // returning to the current scale keeps the tile choice.
  if (Group() && Group()->GetCurrent() != this && Owner())
    if (SHEETSETTINGS* s = Owner()->GetSettings()) s->OptionBits = 0xFFFFFFFFu;
  ModeRadio::OnSetFocus();
}

bool TileButton::GridFor(uint32_t* first, uint32_t* second, uint16_t* orientation) const {
  BaseCtrl* current = scale_ ? scale_->GetCurrent() : nullptr;
  if (!current) return false;
  // Item 9483 gives n = 3 and a 3 x 3 grid in the page's own orientation. Item 9481 gives n = 1, a
  // poster of two sheets: portrait becomes 1 x 2 shown in orientation 2, landscape 2 x 1 in
  // orientation 1. Without a portrait control the page counts as landscape.
  const int n = current->GetItemId() - 9480;
  if (n < 1 || n > 5) return false;
  *orientation = portrait_ && portrait_->GetValue() == 1 ? 1 : 2;
  if (n >= 2) {
    *first = *second = uint32_t(n);
  } else if (*orientation == 1) {
    *first = 1, *second = 2, *orientation = 2;
  } else {
    *first = 2, *second = 1, *orientation = 1;
  }
  return true;
}

void TileButton::OnCommand(int flag) {
  BaseDlg* owner = Owner();
  ui::HWND page = Binding().dialog;
  SHEETSETTINGS* s = owner ? owner->GetSettings() : nullptr;
  if (flag != 1 || !GetHwnd() || !page || !s) return;
  CapabilitiesDll* caps = owner->GetCapabilities();
  const uint32_t before = s->OptionBits;
  uint32_t first = 0, second = 0;
  uint16_t orientation = 0;
  PAPERFORMAT format{};
  // GridFor has to come before GetPaperFormat in this chain, because it supplies the orientation
  // passed on. A format without width or height opens no dialog.
  if (!caps || !GridFor(&first, &second, &orientation) ||
      caps->GetPaperFormat(&format, PosterPaper(logic_), 300, 300, orientation, s->PaperWidthCustom,
                           s->PaperHeightCustom) < 0 ||
      !format.width || !format.height)
    return;
  {
    TileGridDlg dialog(page, owner->GetInstance(), s, caps, owner->GetMonitorLink(), first, second, format.width,
                       format.height);
    if (dialog.IsReady()) {
      dialog.SetInputEnabled(owner->IsInputEnabled());
      dialog.Run();
    }
  }
  ui::SetFocus(GetHwnd());
  if (s->OptionBits != before) owner->OnChanged();
}

void TileButton::Revert() {
  if (Owner())
    if (SHEETSETTINGS* s = Owner()->GetSettings()) s->OptionBits = 0xFFFFFFFFu;
}
