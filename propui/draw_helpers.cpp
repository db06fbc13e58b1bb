/*
 * Paints picture buttons with plain GDI calls: centred, shrunk or greyed pictures and a 3-D frame,
 * plus the colour tests and brush set-up that go with them. The picture routines and Draw3DFrame
 * take their context through DcFor, which borrows the caller's or fetches and releases the
 * window's own, and the pictures are placed by Centred. Bitmaps are drawn from a memory context,
 * whose old object is selected back before anything is deleted. Draw3DFrame finds the rectangle
 * and the display kind, then leaves the lines to Draw3DFrameRings.
 */
#include "propui/draw_helpers.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/window.h"
#include "propui/base_dlg.h"

namespace {

// The window's own context when the caller gives none, released at the end.
class DcFor {
 public:
  DcFor(ui::HWND window, ui::HDC dc) : window_(window), dc_(dc) {
    // Only a context fetched here is marked as owned; one passed in is left for the caller to
    // release. If GetDC fails, get() stays null, and the drawing routines test for that.
    if (!dc_ && window_) dc_ = ui::GetDC(window_), owned_ = dc_ != nullptr;
  }
  ~DcFor() {
    if (owned_) ui::ReleaseDC(window_, dc_);
  }
  DcFor(const DcFor&) = delete;
  DcFor& operator=(const DcFor&) = delete;
  ui::HDC get() const { return dc_; }

 private:
  ui::HWND window_;
  ui::HDC dc_;
  bool owned_ = false;
};

// Where a picture of w x h sits centred in the window, never above or left
// of its corner.
ui::POINT Centred(ui::HWND window, int w, int h) {
  ui::RECT r{};
  ui::GetClientRect(window, &r);
  // A client rectangle starts at 0,0, so right and bottom are its width and height. A 32-pixel
  // picture in a 100-pixel window starts at (100 - 32) / 2 = 34; a 40-pixel one in 30 pixels would
  // start at -5 and is held at 0.
  return ui::POINT{std::max<ui::LONG>(0, (r.right - w) / 2), std::max<ui::LONG>(0, (r.bottom - h) / 2)};
}

// A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 20 is a nearly black red.
constexpr ui::COLORREF kDark = 20, kGreen = 0x00FF00, kRed = 0x0000FF;

}  // namespace

void DrawIconCentered(ui::HWND window, ui::HICON icon, ui::HDC dc) {
  if (!window || !icon) return;
  DcFor d(window, dc);
  if (!d.get()) return;
  const ui::POINT p = Centred(window, ui::GetSystemMetrics(ui::SM_CXICON), ui::GetSystemMetrics(ui::SM_CYICON));
  ui::DrawIcon(d.get(), p.x, p.y, icon);
}

void DrawBitmapCentered(ui::HWND window, ui::HBITMAP bitmap, ui::HDC dc) {
  if (!window || !bitmap) return;
  ui::BITMAP bm{};
  if (!ui::GetObjectW(bitmap, sizeof bm, &bm)) return;
  DcFor d(window, dc);
  if (!d.get()) return;
  ui::HDC mem = ui::CreateCompatibleDC(d.get());
  if (!mem) return;
  ui::HGDIOBJ old = ui::SelectObject(mem, bitmap);
  const ui::POINT p = Centred(window, bm.bmWidth, bm.bmHeight);
  ui::BitBlt(d.get(), p.x, p.y, bm.bmWidth, bm.bmHeight, mem, 0, 0, ui::SRCCOPY);
  ui::SelectObject(mem, old);
  ui::DeleteDC(mem);
}

void DrawPictureGreyed(ui::HWND window, ui::HBITMAP bitmap, ui::HICON icon, ui::HDC dc, const UiColours& colours) {
  if (!window || (!bitmap && !icon)) return;
  ui::SIZE size{ui::GetSystemMetrics(ui::SM_CXICON), ui::GetSystemMetrics(ui::SM_CYICON)};
  if (bitmap) {
    ui::BITMAP bm{};
    if (!ui::GetObjectW(bitmap, sizeof bm, &bm)) return;
    size = {bm.bmWidth, bm.bmHeight};
  }
  DcFor d(window, dc);
  if (!d.get() || size.cx <= 0 || size.cy <= 0) return;
  // The picture on the face colour: what differs from the face is its shape.
  ui::HDC mem = ui::CreateCompatibleDC(d.get());
  // A failed memory context also leaves `canvas` null, so the one test below covers both failures
  // and frees the context if only the bitmap failed.
  ui::HBITMAP canvas = mem ? ui::CreateCompatibleBitmap(d.get(), size.cx, size.cy) : nullptr;
  if (!canvas) {
    if (mem) ui::DeleteDC(mem);
    return;
  }
  ui::HGDIOBJ old = ui::SelectObject(mem, canvas);
  ui::HBRUSH face = ui::CreateSolidBrush(colours.face);
  const ui::RECT all{0, 0, size.cx, size.cy};
  ui::FillRect(mem, &all, face);
  ui::DeleteObject(face);
  if (bitmap) {
    ui::HDC source = ui::CreateCompatibleDC(d.get());
    // Without a source context the canvas stays plain face colour, so the shape comes out empty
    // and nothing is drawn.
    if (source) {
      ui::HGDIOBJ was = ui::SelectObject(source, bitmap);
      ui::BitBlt(mem, 0, 0, size.cx, size.cy, source, 0, 0, ui::SRCCOPY);
      ui::SelectObject(source, was);
      ui::DeleteDC(source);
    }
  } else {
    ui::DrawIcon(mem, 0, 0, icon);
  }
  // A picture pixel that happens to equal the face colour counts as background and leaves a gap in
  // the embossing.
  std::vector<bool> shape(size_t(size.cx) * size.cy);
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) shape[size_t(y) * size.cx + x] = ui::GetPixel(mem, x, y) != colours.face;
  const ui::POINT p = Centred(window, size.cx, size.cy);
  // The highlight is drawn first, one pixel down and right, and the shadow then covers it where
  // they overlap. With the picture at (10, 10), shape pixel (3, 4) is lit at (14, 15) and shaded
  // at (13, 14). In the reverse order the highlight would eat into the shape.
  for (const auto& [dx, colour] : {std::pair{1, colours.highlight}, std::pair{0, colours.shadow}})
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x)
        if (shape[size_t(y) * size.cx + x]) ui::SetPixel(d.get(), p.x + x + dx, p.y + y + dx, colour);
  // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
  // first.
  ui::SelectObject(mem, old);
  ui::DeleteObject(canvas);
  ui::DeleteDC(mem);
}

void MakeFaceTransparent(ui::HWND window, ui::HBITMAP bitmap) {
  // Red and blue are equal here, so the value reads the same in COLORREF's reversed byte order.
  constexpr ui::COLORREF kMagenta = 0xFF00FF;
  const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
  ui::BITMAP bm{};
  if (face == kMagenta || !bitmap || !ui::GetObjectW(bitmap, sizeof bm, &bm)) return;
  DcFor screen(window, nullptr);
  // A null context is accepted here and gives one compatible with the screen, so the conversion
  // also works without a window. The magenta is gone afterwards: following a later change of the
  // face colour takes a freshly loaded bitmap.
  ui::HDC dc = ui::CreateCompatibleDC(screen.get());
  if (!dc) return;
  ui::HGDIOBJ old = ui::SelectObject(dc, bitmap);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x)
      if (ui::GetPixel(dc, x, y) == kMagenta) ui::SetPixel(dc, x, y, face);
  ui::SelectObject(dc, old);
  ui::DeleteDC(dc);
}

void DrawBitmapFitted(ui::HWND window, ui::HBITMAP bitmap, ui::HDC dc) {
  ui::BITMAP bm{};
  ui::RECT r{};
  if (!window || !bitmap || !ui::GetObjectW(bitmap, sizeof bm, &bm) || !ui::GetClientRect(window, &r)) return;
  if (bm.bmWidth <= r.right && bm.bmHeight <= r.bottom) return DrawBitmapCentered(window, bitmap, dc);
  // The side that is short of room sets the scale.
  int w = r.right, h = int(int64_t(bm.bmHeight) * r.right / std::max<int>(1, bm.bmWidth));
  // The full width is tried first. A 200 x 100 bitmap in a 100 x 80 window becomes 100 x 50 and
  // fits. A 100 x 200 one would become 100 x 200, so the height is set to 80 and the width to 100
  // * 80 / 200 = 40. A very thin bitmap can round to 0 and is then not drawn.
  if (h > r.bottom) h = r.bottom, w = int(int64_t(bm.bmWidth) * r.bottom / std::max<int>(1, bm.bmHeight));
  DcFor d(window, dc);
  if (!d.get() || w <= 0 || h <= 0) return;
  ui::HDC mem = ui::CreateCompatibleDC(d.get());
  if (!mem) return;
  ui::HGDIOBJ old = ui::SelectObject(mem, bitmap);
  const ui::POINT p = Centred(window, w, h);
  ui::SetStretchBltMode(d.get(), ui::HALFTONE);
  ui::StretchBlt(d.get(), p.x, p.y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, ui::SRCCOPY);
  ui::SelectObject(mem, old);
  ui::DeleteDC(mem);
}

int ColorsClose(ui::COLORREF a, ui::COLORREF b, uint16_t tolerance) {
  for (int shift : {0, 8, 16}) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    // A difference equal to the tolerance still counts as close: with 16, a channel of 0xFF
    // matches 0xEF but not 0xEE.
    if (ca - cb > tolerance || cb - ca > tolerance) return 0;
  }
  return 1;
}

int IsLowColourDisplay() {
  // -1 until a screen context answered.
  static std::atomic<int> low{-1};
  const int known = low.load();
  if (known >= 0) return known;
  ui::HDC screen = ui::GetDC(nullptr);
  // This answer is not stored, so the next call tries the screen again.
  if (!screen) return 0;
  const int answer = ColorsClose(ui::GetNearestColor(screen, kRed), kRed, 16) ? 0 : 1;
  ui::ReleaseDC(nullptr, screen);
  low.store(answer);
  return answer;
}

void Draw3DFrame(ui::HWND window, int pressed, ui::HDC dc) {
  if (!window) return;
  DcFor d(window, dc);
  if (!d.get()) return;
  ui::RECT wr{};
  ui::GetWindowRect(window, &wr);
  ui::POINT tl{wr.left, wr.top}, br{wr.right, wr.bottom};
  // The context's origin is the client corner, so the window's outer edges are converted to client
  // coordinates; a window with a border gets a negative left and top.
  ui::ScreenToClient(window, &tl);
  ui::ScreenToClient(window, &br);
  Draw3DFrameRings(d.get(), ui::RECT{tl.x, tl.y, br.x, br.y}, pressed, IsLowColourDisplay());
}

void Draw3DFrameRings(ui::HDC h, const ui::RECT& r, int pressed, bool low) {
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;

  ui::HPEN face = ui::CreatePen(ui::PS_INSIDEFRAME, 1, ui::GetSysColor(ui::COLOR_BTNFACE));
  ui::HPEN dark = ui::CreatePen(ui::PS_INSIDEFRAME, 1, kDark);
  ui::HPEN green = ui::CreatePen(ui::PS_INSIDEFRAME, 1, kGreen);
  auto white = static_cast<ui::HPEN>(ui::GetStockObject(ui::WHITE_PEN));
  auto black = static_cast<ui::HPEN>(ui::GetStockObject(ui::BLACK_PEN));
  ui::HGDIOBJ old_brush = ui::SelectObject(h, ui::GetStockObject(ui::NULL_BRUSH));
  ui::HGDIOBJ old_pen = ui::SelectObject(h, face);

  // Draws the ring `k` pixels inside the edge. LineTo leaves out its end point, so the top-right
  // corner takes the second pen and the bottom-left keeps the first. For a 20 x 10 rectangle and k
  // = 1 the path is (1, 8), (1, 1), (18, 1), (18, 8) and back.
  auto ring = [&](int k, ui::HPEN top_left, ui::HPEN bottom_right) {
    ui::SelectObject(h, top_left);
    ui::MoveToEx(h, L + k, B - 1 - k, nullptr);
    ui::LineTo(h, L + k, T + k);
    ui::LineTo(h, R - 1 - k, T + k);
    ui::SelectObject(h, bottom_right);
    ui::LineTo(h, R - 1 - k, B - 1 - k);
    ui::LineTo(h, L + k, B - 1 - k);
  };
  ui::HPEN ring2 = pressed ? black : face;
  ring(0, pressed ? dark : white, pressed ? white : dark);
  ring(2, ring2, low ? ring2 : pressed ? dark : face);
  // A low-colour screen gets three rings, the inner two in one solid pen. On a full-colour one a
  // pressed button has a green fourth ring, which the raised frame paints over in the face colour.
  if (low) {
    ring(1, ring2, ring2);
  } else {
    ring(1, pressed ? dark : face, pressed ? white : face);
    ui::HPEN inner = pressed ? green : face;
    ring(3, inner, inner);
  }
  ui::SelectObject(h, old_brush);
  ui::SelectObject(h, old_pen);
  ui::DeleteObject(face);
  ui::DeleteObject(dark);
  ui::DeleteObject(green);
}

ui::HBRUSH PrepareFaceColours(ui::HWND window, ui::HDC dc, const UiColours& colours) {
  ui::SetTextColor(dc, ui::GetSysColor(ui::COLOR_BTNTEXT));
  ui::SetBkColor(dc, colours.face);
  ui::UnrealizeObject(colours.face_brush);
  ui::POINT origin{0, 0};
  ui::ClientToScreen(window, &origin);
  ui::SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  return colours.face_brush;
}
