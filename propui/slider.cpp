/*
 * Draws a vertical slider and turns mouse and key input into a value between min_ and max_. value_
 * is the state that counts: a drag redraws the thumb under the pointer and leaves value_ alone
 * until the button is released, when NearestTick snaps it to a tick. TickY does the reverse and
 * turns a value's index into a height. Draw and OnLButtonDown refresh track_ from the client area,
 * and the other handlers rely on it. Setup has to come first, as it sets the range and loads the
 * thumb picture.
 */
#include "propui/slider.h"

#include <algorithm>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"

namespace {

// The cast to int16_t keeps the sign, so a captured pointer 5 pixels above the window gives -5 and
// not 65531.
int LowY(ui::LPARAM lparam) { return int16_t((lparam >> 16) & 0xFFFF); }

}  // namespace

SliderCtrl::~SliderCtrl() {
  if (thumb_bitmap_) ui::DeleteObject(thumb_bitmap_);
}

// May be called again: the old bitmap is freed before the next is loaded. A maximum below the
// minimum makes a slider of one value. 0 to 8 gives 9 ticks; the count must fit in 16 bits, so the
// range may hold at most 32,767 values. value_ is not touched and must be set separately.
void SliderCtrl::Setup(BaseDlg* owner, uint16_t page_id, uint16_t item_id, int16_t ctrl_id, uint16_t text_id,
                       int visible, int enabled, int16_t minimum, int16_t maximum, uint16_t thumb_bitmap_id) {
  BaseCtrl::Setup(owner, page_id, item_id, ctrl_id, text_id, visible, enabled);
  min_ = minimum, max_ = std::max(minimum, maximum);
  ticks_ = int16_t(max_ - min_ + 1);
  dragging_ = false;
  if (thumb_bitmap_) ui::DeleteObject(thumb_bitmap_);
  thumb_bitmap_ = ui::LoadBitmapW(owner ? owner->GetInstance() : nullptr, ui::MAKEINTRESOURCEW(thumb_bitmap_id));
}

// A client area of 40 x 100 gives a track from (8, 7) to (32, 93). The margin of 7 keeps the thumb
// rectangle, which reaches from 5 above to 6 below its centre, inside the window at both ends.
ui::RECT SliderCtrl::TrackOf(int w, int h) { return ui::RECT{w / 2 - 12, 7, w / 2 + 12, h - 7}; }

int SliderCtrl::TickY(const ui::RECT& track, int index, int ticks) {
  // A slider of one value has its one tick at the top and divides by nothing.
  if (ticks <= 1) return track.top;
  // Multiplying before dividing puts the last tick exactly on the bottom and keeps rounding errors
  // from adding up. With a track from 7 to 93 and 9 ticks, index 3 lies at 7 + 3 * 86 / 8 = 39 and
  // index 8 at 93.
  return track.top + index * (track.bottom - track.top) / (ticks - 1);
}

int SliderCtrl::NearestTick(const ui::RECT& track, int y, int ticks) {
  const int span = track.bottom - track.top;
  if (ticks <= 1 || span <= 0) return 0;
  y = std::clamp(int(y), int(track.top), int(track.bottom));
  // Adding half a step turns the truncating division into rounding. For the same track half a step
  // is 5: y = 36 gives 8 * 34 / 86 = 3, and y = 33 gives 8 * 31 / 86 = 2. At the bottom the result
  // is 8, so the index stays below `ticks`.
  return (ticks - 1) * (y - track.top + span / (ticks - 1) / 2) / span;
}

void SliderCtrl::SetPos(int16_t value) {
  if (value < min_ || value > max_) return;
  value_ = value;
  Draw(ThumbYOfValue());
}

void SliderCtrl::Revert() {
  // Assigned here as well because SetPos ignores a value outside the range; the initial value is
  // then restored without a redraw.
  value_ = initial_;
  SetPos(initial_);
}

// Takes a height in pixels, not a value, so that a drag can show the thumb between two ticks.
void SliderCtrl::Draw(int thumb_y) {
  ui::HWND w = GetHwnd();
  if (!w) return;
  ui::RECT client{};
  ui::GetClientRect(w, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;
  track_ = TrackOf(width, height);
  ui::HDC dc = ui::GetDC(w);
  if (!dc) return;
  // Drawn off screen, then put on the window in one transfer.
  ui::HDC mem = ui::CreateCompatibleDC(dc);
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give a
  // monochrome frame.
  ui::HBITMAP frame = ui::CreateCompatibleBitmap(dc, width, height);
  ui::HGDIOBJ old_frame = ui::SelectObject(mem, frame);
  const ui::COLORREF face = Owner() ? Owner()->GetColours()->face : ui::GetSysColor(ui::COLOR_BTNFACE);
  ui::HBRUSH face_brush = ui::CreateSolidBrush(face);
  ui::FillRect(mem, &client, face_brush);
  ui::DeleteObject(face_brush);

  const int mid = width / 2, top = client.top, bottom = client.bottom;
  ui::HPEN grey = ui::CreatePen(ui::PS_SOLID, 1, 0x7F7F7F), black = ui::CreatePen(ui::PS_SOLID, 1, 0),
           white = ui::CreatePen(ui::PS_SOLID, 1, 0xFFFFFF);
  ui::HGDIOBJ old_pen = ui::SelectObject(mem, grey);
  // Grey on the left and top, white on the right and bottom make the groove look sunken. LineTo
  // leaves out its end point, hence the ends one pixel further on.
  ui::MoveToEx(mem, mid - 1, bottom - 2, nullptr);
  ui::LineTo(mem, mid - 1, top + 2);
  ui::LineTo(mem, mid + 2, top + 2);
  ui::SelectObject(mem, black);
  ui::MoveToEx(mem, mid, bottom - 3, nullptr);
  ui::LineTo(mem, mid, top + 3);
  ui::SelectObject(mem, white);
  ui::MoveToEx(mem, mid + 2, top + 2, nullptr);
  ui::LineTo(mem, mid + 2, bottom - 1);
  ui::LineTo(mem, mid - 1, bottom - 1);
  ui::SelectObject(mem, black);
  for (int i = 0; i < ticks_; ++i) {
    const int y = TickY(track_, i, ticks_);
    ui::MoveToEx(mem, track_.left, y, nullptr);
    ui::LineTo(mem, track_.left + 4, y);
    ui::MoveToEx(mem, track_.right - 1, y, nullptr);
    ui::LineTo(mem, track_.right - 5, y);
  }
  ui::SelectObject(mem, old_pen);
  ui::DeleteObject(grey);
  ui::DeleteObject(black);
  ui::DeleteObject(white);

  // Four pixels wide and 11 high around thumb_y; the picture is centred on it whatever its own
  // size.
  thumb_ = ui::RECT{track_.left + 10, thumb_y - 5, track_.right - 10, thumb_y + 6};
  ui::BITMAP bm{};
  if (thumb_bitmap_ && ui::GetObjectW(thumb_bitmap_, sizeof bm, &bm)) {
    ui::HDC src = ui::CreateCompatibleDC(dc);
    ui::HGDIOBJ old_src = ui::SelectObject(src, thumb_bitmap_);
    const int x = (thumb_.left + thumb_.right - bm.bmWidth) / 2, y = (thumb_.top + thumb_.bottom - bm.bmHeight) / 2;
    ui::BitBlt(mem, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, ui::SRCCOPY);
    ui::SelectObject(src, old_src);
    ui::DeleteDC(src);
  }
  // DrawFocusRect inverts pixels, so a second call would erase it; here it is drawn once on a
  // freshly filled frame.
  if (HasFocus()) ui::DrawFocusRect(mem, &client);
  ui::BitBlt(dc, 0, 0, width, height, mem, 0, 0, ui::SRCCOPY);
  // The frame must be out of the DC before it is deleted, as GDI does not delete a selected
  // bitmap.
  ui::SelectObject(mem, old_frame);
  ui::DeleteObject(frame);
  ui::DeleteDC(mem);
  ui::ReleaseDC(w, dc);
}

void SliderCtrl::OnDrawItem(const ui::DRAWITEMSTRUCT* item) {
  if (!item || !GetHwnd()) return;
  if (item->itemAction & ui::ODA_DRAWENTIRE) Draw(ThumbYOfValue());
}

void SliderCtrl::OnMouseMove(ui::LPARAM lparam) {
  if (!dragging_) return;
  ui::SetFocus(GetHwnd());
  Draw(std::clamp(LowY(lparam), int(track_.top), int(track_.bottom)));
}

void SliderCtrl::OnLButtonDown(ui::LPARAM lparam) {
  ui::SetFocus(GetHwnd());
  ui::RECT client{};
  ui::GetClientRect(GetHwnd(), &client);
  track_ = TrackOf(client.right, client.bottom);
  const int x = int16_t(lparam & 0xFFFF), y = LowY(lparam);
  // Right and bottom edges are exclusive. A press outside the track only takes the focus; one
  // inside moves the thumb to the pointer and captures the mouse, so the drag goes on outside the
  // window.
  dragging_ = x >= track_.left && x < track_.right && y >= track_.top && y < track_.bottom;
  if (!dragging_) return;
  ui::SetCapture(GetHwnd());
  Draw(y);
}

void SliderCtrl::OnLButtonUp(ui::LPARAM lparam) {
  ui::SetFocus(GetHwnd());
  if (!dragging_) return;
  dragging_ = false;
  ui::ReleaseCapture();
  // With a range of -4 to 4, a release at tick 3 gives -4 + 3 = -1.
  value_ = int16_t(min_ + NearestTick(track_, LowY(lparam), ticks_));
  Draw(ThumbYOfValue());
}

ui::LRESULT SliderCtrl::WndProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (msg & 0xFFFF) {
    case ui::WM_SETFOCUS:
    case ui::WM_KILLFOCUS:
      // Set before the redraw, since Draw asks HasFocus() whether to add the focus rectangle.
      SetFocusFlag((msg & 0xFFFF) == ui::WM_SETFOCUS);
      Draw(ThumbYOfValue());
      break;
    // Acting on the release gives one step for each key press, however long the key is held. Left
    // and up lower the value, which moves the thumb towards the top, where min_ lies.
    case ui::WM_KEYUP:
      if (wparam == ui::VK_LEFT || wparam == ui::VK_UP) {
        if (value_ > min_) --value_;
      } else if (wparam == ui::VK_RIGHT || wparam == ui::VK_DOWN) {
        if (value_ < max_) ++value_;
      } else {
        // Releases of other keys end here and do not reach BaseCtrl; the messages handled above go
        // on to it.
        return 0;
      }
      Draw(ThumbYOfValue());
      break;
    case ui::WM_MOUSEMOVE: OnMouseMove(lparam); break;
    case ui::WM_LBUTTONDOWN: OnLButtonDown(lparam); break;
    case ui::WM_LBUTTONUP: OnLButtonUp(lparam); break;
    default: break;
  }
  return BaseCtrl::WndProc(window, msg, wparam, lparam);
}
