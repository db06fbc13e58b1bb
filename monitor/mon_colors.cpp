// The button colours, the logo and the pictures DLGSVC's dialogs share.
#include "comsvc/cs_draw.h"
#include "monitor/mon_state.h"
#include "monitor/monitor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace mon {

namespace {

constexpr uint16_t kLogoXp = 719, kLogo = 711, kSecond = 713, kKeys = 720;

// Gives null when there is no module instance; otherwise the caller owns the bitmap.
ui::HBITMAP OwnBitmap(const State& s, uint16_t id) {
  return s.inst ? ui::LoadBitmapW(s.inst, ui::MAKEINTRESOURCEW(id)) : nullptr;
}

// Nulling the handle is what makes PrepareLocked load the picture again.
void Delete(ui::HBITMAP& b) {
  if (b) ui::DeleteObject(b);
  b = nullptr;
}

// The colours of pixels (0,0), (1,0) and (2,0) of the key bitmap.
bool KeyColours(ui::HBITMAP keys, ui::HDC dc, ui::COLORREF out[3]) {
  ui::BITMAP bm;
  // A bitmap narrower than 3 pixels fails here, before `out` is written, so the caller must not
  // use the colours after false.
  if (!keys || ui::GetObjectW(keys, sizeof bm, &bm) != static_cast<int>(sizeof bm) || bm.bmWidth < 3) return false;
  ui::HDC mem = ui::CreateCompatibleDC(dc);
  ui::HGDIOBJ old = ui::SelectObject(mem, keys);
  for (int i = 0; i < 3; ++i) out[i] = ui::GetPixel(mem, i, 0);
  // The bitmap has to leave the memory DC before the DC goes, since a bitmap can be selected into
  // only one DC at a time.
  ui::SelectObject(mem, old);
  ui::DeleteDC(mem);
  return true;
}

bool ColoursChanged(const Pictures& p) {
  return p.face != ui::GetSysColor(ui::COLOR_BTNFACE) || p.shadow != ui::GetSysColor(ui::COLOR_BTNSHADOW) ||
         p.highlight != ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
}

}  // namespace

// The caller holds the state's mutex. Pictures already loaded are kept, so a caller that wants one
// rebuilt deletes it and clears `prepared` first.
void PrepareLocked(ui::HDC dc) {
  State& s = S();
  Pictures& p = s.pics;
  if (p.prepared) return;
  p.face = ui::GetSysColor(ui::COLOR_BTNFACE);
  p.shadow = ui::GetSysColor(ui::COLOR_BTNSHADOW);
  p.highlight = ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
  // Without a DC the screen's is borrowed, and only then released below.
  ui::HDC use = dc ? dc : ui::GetDC(nullptr);
  // The logo is recoloured in place, so only a freshly loaded copy is.
  const bool fresh = p.logo_xp == nullptr;
  if (!p.logo_xp) p.logo_xp = OwnBitmap(s, kLogoXp);
  if (!p.keys) p.keys = OwnBitmap(s, kKeys);
  ui::COLORREF keys[3];
  if (fresh && p.logo_xp && KeyColours(p.keys, use, keys)) {
    // Colours pair up by position: key pixel 0 becomes the face colour, 1 the shadow and 2 the
    // highlight.
    const ui::COLORREF to[3] = {p.face, p.shadow, p.highlight};
    CSTransformBitmap(p.logo_xp, use, 3, keys, to);
  }
  if (!p.logo) p.logo = OwnBitmap(s, kLogo);
  // The brush is remade on each pass because the face colour may have changed. The old handle dies
  // here, so users should ask FaceBrush again after a colour change.
  if (p.face_brush) ui::DeleteObject(p.face_brush);
  p.face_brush = ui::CreateSolidBrush(p.face);
  if (!p.picture) {
    p.picture = OwnBitmap(s, kSecond);
    if (p.picture) CSMakeTransparentBitmap(p.picture, use);
  }
  if (!dc) ui::ReleaseDC(nullptr, use);
  // Set even if a bitmap failed to load; that one stays null until `prepared` is cleared.
  p.prepared = true;
}

void DeletePicturesLocked() {
  Pictures& p = S().pics;
  Delete(p.logo_xp);
  Delete(p.logo);
  Delete(p.picture);
  Delete(p.keys);
  if (p.face_brush) ui::DeleteObject(p.face_brush);
  p.face_brush = nullptr;
  p.prepared = false;
}

void DrawPicture(const ui::DRAWITEMSTRUCT* item, Picture which) {
  if (!item || !item->hDC) return;
  EnsureStarted();
  State& s = S();
  // Held until the drawing is done, so that MonUpdateColors on another thread can't delete the
  // bitmap meanwhile.
  std::lock_guard<std::mutex> hold(s.m);
  PrepareLocked(item->hDC);
  ui::HBITMAP b = which == Picture::LogoXp ? s.pics.logo_xp : which == Picture::Logo ? s.pics.logo : s.pics.picture;
  ui::BITMAP bm;
  if (!b || ui::GetObjectW(b, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  const ui::RECT& r = item->rcItem;
  // Centres the picture: a 60-wide bitmap in a 100-wide item starting at 10 is drawn at 30. A
  // bitmap larger than the item overhangs it on both sides.
  const int x = r.left + (r.right - r.left - bm.bmWidth) / 2;
  const int y = r.top + (r.bottom - r.top - bm.bmHeight) / 2;
  ui::HDC mem = ui::CreateCompatibleDC(item->hDC);
  ui::HGDIOBJ old = ui::SelectObject(mem, b);
  ui::BitBlt(item->hDC, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, ui::SRCCOPY);
  ui::SelectObject(mem, old);
  ui::DeleteDC(mem);
}

}  // namespace mon

using mon::S;
using mon::State;

void Monitor::InitColors(ui::HDC dc) {
  mon::EnsureStarted();
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  mon::PrepareLocked(dc);
}

void Monitor::MonUpdateColors(ui::HDC dc) {
  mon::EnsureStarted();
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  // Nothing is reloaded while the three system colours equal those last recorded.
  if (!mon::ColoursChanged(s.pics)) return;
  // Only these two are altered after loading, so they need fresh copies; the plain logo and the
  // key bitmap are kept.
  mon::Delete(s.pics.logo_xp);
  mon::Delete(s.pics.picture);
  s.pics.prepared = false;
  mon::PrepareLocked(dc);
}

void Monitor::MonDrawCVLogoXP(const ui::DRAWITEMSTRUCT* item) { mon::DrawPicture(item, mon::Picture::LogoXp); }

void Monitor::MonDrawCVLogo(const ui::DRAWITEMSTRUCT* item) { mon::DrawPicture(item, mon::Picture::Logo); }

// Doesn't prepare anything itself, so InitColors or a drawing call has to come first. The brush
// stays owned by the shared state.
ui::HBRUSH Monitor::FaceBrush() {
  mon::EnsureStarted();
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  return s.pics.face_brush;
}

ui::HFONT Monitor::NormalDialogFont(ui::HWND dialog) {
  mon::EnsureStarted();
  ui::LOGFONTW lf;
  // Sent before the lock is taken, because it runs the dialog's window procedure, which could call
  // back into functions that take the same non-recursive mutex.
  auto font = reinterpret_cast<ui::HFONT>(ui::SendMessageW(dialog, ui::WM_GETFONT, 0, 0));
  const bool have = font && ui::GetObjectW(font, sizeof lf, &lf) == static_cast<int>(sizeof lf);
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  // The first dialog with a readable font settles the shared one, in normal weight; later dialogs
  // get the same handle whatever their own font. Null comes back if none could be made yet.
  if (!s.pics.normal_font && have) {
    lf.lfWeight = ui::FW_NORMAL;
    s.pics.normal_font = ui::CreateFontIndirectW(&lf);
  }
  return s.pics.normal_font;
}
