/*
 * Turns live windows and bitmaps into PNG files. Capture has the window's own thread redraw the
 * window tree through PaintTree and copy the result into a Shot, top row first and three bytes a
 * pixel; SnapshotWindow and SnapshotWindows then hand such pixels to WritePng. SnapshotDialog
 * names its files from the prefix and counter in DialogPictures, which the process shares under a
 * mutex of its own, so it draws nothing until SnapshotDialogsAs has set a prefix. Window records
 * are read under the Globals lock, pixels under GdiLock.
 */
#include "platform/ui/snapshot.h"

#include <png.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/core.h"
#include "platform/ui/gdi_internal.h"
#include "platform/ui/window.h"
#include "platform/win/file_util.h"

namespace ui {

using namespace detail;

namespace {

win::Status WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call has no buffer and just reports in size how many bytes are needed; the second
  // encodes into a buffer that long and leaves in size the bytes used, which is the length written
  // out.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), width * 3, nullptr)) return win::Status::IoError;
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), width * 3, nullptr))
    return win::Status::IoError;
  return win::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(out.data()), size));
}

// Draws a window afresh as the screen would show it: its frame, its
// background and contents, then each visible child on top.
void PaintTree(HWND hwnd) {
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    Window* w = FindLocked(V(hwnd));
    if (!w) return;
    // Marking the frame and the whole client area makes the paint below draw everything, not just
    // what had changed. The lock ends before the message goes out, since one thread can't take a
    // std::mutex twice and painting code that locks it would hang.
    w->frame_dirty = true;
    InvalidateLocked(*w, nullptr, true);
  }
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  bool frame;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    // Looked up again, because the WM_PAINT handler may have destroyed the window.
    Window* w = FindLocked(V(hwnd));
    if (!w) return;
    w->invalid = false, w->erase = false;
    frame = w->frame_dirty;
  }
  if (frame) DrawNonClient(hwnd);
  // The children are listed before any is painted, so a handler that reorders siblings does not
  // disturb the walk.
  std::vector<HWND> kids;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  for (HWND c : kids)
    if (GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) PaintTree(c);
}

}  // namespace

namespace {

// One window drawn: its pixels and where it stands on the screen.
struct Shot {
  int width = 0, height = 0;
  RECT place{};
  std::vector<uint8_t> rgb;
};

// Repaints the window on its own thread and reads its pixels.
std::shared_ptr<Shot> Capture(HWND hwnd) {
  // Shared with the window's thread, which may finish after a send that
  // ran out of time has given up.
  auto shot = std::make_shared<Shot>();
  LRESULT done = RunOnWindowThread(
      hwnd,
      [hwnd, shot]() -> LRESULT {
        int& width = shot->width;
        int& height = shot->height;
        std::vector<uint8_t>& rgb = shot->rgb;
        PaintTree(hwnd);
        SurfaceView v;
        {
          Globals& g = G();
          std::lock_guard<std::mutex> l(g.lock);
          Window* w = FindLocked(V(hwnd));
          if (!w) return 0;
          v = ViewLocked(*w, false);
          width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        }
        if (width <= 0 || height <= 0) return 0;
        GetWindowRect(hwnd, &shot->place);
        std::lock_guard<std::recursive_mutex> gl(GdiLock());
        rgb.assign(size_t(width) * height * 3, 0);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            int sx = v.origin.x + x, sy = v.origin.y + y;
            if (sx < 0 || sy < 0 || sx >= v.surface->width() || sy >= v.surface->height()) continue;
            uint32_t p = v.surface->Get(sx, sy);
            uint8_t* o = &rgb[(size_t(y) * width + x) * 3];
            o[0] = static_cast<uint8_t>(p >> 16), o[1] = static_cast<uint8_t>(p >> 8), o[2] = static_cast<uint8_t>(p);
          }
        return 1;
      },
      kSendTimeoutMs);
  // Null means that the window is gone, has no area, or did not finish within kSendTimeoutMs.
  return done ? shot : nullptr;
}

}  // namespace

win::Status SnapshotWindow(HWND hwnd, const std::filesystem::path& png) {
  auto shot = Capture(hwnd);
  if (!shot) return win::Status::NotFound;
  return WritePng(png, shot->width, shot->height, shot->rgb);
}

namespace {

struct DialogPictures {
  std::mutex lock;
  std::filesystem::path prefix;
  unsigned written = 0;
};

DialogPictures& Pictures() {
  static DialogPictures pictures;
  return pictures;
}

}  // namespace

void SnapshotDialogsAs(const std::filesystem::path& prefix) {
  DialogPictures& p = Pictures();
  std::lock_guard<std::mutex> l(p.lock);
  p.prefix = prefix;
  // Numbering restarts with each call, so the next picture is number 1 again.
  p.written = 0;
}

bool detail::DialogPicturesWanted() {
  DialogPictures& p = Pictures();
  std::lock_guard<std::mutex> l(p.lock);
  return !p.prefix.empty();
}

bool detail::SnapshotDialog(HWND dlg) {
  std::filesystem::path png;
  {
    DialogPictures& p = Pictures();
    std::lock_guard<std::mutex> l(p.lock);
    if (p.prefix.empty()) return false;
    png = p.prefix;
    // The text is added without a path separator: prefix out/dlg gives out/dlg-1.png, then
    // out/dlg-2.png. The number is taken under the lock, so two threads get different files, and
    // it is spent even if the capture then fails.
    png += "-" + std::to_string(++p.written) + ".png";
  }
  return SnapshotWindow(dlg, png) == win::Status::Ok;
}

win::Status SnapshotWindows(std::span<const HWND> windows, const std::filesystem::path& png) {
  std::vector<std::shared_ptr<Shot>> shots;
  RECT box{};
  for (HWND hwnd : windows) {
    auto shot = Capture(hwnd);
    if (!shot) return win::Status::NotFound;
    const RECT& r = shot->place;
    if (shots.empty()) box = r;
    box.left = std::min(box.left, r.left), box.top = std::min(box.top, r.top);
    // The far edges use the captured width and height, not place.right and place.bottom, because
    // rows of that size are copied below and the canvas must hold them.
    box.right = std::max(box.right, r.left + shot->width), box.bottom = std::max(box.bottom, r.top + shot->height);
    shots.push_back(std::move(shot));
  }
  if (shots.empty()) return win::Status::Invalid;
  // Windows at x 100 to 300 and 290 to 400 give a width of 300, with the second starting at column
  // 190. Where two overlap, the later in the list covers the earlier.
  const int width = box.right - box.left, height = box.bottom - box.top;
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 0xFF);
  for (const auto& shot : shots)
    for (int y = 0; y < shot->height; ++y) {
      const int ty = shot->place.top - box.top + y;
      const int tx = shot->place.left - box.left;
      std::copy_n(&shot->rgb[size_t(y) * shot->width * 3], size_t(shot->width) * 3,
                  &rgb[(size_t(ty) * width + tx) * 3]);
    }
  return WritePng(png, width, height, rgb);
}

win::Status SaveBitmapPng(HBITMAP bitmap, const std::filesystem::path& png) {
  std::vector<uint8_t> rgb;
  int width, height;
  {
    std::lock_guard<std::recursive_mutex> gl(GdiLock());
    auto* b = ObjAs<BitmapObj>(bitmap, ObjKind::Bitmap);
    if (!b) return win::Status::Invalid;
    const Surface& s = *b->surface;
    width = s.width(), height = s.height();
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // A one-bit pixel is an index, so its colour comes from the palette; other depths give
        // 0x00RRGGBB directly.
        uint32_t p = s.mono() ? s.palette[s.Get(x, y)] : s.Get(x, y);
        uint8_t* o = &rgb[(size_t(y) * width + x) * 3];
        o[0] = static_cast<uint8_t>(p >> 16), o[1] = static_cast<uint8_t>(p >> 8), o[2] = static_cast<uint8_t>(p);
      }
  }
  return WritePng(png, width, height, rgb);
}

}  // namespace ui
