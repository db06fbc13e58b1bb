#pragma once
// What the tests of the print-time dialogs share.
#include <filesystem>
#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace gfxtest {

inline std::filesystem::path SnapshotPath(const std::string& name) {
  const auto dir = testing_support::TestBinDir() / "snapshots";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A control's rectangle in its dialog's client co-ordinates.
inline ui::RECT ItemRect(ui::HWND dlg, int id) {
  ui::RECT r{};
  ui::GetWindowRect(ui::GetDlgItem(dlg, id), &r);
  ui::POINT tl{r.left, r.top};
  ui::ScreenToClient(dlg, &tl);
  return {tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
}

inline std::u16string Text(ui::HWND dlg, int id) {
  char16_t b[512] = {};
  ui::GetDlgItemTextW(dlg, id, b, 512);
  return b;
}

}  // namespace gfxtest
