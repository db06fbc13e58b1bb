/*
 * Plays a list of bitmaps in a dialog's owner-drawn controls. Load records the button colours,
 * loads the bitmaps and starts the timer. The dialog then passes timer messages to Tick, which
 * only moves frame_ and invalidates controls, and draw messages to Draw, which paints from frame_.
 * To reload, call Unload first, because Load overwrites the bitmap handles without deleting them.
 */
#include "monitor/info_animation.h"

#include "comsvc/cs_draw.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace mon {

namespace {

constexpr uint16_t kMarker = 718, kDecoration = 678;
constexpr int kMarkedControls[] = {535, 536, 537, 549};

void Delete(ui::HBITMAP& b) {
  if (b) ui::DeleteObject(b);
  b = nullptr;
}

ui::HBITMAP Transparent(ui::HBITMAP b, ui::HDC dc) {
  if (b) CSMakeTransparentBitmap(b, dc);
  return b;
}

void Blit(ui::HDC dc, int x, int y, ui::HBITMAP b) {
  ui::BITMAP bm;
  if (!b || ui::GetObjectW(b, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  ui::HDC mem = ui::CreateCompatibleDC(dc);
  ui::HGDIOBJ old = ui::SelectObject(mem, b);
  ui::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, ui::SRCCOPY);
  // The old bitmap goes back in before the DC is deleted, so b is not left selected and can be
  // deleted later.
  ui::SelectObject(mem, old);
  ui::DeleteDC(mem);
}

void BlitCentred(const ui::DRAWITEMSTRUCT* item, ui::HBITMAP b) {
  ui::BITMAP bm;
  if (!b || ui::GetObjectW(b, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  const ui::RECT& r = item->rcItem;
  // A picture 20 wide in a control 100 wide starts 40 from its left edge.
  Blit(item->hDC, r.left + (r.right - r.left - bm.bmWidth) / 2, r.top + (r.bottom - r.top - bm.bmHeight) / 2, b);
}

}  // namespace

void Animation::Load(ui::HWND dlg, ui::HDC dc) {
  dlg_ = dlg;
  face_ = ui::GetSysColor(ui::COLOR_BTNFACE);
  shadow_ = ui::GetSysColor(ui::COLOR_BTNSHADOW);
  highlight_ = ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
  ui::HDC use = dc ? dc : ui::GetDC(nullptr);
  marker_ = Transparent(Monitor::MonLoadMonBitmap(kMarker), use);
  decoration_ = Transparent(Monitor::MonLoadMonBitmap(kDecoration), use);
  pictures_.clear();
  // A failed load still adds its null, so pictures_ keeps the same indexes as frames_; Blit skips
  // nulls.
  for (const ANIMATION_INFO& f : frames_) pictures_.push_back(Transparent(Monitor::MonLoadPrtResBitmap(f.picture), use));
  if (!dc) ui::ReleaseDC(nullptr, use);
  if (!timer_ && dlg_) timer_ = ui::SetTimer(dlg_, kTimerId, kTickMs, nullptr) != 0;
}

void Animation::Unload() {
  if (timer_ && dlg_ && ui::IsWindow(dlg_)) ui::KillTimer(dlg_, kTimerId);
  timer_ = false;
  Delete(marker_);
  Delete(decoration_);
  for (ui::HBITMAP& b : pictures_) Delete(b);
  pictures_.clear();
}

void Animation::Tick() {
  if (frames_.empty()) return;
  // With 13 frames the cycle is 18 ticks: 0 to 12 show pictures, 13 to 17 rest, then 0 follows.
  frame_ = (frame_ + 1) % (count() + kStillTicks);
  if (frame_ >= count() || !dlg_) return;  // the last picture rests
  if (ui::HWND f = ui::GetDlgItem(dlg_, kFrameControl)) ui::InvalidateRect(f, nullptr, ui::FALSE);
  // These are erased, unlike the frame control, because Draw paints nothing in an unmarked control
  // and the old marker would stay.
  for (int id : kMarkedControls)
    if (ui::HWND c = ui::GetDlgItem(dlg_, id)) ui::InvalidateRect(c, nullptr, ui::TRUE);
}

bool Animation::Draw(const ui::DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) return false;
  const int id = static_cast<int>(item->CtlID);
  if (id == kFrameControl) {
    // The second test covers the time when no pictures are loaded, while frame_ still has its
    // value.
    if (frame_ < count() && size_t(frame_) < pictures_.size()) {
      const ANIMATION_INFO& f = frames_[size_t(frame_)];
      Blit(item->hDC, item->rcItem.left + f.x, item->rcItem.top + f.y, pictures_[size_t(frame_)]);
    }
    return true;
  }
  if (id == kDecorationControl) {
    BlitCentred(item, decoration_);
    return true;
  }
  for (int marked : kMarkedControls)
    if (id == marked) {
      // While the last picture rests its marker stays.
      const int shown = frame_ < count() ? frame_ : count() - 1;
      // Without frames shown is -1 and no marker is drawn.
      if (shown >= 0 && frames_[size_t(shown)].marked == id) BlitCentred(item, marker_);
      return true;
    }
  return false;
}

bool Animation::ColoursChanged() const {
  return face_ != ui::GetSysColor(ui::COLOR_BTNFACE) || shadow_ != ui::GetSysColor(ui::COLOR_BTNSHADOW) ||
         highlight_ != ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
}

}  // namespace mon
