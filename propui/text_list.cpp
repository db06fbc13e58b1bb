/*
 * Draws the texts of a list's items as one block in the disabled colour. Setup stores only a
 * pointer, so the list has to outlive its use here. Each draw builds the text afresh, so changes
 * to the list show at the next paint.
 */
#include "propui/text_list.h"

#include "platform/ui/gdi.h"
#include "propui/base_dlg.h"
#include "propui/buttons.h"
#include "propui/keyed_list.h"
#include "propui/monitor_link.h"

void TextListCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                         int visible, int enabled, KeyedList* list) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  list_ = list;
}

std::u16string TextListCtrl::BuildText() const {
  std::u16string text;
  MonitorLink* link = Owner() ? Owner()->GetMonitorLink() : nullptr;
  if (!list_) return text;
  for (uint16_t i = 0; i < list_->GetCount(); ++i) {
    uint16_t id = 0;
    list_->GetItemAt(&id, nullptr, i);
    char16_t item[kItemChars + 1] = {};
    // Without a link the zeroed buffer yields an empty line, so the item still takes up a line.
    if (link) link->LoadString(id, item, kItemChars + 1);
    std::u16string line = std::u16string(item) + u"\r";
    // Skipping rather than stopping lets a later, shorter line in: at 1,990 characters a line of
    // 48 is left out, but one of 10 still fits.
    if (text.size() + line.size() > kMaxChars) continue;
    text += line;
  }
  return text;
}

void TextListCtrl::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (!item || !GetHwnd()) return;
  const std::u16string text = BuildText();
  const ui::COLORREF old_colour = ui::SetTextColor(item->hDC, DisabledTextColour());
  ui::RECT r = item->rcItem;
  ui::DrawTextW(item->hDC, text.c_str(), int(text.size()), &r, ui::DT_WORDBREAK | ui::DT_NOCLIP);
  ui::SetTextColor(item->hDC, old_colour);
}
