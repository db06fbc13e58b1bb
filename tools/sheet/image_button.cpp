/*
 * Loads a button's picture and paints it when the dialog asks. Attach has to come first: it stores
 * the dialog and control id that PassClick and Enable look the window up by, and the picture that
 * Draw shows. The enabled state is kept beside the window's own so that PassClick can refuse
 * clicks while disabled.
 */
#include "tools/sheet/image_button.h"

#include "comsvc/cs_draw.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace sheet {

ImageButton::ImageButton(Kind kind, uint16_t resource, int linked_control, bool transparent)
    : kind_(kind), resource_(resource), linked_(linked_control), transparent_(transparent) {}

ImageButton::~ImageButton() {
  if (icon_) ui::DestroyIcon(icon_);
  if (bitmap_) ui::DeleteObject(bitmap_);
}

bool ImageButton::Attach(ui::HWND dialog, int control, ui::HINSTANCE module) {
  dialog_ = dialog;
  control_ = control;
  if (kind_ == Kind::kIcon)
    icon_ = ui::LoadIconW(module, ui::MAKEINTRESOURCEW(resource_));
  else
    bitmap_ = ui::LoadBitmapW(module, ui::MAKEINTRESOURCEW(resource_));
  // The result tells whether the control exists; a picture that did not load leaves a null handle,
  // and Draw then shows the frame without it.
  return ui::GetDlgItem(dialog, control) != nullptr;
}

void ImageButton::Draw(const ui::DRAWITEMSTRUCT& item, bool plain) const {
  ui::RECT r = item.rcItem;
  if (!plain) ui::FillRect(item.hDC, &r, ui::GetSysColorBrush(ui::COLOR_BTNFACE));
  ui::RECT edge = r;
  ui::DrawEdge(item.hDC, &edge, (item.itemState & ui::ODS_SELECTED) ? ui::EDGE_SUNKEN : ui::EDGE_RAISED, ui::BF_RECT);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (icon_) {
    ui::DrawIcon(item.hDC, r.left + (w - 32) / 2, r.top + (h - 32) / 2, icon_);
  } else if (bitmap_) {
    // Success is remembered so that later draws skip the conversion; a failure is tried again at
    // the next draw.
    if (transparent_ && !madeTransparent_) madeTransparent_ = CSMakeTransparentBitmap(bitmap_, item.hDC) == 0;
    ui::BITMAP bm{};
    ui::GetObjectW(bitmap_, sizeof bm, &bm);
    ui::HDC memory = ui::CreateCompatibleDC(item.hDC);
    ui::HGDIOBJ old = ui::SelectObject(memory, bitmap_);
    ui::BitBlt(item.hDC, r.left + (w - bm.bmWidth) / 2, r.top + (h - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight,
               memory, 0, 0, ui::SRCCOPY);
    // The bitmap must be out of the memory DC before that DC is deleted.
    ui::SelectObject(memory, old);
    ui::DeleteDC(memory);
  }
  if (item.itemState & ui::ODS_FOCUS) {
    ui::RECT focus = r;
    ui::InflateRect(&focus, -3, -3);
    ui::DrawFocusRect(item.hDC, &focus);
  }
}

bool ImageButton::PassClick() const {
  if (!linked_ || !enabled_) return false;
  ui::HWND target = ui::GetDlgItem(dialog_, linked_);
  if (!target) return false;
  // Sent rather than posted, so both messages are handled before this returns.
  ui::SendMessageW(target, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, 0);
  ui::SendMessageW(target, ui::WM_LBUTTONUP, 0, 0);
  return true;
}

void ImageButton::Enable(bool enabled) {
  enabled_ = enabled;
  if (ui::HWND w = ui::GetDlgItem(dialog_, control_)) ui::EnableWindow(w, enabled ? ui::TRUE : ui::FALSE);
}

}  // namespace sheet
