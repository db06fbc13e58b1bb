#pragma once
// Test support: a memory device context with a colour bitmap of the
// screen's format, for reading back what owner drawing painted.
#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace watchertest {

class ColourDC {
 public:
  ColourDC(int width, int height) {
    ui::HDC screen = ui::GetDC(nullptr);
    dc_ = ui::CreateCompatibleDC(screen);
    bitmap_ = ui::CreateCompatibleBitmap(screen, width, height);  // a memory DC's own would be monochrome
    ui::ReleaseDC(nullptr, screen);
    old_ = ui::SelectObject(dc_, bitmap_);
  }
  ~ColourDC() {
    ui::SelectObject(dc_, old_);
    ui::DeleteObject(bitmap_);
    ui::DeleteDC(dc_);
  }
  ColourDC(const ColourDC&) = delete;
  ColourDC& operator=(const ColourDC&) = delete;
  ui::HDC get() const { return dc_; }

 private:
  ui::HDC dc_ = nullptr;
  ui::HBITMAP bitmap_ = nullptr;
  ui::HGDIOBJ old_ = nullptr;
};

}  // namespace watchertest
