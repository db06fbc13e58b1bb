/*
 * Implements the clickable controls: images, toggles, radio buttons, check boxes, text buttons,
 * push buttons and grid tiles. A click arrives as OnCommand(1) and a right press as OnCommand(0);
 * toggles flip their value, while image radios take the focus and have their group select them.
 * Check boxes and plain radio buttons exchange their value with the window through Refresh and
 * Harvest, whereas pictures, text buttons and tiles paint themselves in OnDrawItem. Links join a
 * primary control to a partner and carry clicks, focus and enabled state between them.
 */
#include "propui/buttons.h"

#include <string>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"
#include "propui/child_controls.h"
#include "propui/draw_helpers.h"
#include "propui/monitor_link.h"

namespace {

// Pixels of this colour stand for the background in bitmaps whose record asks for mapping.
constexpr ui::COLORREF kMagenta = 0xFF00FF;

}  // namespace

// ---- links -----------------------------------------------------------------------

void CaptionLink::PartnerFocus() {
  // Calls the partner's handler directly; the real keyboard focus does not move.
  if (partner_) partner_->OnSetFocus();
}
void CaptionLink::PartnerLostFocus() {
  if (partner_) partner_->OnKillFocus();
}
void CaptionLink::Activate() {
  if (!primary_) return;
  primary_->OnCommand(1);
  // OnCommand alone need not select the primary: RadioWithBuddy's only passes focus to its
  // partner. Calling OnSetFocus makes the selection happen.
  primary_->OnSetFocus();
}
void CaptionLink::EnablePartner(int flag) {
  if (partner_) partner_->Enable(flag);
}
ui::LRESULT ClickLabel::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  // The label acts on the press, not the release, and the message still goes on to the base class.
  if ((msg & 0xFFFF) == ui::WM_LBUTTONDOWN) Activate();
  return LabelCtrl::WndProc(window, msg, wparam, lparam);
}

void ClickLink::Activate() {
  if (primary_) primary_->OnCommand(1);
}

ui::COLORREF DisabledTextColour() {
  const ui::COLORREF grey = ui::GetSysColor(ui::COLOR_GRAYTEXT);
  // Grey text equal to the button face would be invisible, so only that case goes on to the darker
  // colour.
  if (grey != ui::GetSysColor(ui::COLOR_BTNFACE)) return grey;
  // Per channel, so a dark channel does not borrow from its neighbour.
  ui::COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    // Each channel drops by 0x40 and stops at 0: 0xC0C0C0 gives 0x808080, and a channel of 0x30
    // gives 0.
    const int c = int((grey >> shift) & 0xFF);
    out |= ui::COLORREF(c > 0x40 ? c - 0x40 : 0) << shift;
  }
  return out;
}

// ---- ImageCtrl -------------------------------------------------------------------

ImageCtrl::~ImageCtrl() {
  if (bitmap_) ui::DeleteObject(bitmap_);
  if (icon_) ui::DestroyIcon(icon_);
}

void ImageCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                      int visible, int enabled, uint16_t image_id) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  bitmap_ = nullptr, icon_ = nullptr, image_id_ = 0;
  LoadImage(image_id);
}

int ImageCtrl::LoadImage(uint16_t image_id) {
  // An id missing from the table keeps the old record, and so its kind.
  LookupBitmapAttributes(image_id, &record_);
  // Id 0 loads nothing and keeps the present image, which lets controls without a picture share
  // this Setup.
  if (image_id == 0) return 1;
  if (bitmap_) ui::DeleteObject(bitmap_);
  if (icon_) ui::DestroyIcon(icon_);
  bitmap_ = nullptr, icon_ = nullptr;
  // Means not mapped yet; a real colour has a zero top byte, so it cannot equal this value.
  mapped_face_ = 0xFFFFFFFF;
  ui::HINSTANCE instance = Owner() ? Owner()->GetInstance() : nullptr;
  // Kind 1 is an icon, anything else a bitmap. A failed load leaves a null handle and still
  // returns 1.
  if (record_.kind == 1)
    icon_ = ui::LoadIconW(instance, ui::MAKEINTRESOURCEW(image_id));
  else
    bitmap_ = ui::LoadBitmapW(instance, ui::MAKEINTRESOURCEW(image_id));
  return 1;
}

void ImageCtrl::SetImage(uint16_t image_id) {
  if (image_id == image_id_) return;
  LoadImage(image_id);
  Refresh();
  image_id_ = image_id;
}

void ImageCtrl::Refresh() {
  if (!GetHwnd()) return;
  // Mapping comes before the invalidation, so the repaint already shows the new background.
  if (bitmap_ && record_.map) MapBackground();
  BaseWnd::Refresh();
  ui::InvalidateRect(GetHwnd(), nullptr, 1);
}

void ImageCtrl::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (!GetHwnd() || !item) return;
  if (bitmap_)
    DrawBitmapCentered(GetHwnd(), bitmap_, item->hDC);
  else
    DrawIconCentered(GetHwnd(), icon_, item->hDC);
}

// Replaces the magenta pixels of the bitmap with the face colour, in place. Since this destroys
// the magenta, a second face colour needs the bitmap loaded afresh.
void ImageCtrl::MapBackground() {
  const ui::COLORREF face = Owner() ? Owner()->GetColours()->face : ui::GetSysColor(ui::COLOR_BTNFACE);
  if (face == kMagenta || !GetHwnd() || !bitmap_ || face == mapped_face_) return;
  if (mapped_face_ != 0xFFFFFFFF) {
    LoadImage(record_.id);  // mapped to another face before: start again from magenta
    if (!bitmap_) return;
  }
  // Set after the reload above, because LoadImage resets it.
  mapped_face_ = face;
  ui::BITMAP bm{};
  if (!ui::GetObjectW(bitmap_, sizeof bm, &bm)) return;
  ui::HDC screen = ui::GetDC(nullptr);
  ui::HDC src = ui::CreateCompatibleDC(screen), mask_dc = ui::CreateCompatibleDC(screen),
          face_dc = ui::CreateCompatibleDC(screen);
  ui::HBITMAP mask = ui::CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
  ui::HBITMAP filled = ui::CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
  ui::HBRUSH brush = ui::CreateSolidBrush(face);
  ui::HGDIOBJ old_src = ui::SelectObject(src, bitmap_), old_mask = ui::SelectObject(mask_dc, mask),
              old_face = ui::SelectObject(face_dc, filled), old_brush = ui::SelectObject(face_dc, brush);
  ui::PatBlt(face_dc, 0, 0, bm.bmWidth, bm.bmHeight, ui::PATCOPY);
  // The mask is 1 where the bitmap is magenta.
  ui::SetBkColor(src, kMagenta);
  // Copying from a colour DC to a one-bit bitmap sets the pixels equal to the source's background
  // colour and clears the others.
  ui::BitBlt(mask_dc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, ui::SRCCOPY);
  // Two XORs around an AND choose between face and picture. With face 0xC0C0C0, a magenta pixel
  // becomes 0x3FC03F, survives the mask, and the second XOR gives 0xC0C0C0. Elsewhere the mask
  // clears the pixel, and the second XOR gives the picture's own colour.
  ui::BitBlt(face_dc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, ui::SRCINVERT);
  // Expanding the one-bit mask to colour uses face_dc's text and background colours; the defaults,
  // black and white, turn it into all zeros or all ones, so they must not be changed.
  ui::BitBlt(face_dc, 0, 0, bm.bmWidth, bm.bmHeight, mask_dc, 0, 0, ui::SRCAND);
  ui::BitBlt(face_dc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, ui::SRCINVERT);
  ui::BitBlt(src, 0, 0, bm.bmWidth, bm.bmHeight, face_dc, 0, 0, ui::SRCCOPY);
  // The old objects go back in first, since GDI objects should not be deleted while selected into
  // a DC.
  ui::SelectObject(face_dc, old_brush);
  ui::SelectObject(face_dc, old_face);
  ui::SelectObject(mask_dc, old_mask);
  // Also frees bitmap_ for drawing: a bitmap can be selected into only one DC at a time.
  ui::SelectObject(src, old_src);
  ui::DeleteObject(brush);
  ui::DeleteObject(filled);
  ui::DeleteObject(mask);
  ui::DeleteDC(face_dc);
  ui::DeleteDC(mask_dc);
  ui::DeleteDC(src);
  ui::ReleaseDC(nullptr, screen);
}

// ---- toggles and radios ----------------------------------------------------------

void ImageToggle::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                        int visible, int enabled, uint16_t image_id) {
  ImageCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, image_id);
  value_ = initial_ = 0;
}

void ImageToggle::OnCommand(int flag) {
  // A right press, flag 0, does not toggle.
  if (flag != 1 || !GetHwnd() || !IsEnabled()) return;
  // Flips between 0 and 1, and relies on value_ being one of them.
  value_ = uint16_t(1 - value_);
  if (Owner()) Owner()->OnChanged();
  Refresh();
}

void ImageToggle::Revert() {
  // Unlike a click, going back to the initial value does not call OnChanged.
  value_ = initial_;
  Refresh();
}

void ImageRadio::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, uint16_t image_id, RadioGroup* group) {
  ImageToggle::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, image_id);
  group_ = group;
  // Joining comes last, when the control is registered with its owner and its values are cleared.
  if (group_) group_->AddMember(this);
}

void ImageRadio::Realize() {
  BaseCtrl::Realize();
  // The group hears of the member only if its window was really found.
  if (GetHwnd() && group_) group_->OnMemberRealized(this);
}

void ImageRadio::OnSetFocus() {
  SetFocusFlag(1);
  // A radio button is selected by taking the focus.
  if (GetHwnd() && group_) group_->Select(this);
}

void ImageRadio::OnCommand(int flag) {
  // Only moves the focus; the resulting WM_SETFOCUS comes back through WndProc to OnSetFocus,
  // which does the selecting.
  if (flag == 1 && GetHwnd() && IsEnabled()) ui::SetFocus(GetHwnd());
}

void ImageRadio::Revert() {
  ImageToggle::Revert();
  // The value is restored first, so the group sees the reverted state.
  if (group_) group_->OnMemberSet(this);
}

void RadioButton::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                        int visible, int enabled, RadioGroup* group) {
  // Image id 0 means no picture; the button's look comes from the window itself.
  ImageRadio::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, 0, group);
}

void RadioButton::Refresh() {
  if (!GetHwnd()) return;
  // Skips ImageCtrl::Refresh, as there is no bitmap to map, and sends the value as the check state
  // instead.
  BaseWnd::Refresh();
  ui::SendMessageW(GetHwnd(), ui::BM_SETCHECK, ui::WPARAM(GetValue()), 0);
}

void RadioButton::Harvest() {
  if (GetHwnd()) SetValue(int(ui::SendMessageW(GetHwnd(), ui::BM_GETCHECK, 0, 0)));
}

void RadioButton::OnSetFocus() {
  // Takes over the check state the window holds before the group makes its selection.
  Harvest();
  ImageRadio::OnSetFocus();
}

void RadioWithBuddy::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                           int visible, int enabled, RadioGroup* group, CaptionLink* link) {
  RadioButton::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, group);
  link_ = link;
  if (link_) link_->SetPrimary(this);
}

int RadioWithBuddy::Enable(int flag) {
  // The result is that of the radio button; the partner's is dropped.
  const int r = BaseWnd::Enable(flag);
  if (link_) link_->EnablePartner(flag);
  return r;
}

void RadioWithBuddy::OnSetFocus() {
  RadioButton::OnSetFocus();
  if (link_) link_->PartnerFocus();
}

void RadioWithBuddy::OnKillFocus() {
  // Reads the check state back before the partner is told that the focus has gone.
  HarvestNow();
  if (link_) link_->PartnerLostFocus();
}

void RadioWithBuddy::OnCommand(int) {
  // The flag is not looked at, so a right press passes focus to the partner as well.
  if (link_) link_->PartnerFocus();
}

void PictureRadio::OnDrawItem(const ui::DRAWITEMSTRUCT*) {
  // Draws through a DC of its own and not the one in the draw item, so each way out after GetDC
  // has to release it.
  ui::HWND w = GetHwnd();
  if (!w) return;
  ui::HDC dc = ui::GetDC(w);
  if (!dc) return;
  UiColours colours;
  if (Owner()) {
    // The copy shares the owner's brush handles; they are not used or deleted here, and the fill
    // below makes its own brush.
    colours = *Owner()->GetColours();
  } else {
    colours.face = ui::GetSysColor(ui::COLOR_BTNFACE);
    colours.highlight = ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
    colours.shadow = ui::GetSysColor(ui::COLOR_BTNSHADOW);
  }
  ui::HBRUSH brush = ui::CreateSolidBrush(colours.face);
  // This is the rectangle read at Realize, not the window's current one.
  ui::RECT r = ClientRect();
  ui::FillRect(dc, &r, brush);
  ui::DeleteObject(brush);
  if (!IsEnabled()) {
    // As the job summary shows a quality it does not offer: no frame and
    // none of the picture's colours.
    DrawPictureGreyed(w, Bitmap(), Icon(), dc, colours);
    ui::ReleaseDC(w, dc);
    return;
  }
  if (GetValue() == 1) {
    Draw3DFrame(w, 1, dc);
    if (HasFocus()) {
      // The focus rectangle sits 5 pixels inside the frame: a 40 by 30 item gets one from (5, 5)
      // to (35, 25).
      ui::RECT f{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5};
      ui::DrawFocusRect(dc, &f);
    }
  } else {
    Draw3DFrame(w, 0, dc);
  }
  if (Bitmap())
    DrawBitmapCentered(w, Bitmap(), dc);
  else
    DrawIconCentered(w, Icon(), dc);
  ui::ReleaseDC(w, dc);
}

int PictureRadio::Enable(int flag) {
  const int r = ImageRadio::Enable(flag);
  // The caption follows the picture's enabled state, so the two do not disagree.
  if (caption_) caption_->EnablePartner(flag);
  return r;
}

void CheckBox::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled) {
  ImageToggle::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, 0);
}

void CheckBox::Refresh() {
  if (!GetHwnd()) return;
  BaseWnd::Refresh();
  ui::SendMessageW(GetHwnd(), ui::BM_SETCHECK, ui::WPARAM(GetValue()), 0);
}

void CheckBox::Harvest() {
  if (!GetHwnd()) return;
  const int checked = int(ui::SendMessageW(GetHwnd(), ui::BM_GETCHECK, 0, 0));
  // Without this test, harvesting an untouched box, as on apply, would report a change to the
  // owner.
  if (checked == GetValue()) return;
  SetChanged(1);
  SetValue(checked);
  if (Owner()) Owner()->OnChanged();
}

// ---- TextButton ------------------------------------------------------------------

void TextButton::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, uint16_t image_id, CaptionLink* link) {
  ImageCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, image_id);
  focus_ = 0, captures_ = 0;
  link_ = link;
  if (link_) link_->SetPartner(this);
}

ui::LRESULT TextButton::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (msg & 0xFFFF) {
    case ui::WM_CHAR: OnChar(char16_t(wparam)); break;
    case ui::WM_LBUTTONDOWN: OnLButtonDown(); break;
    case ui::WM_LBUTTONUP: OnLButtonUp(); break;
    case ui::WM_LBUTTONDBLCLK: OnLButtonDblClk(); break;
    default: break;
  }
  // The button's own handling runs first; the base class then does the focus, hint and help work
  // and calls the item's earlier procedure.
  return BaseCtrl::WndProc(window, msg, wparam, lparam);
}

void TextButton::OnSetFocus() {
  focus_ = 1;
  if (GetHwnd()) ui::InvalidateRect(GetHwnd(), nullptr, 1);
}

void TextButton::OnKillFocus() {
  focus_ = 0;
  if (GetHwnd()) ui::InvalidateRect(GetHwnd(), nullptr, 1);
}

void TextButton::OnLButtonDown() {
  // Capture brings the button release here even if the pointer has left the item by then.
  ui::SetCapture(GetHwnd());
  ++captures_;
}

void TextButton::OnLButtonUp() {
  // A release without a counted press, such as one begun on another window, activates nothing.
  if (captures_ == 0) return;
  if (link_) link_->Activate();
  // Capture ends when the count returns to 0: after two counted presses, the first release leaves
  // 1 and keeps it.
  if (--captures_ == 0) ui::ReleaseCapture();
}

void TextButton::OnChar(char16_t c) {
  // The space bar acts as a click does.
  if (c == u' ' && link_) link_->Activate();
}

void TextButton::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (!item || !GetHwnd()) return;
  // Holds up to 250 characters and the terminator; longer text is cut off.
  char16_t text[251] = {};
  ui::GetWindowTextW(GetHwnd(), text, 251);
  ui::RECT client{};
  ui::GetClientRect(GetHwnd(), &client);
  // This call only measures: the client width is where lines wrap, and the height is filled in for
  // the focus rectangle.
  ui::RECT measured{0, 0, client.right - client.left, 1};
  ui::DrawTextW(item->hDC, text, -1, &measured, ui::DT_CALCRECT | ui::DT_WORDBREAK);
  const ui::COLORREF colour = IsEnabled() ? ui::GetSysColor(ui::COLOR_BTNTEXT) : DisabledTextColour();
  const ui::COLORREF old_colour = ui::SetTextColor(item->hDC, colour);
  const int old_mode = ui::SetBkMode(item->hDC, ui::TRANSPARENT);
  ui::RECT at{1, 1, client.right + 1, client.bottom + 1};
  ui::DrawTextW(item->hDC, text, -1, &at, ui::DT_WORDBREAK);
  if (focus_ && IsEnabled()) {
    // The text starts at (1, 1), so the frame is 2 larger than the text each way: text of 60 by 13
    // gets a frame of 62 by 15.
    ui::RECT f{0, 0, measured.right - measured.left + 2, measured.bottom - measured.top + 2};
    ui::DrawFocusRect(item->hDC, &f);
  }
  // The DC belongs to whoever sent the draw request, so its settings are put back.
  ui::SetBkMode(item->hDC, old_mode);
  ui::SetTextColor(item->hDC, old_colour);
}

// ---- push buttons ----------------------------------------------------------------

void CloseButton::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                        int visible, int enabled) {
  PushButton::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  // Registering the same string gives the same message number throughout the session, so the
  // dialog can recognise the message by registering it too.
  terminate_ = ui::RegisterWindowMessageW(u"TerminateDlg");
}

void CloseButton::OnCommand(int flag) {
  if (flag != 1 || !GetHwnd() || !GetDlgHwnd()) return;
  if (Owner() && Owner()->GetMonitorLink())
    Owner()->GetMonitorLink()->DoLink(ui::GetParent(GetHwnd()), MonitorLink::kEndHelpCode);
  // The parameter tells the dialog which button closed it; the cast keeps a negative id within 16
  // bits, so -1 goes out as 0xFFFF.
  ui::SendMessageW(GetDlgHwnd(), terminate_, ui::WPARAM(uint16_t(GetCtrlId())), 0);
}

void HelpButton::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, uint16_t help_key) {
  help_key_ = help_key;
  PushButton::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
}

void HelpButton::OnCommand(int flag) {
  uint16_t topic = 0, text = 0;
  // The topic is looked up by help_key_, not by the item id that hints and context help use.
  if (flag != 1 || !GetHwnd() || !HelpIdForControl(help_key_, &topic, &text)) return;
  if (Owner() && Owner()->GetMonitorLink()) Owner()->GetMonitorLink()->DoLink(ui::GetParent(GetHwnd()), topic);
}

// ---- GridTile --------------------------------------------------------------------

void GridTile::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                     int visible, int enabled) {
  ImageCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled, 0);
  // A tile starts selected. As value_ is copied from bit_, bit_ must have its value before Setup
  // runs.
  value_ = bit_;
}

void GridTile::OnCommand(int flag) {
  // The value is either bit_ or 0: with bit_ at 4, clicks give 0, then 4 again.
  if (flag == 1) value_ = value_ == bit_ ? 0 : bit_;
  // A right press only redraws and reports.
  if (GetHwnd()) DrawTile(GetHwnd());
  if (Owner()) Owner()->OnChanged();
}

void GridTile::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (item && item->hwndItem) DrawTile(item->hwndItem);
}

void GridTile::SetValue(int value) {
  // Any nonzero value selects the tile and is stored as bit_, not as passed.
  value_ = value ? bit_ : 0;
  if (GetHwnd()) DrawTile(GetHwnd());
}

void GridTile::Revert() {
  // Hidden or disabled tiles keep their value; the others go back to selected, the state Setup
  // gives them.
  if (!IsVisible() || !IsEnabled()) return;
  value_ = bit_;
  if (GetHwnd()) DrawTile(GetHwnd());
}

// Paints the whole tile at once, so a change of value shows without waiting for a draw request.
void GridTile::DrawTile(ui::HWND window) {
  ui::HDC dc = ui::GetDC(window);
  if (!dc) return;
  ui::RECT r{};
  ui::GetClientRect(window, &r);
  ui::HBRUSH white = ui::CreateSolidBrush(0xFFFFFF);
  // A selected tile has a solid outline, an unselected one a dotted outline.
  ui::HPEN outline = ui::CreatePen(value_ ? ui::PS_SOLID : ui::PS_DOT, 1, 0);
  ui::HGDIOBJ old_brush = ui::SelectObject(dc, white), old_pen = ui::SelectObject(dc, outline);
  // The white fill is drawn in both states, which wipes the grey square and number of a tile just
  // deselected.
  ui::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ui::HBRUSH grey = nullptr;
  ui::HPEN none = nullptr;
  if (value_) {
    grey = ui::CreateSolidBrush(0xC0C0C0);
    // The null pen leaves the inner square without an outline.
    none = ui::CreatePen(ui::PS_NULL, 0, 0);
    ui::SelectObject(dc, grey);
    ui::SelectObject(dc, none);
    ui::Rectangle(dc, r.left + 4, r.top + 4, r.right - 4, r.bottom - 4);
    // Tiles are numbered from their control ids: 4000 shows 1 and 4015 shows 16.
    const std::string n = std::to_string(GetCtrlId() - 3999);
    const std::u16string text(n.begin(), n.end());
    const ui::COLORREF old_colour = ui::SetTextColor(dc, 0);
    const int old_mode = ui::SetBkMode(dc, ui::TRANSPARENT);
    ui::TextOutW(dc, r.left + 8, r.top + 8, text.c_str(), int(text.size()));
    ui::SetBkMode(dc, old_mode);
    ui::SetTextColor(dc, old_colour);
  }
  // Puts the DC's first brush and pen back, which releases whichever pair is selected now, so that
  // all four can be deleted.
  ui::SelectObject(dc, old_brush);
  ui::SelectObject(dc, old_pen);
  ui::DeleteObject(white);
  ui::DeleteObject(outline);
  if (grey) ui::DeleteObject(grey);
  if (none) ui::DeleteObject(none);
  ui::ReleaseDC(window, dc);
  ui::ShowWindow(window, ui::SW_SHOW);
}
