#pragma once
// A window as it is drawn, read back from its snapshot, for tests that
// check what a person sees: the separate dark marks in a part of it (the
// drops of a quality icon), and whether it shows a given text exactly as
// the window's font draws it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png/png_reader.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"

namespace drawn_picture {

struct Picture {
  int width = 0, height = 0;
  std::vector<ui::COLORREF> px;  // row by row, 0x00BBGGRR
  ui::COLORREF at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The window drawn afresh (a snapshot written to `png`); empty when it
// cannot be drawn or read.
inline Picture Snap(ui::HWND window, const std::filesystem::path& png) {
  Picture out;
  std::filesystem::create_directories(png.parent_path());
  if (!win::Ok(ui::SnapshotWindow(window, png))) return out;
  pngio::PngReader reader;
  if (!reader.Open(png, pngio::PngReader::Format::kRgb)) return out;
  std::vector<uint8_t> row(reader.row_bytes());
  std::vector<ui::COLORREF> px;
  for (uint32_t y = 0; y < reader.height(); ++y) {
    if (!reader.ReadRow(row.data())) return out;
    for (uint32_t x = 0; x < reader.width(); ++x)
      px.push_back(ui::COLORREF(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16));
  }
  out.width = int(reader.width()), out.height = int(reader.height());
  out.px = std::move(px);
  return out;
}

inline int Luma(ui::COLORREF c) { return (299 * int(c & 0xFF) + 587 * int((c >> 8) & 0xFF) + 114 * int(c >> 16)) / 1000; }

// The marks in `box`: groups of touching (also corner to corner) pixels
// darker than `max_luma`, of at least `min_pixels` (a dotted focus frame
// is no mark).
inline int CountMarks(const Picture& p, ui::RECT box, int max_luma = 100, int min_pixels = 12) {
  box.left = std::max<ui::LONG>(box.left, 0), box.top = std::max<ui::LONG>(box.top, 0);
  box.right = std::min<ui::LONG>(box.right, p.width), box.bottom = std::min<ui::LONG>(box.bottom, p.height);
  const int w = int(box.right - box.left), h = int(box.bottom - box.top);
  if (w <= 0 || h <= 0) return 0;
  std::vector<char> dark(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dark[size_t(y * w + x)] = Luma(p.at(int(box.left) + x, int(box.top) + y)) < max_luma;
  int marks = 0;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (!dark[size_t(start)]) continue;
    int size = 0;
    stack.assign(1, start);
    dark[size_t(start)] = 0;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      ++size;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = at % w + dx, y = at / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h || !dark[size_t(y * w + x)]) continue;
          dark[size_t(y * w + x)] = 0;
          stack.push_back(y * w + x);
        }
    }
    if (size >= min_pixels) ++marks;
  }
  return marks;
}

// Whether the picture of a window (its client area from the top left) is
// `text` drawn by the window's own font, left-aligned and wrapped in its
// client area, in black on `background`: the window shows that text and
// nothing else.
inline bool ShowsText(const Picture& p, ui::HWND window, const std::u16string& text, ui::COLORREF background) {
  ui::RECT client{};
  ui::GetClientRect(window, &client);
  if (p.width < client.right || p.height < client.bottom) return false;
  ui::HDC screen = ui::GetDC(nullptr);
  ui::HDC dc = ui::CreateCompatibleDC(screen);
  ui::HBITMAP board = ui::CreateCompatibleBitmap(screen, client.right, client.bottom);
  ui::ReleaseDC(nullptr, screen);
  ui::HGDIOBJ old = ui::SelectObject(dc, board);
  ui::HGDIOBJ old_font = nullptr;
  if (auto font = reinterpret_cast<ui::HFONT>(ui::SendMessageW(window, ui::WM_GETFONT, 0, 0)))
    old_font = ui::SelectObject(dc, font);
  ui::HBRUSH brush = ui::CreateSolidBrush(background);
  ui::FillRect(dc, &client, brush);
  ui::DeleteObject(brush);
  ui::SetBkMode(dc, ui::TRANSPARENT);
  ui::SetTextColor(dc, 0);
  ui::RECT r = client;
  ui::DrawTextW(dc, text.c_str(), int(text.size()), &r, ui::DT_LEFT | ui::DT_WORDBREAK);
  bool same = true;
  for (int y = 0; y < client.bottom && same; ++y)
    for (int x = 0; x < client.right && same; ++x) same = ui::GetPixel(dc, x, y) == p.at(x, y);
  if (old_font) ui::SelectObject(dc, old_font);
  ui::SelectObject(dc, old);
  ui::DeleteObject(board);
  ui::DeleteDC(dc);
  return same;
}

// The marks a quality icon should show for the quality its caption names:
// three drops for the best, two for normal, one for draft or fast; -1 for a
// caption that names none.
inline int DropsForCaption(std::u16string caption) {
  std::erase(caption, u'&');
  if (caption.find(u"Best") != std::u16string::npos) return 3;
  if (caption.find(u"Normal") != std::u16string::npos) return 2;
  if (caption.find(u"Fast") != std::u16string::npos || caption.find(u"Draft") != std::u16string::npos) return 1;
  return -1;
}

}  // namespace drawn_picture
