// PROPUI's pictures and the texts its tables name: every picture of the
// attribute table loads from propui.res as its kind, every status text
// resolves in RESPACK, and a sheet of them all is drawn on the button face.
#include <filesystem>

#include "platform/testing/root_fixture.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/rule_tables.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;
using PropuiPictures = PropuiTest;

constexpr ui::COLORREF kMagenta = 0xFF00FF;

TEST_F(PropuiPictures, EveryPictureLoadsAsItsKindAndIsDrawnOnTheFace) {
  win::Module* propui = nullptr;
  ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
  constexpr int kCell = 72, kColumns = 10, kRows = 7;
  ui::HDC screen = ui::GetDC(nullptr);
  ui::HDC dc = ui::CreateCompatibleDC(screen);
  ui::HBITMAP board = ui::CreateCompatibleBitmap(screen, kCell * kColumns, kCell * kRows);
  ui::HGDIOBJ old = ui::SelectObject(dc, board);
  ui::RECT all{0, 0, kCell * kColumns, kCell * kRows};
  ui::FillRect(dc, &all, ui::GetSysColorBrush(ui::COLOR_BTNFACE));
  const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);

  int n = 0;
  auto place = [&](uint16_t id, bool icon, bool map) {
    const int x = (n % kColumns) * kCell + 4, y = (n / kColumns) * kCell + 4;
    ++n;
    if (icon) {
      ui::HICON i = ui::LoadIconW(propui, ui::MAKEINTRESOURCEW(id));
      ASSERT_TRUE(i) << id;
      EXPECT_FALSE(ui::LoadBitmapW(propui, ui::MAKEINTRESOURCEW(id))) << id << " is an icon";
      ui::DrawIcon(dc, x, y, i);
      ui::DestroyIcon(i);
      return;
    }
    ui::HBITMAP b = ui::LoadBitmapW(propui, ui::MAKEINTRESOURCEW(id));
    ASSERT_TRUE(b) << id;
    ui::BITMAP bm{};
    ASSERT_TRUE(ui::GetObjectW(b, sizeof bm, &bm));
    ui::HDC src = ui::CreateCompatibleDC(screen);
    ui::HGDIOBJ was = ui::SelectObject(src, b);
    // Mapped pictures have a magenta background; the others have none.
    EXPECT_EQ(ui::GetPixel(src, 0, 0) == kMagenta, map) << id;
    for (int yy = 0; yy < bm.bmHeight; ++yy)
      for (int xx = 0; xx < bm.bmWidth; ++xx) {
        const ui::COLORREF c = ui::GetPixel(src, xx, yy);
        ui::SetPixel(dc, x + xx, y + yy, map && c == kMagenta ? face : c);
      }
    ui::SelectObject(src, was);
    ui::DeleteDC(src);
    ui::DeleteObject(b);
  };
  for (const BitmapAttributes& a : kBitmapAttributeTable)
    if (a.id) place(a.id, a.kind == 1, a.map == 1);
  place(715, false, false);  // the slider's thumb
  EXPECT_EQ(n, 68);
  ui::SelectObject(dc, old);
  const auto png = testing_support::TestBinDir() / "snapshots" / "propui_pictures.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_EQ(ui::SaveBitmapPng(board, png), win::Status::Ok);
  ui::DeleteObject(board);
  ui::DeleteDC(dc);
  ui::ReleaseDC(nullptr, screen);
  win::Module::Free(propui);
}

// The pixels of a bitmap of a module, row by row; empty when it has none.
std::vector<ui::COLORREF> Pixels(win::Module* module, uint16_t id, ui::SIZE* size) {
  std::vector<ui::COLORREF> out;
  ui::HBITMAP b = ui::LoadBitmapW(module, ui::MAKEINTRESOURCEW(id));
  ui::BITMAP bm{};
  if (!b || !ui::GetObjectW(b, sizeof bm, &bm)) return out;
  *size = {bm.bmWidth, bm.bmHeight};
  ui::HDC dc = ui::CreateCompatibleDC(nullptr);
  ui::HGDIOBJ old = ui::SelectObject(dc, b);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) out.push_back(ui::GetPixel(dc, x, y));
  ui::SelectObject(dc, old);
  ui::DeleteDC(dc);
  ui::DeleteObject(b);
  return out;
}

// A layout mode looks the same wherever it is shown: the mode picture of
// the sheet (by the mode panel's ids) is the picture the monitor's feature
// notices show for that mode, and the mirror mode's picture is the one of
// the mirror check box.
TEST_F(PropuiPictures, LayoutPicturesShowTheirModes) {
  win::Module *propui = nullptr, *dlgsvc = nullptr;
  ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
  ASSERT_EQ(win::Module::Load(u"DLGSVC.DLL", &dlgsvc), win::Status::Ok);
  const struct {
    uint16_t sheet;      // PROPUI's picture
    uint16_t same;       // the picture it must equal
    bool in_monitor;     // `same` is DLGSVC's, else PROPUI's own
    const char* mode;
  } kSame[] = {
      {774, 692, false, "mirror image"},      {774, 692, true, "mirror image"},
      {689, 689, true, "two-sided"},          {681, 681, true, "banner"},             {685, 685, true, "two pages per sheet"},
      {686, 686, true, "four pages per sheet"}, {687, 687, true, "eight pages per sheet"},
      {793, 793, true, "doubled page"},
  };
  for (const auto& row : kSame) {
    ui::SIZE a{}, b{};
    const auto mine = Pixels(propui, row.sheet, &a);
    const auto theirs = Pixels(row.in_monitor ? dlgsvc : propui, row.same, &b);
    ASSERT_FALSE(mine.empty() || theirs.empty()) << row.sheet;
    EXPECT_TRUE(a.cx == b.cx && a.cy == b.cy && mine == theirs) << row.mode << ": " << row.sheet << " / " << row.same;
  }
  win::Module::Free(dlgsvc);
  win::Module::Free(propui);
}

// The status line's texts describe (a hint, the Advanced page's line, the
// layout mode): each stands beside the information mark.
TEST_F(PropuiPictures, DescriptionsStandBesideTheInformationMark) {
  win::Module* propui = nullptr;
  ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
  auto drawn = [&](uint16_t id) {
    std::vector<ui::COLORREF> out;
    ui::HICON icon = ui::LoadIconW(propui, ui::MAKEINTRESOURCEW(id));
    if (!icon) return out;
    ui::HDC screen = ui::GetDC(nullptr);
    ui::HDC dc = ui::CreateCompatibleDC(screen);
    ui::HBITMAP board = ui::CreateCompatibleBitmap(screen, 32, 32);
    ui::HGDIOBJ old = ui::SelectObject(dc, board);
    ui::RECT all{0, 0, 32, 32};
    ui::FillRect(dc, &all, ui::GetSysColorBrush(ui::COLOR_BTNFACE));
    ui::DrawIcon(dc, 0, 0, icon);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) out.push_back(ui::GetPixel(dc, x, y));
    ui::SelectObject(dc, old);
    ui::DeleteObject(board);
    ui::DeleteDC(dc);
    ui::ReleaseDC(nullptr, screen);
    ui::DestroyIcon(icon);
    return out;
  };
  const auto information = drawn(633);
  ASSERT_FALSE(information.empty());
  EXPECT_EQ(drawn(634), information) << "the Advanced page's line";
  EXPECT_EQ(drawn(635), information) << "the layout mode's description";
  EXPECT_NE(drawn(636), information) << "an empty line";
  win::Module::Free(propui);
}

TEST_F(PropuiPictures, EveryStatusTextAndModeCaptionResolves) {
  win::Module* respack = nullptr;
  ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack), win::Status::Ok);
  auto has = [&](uint16_t id) {
    char16_t text[256] = {};
    return ui::LoadStringW(respack, id, text, 256) > 0;
  };
  for (const HelpRow& r : kHelpTable) {
    if (r.text) {
      EXPECT_TRUE(has(r.text)) << r.text << " of item " << r.item;
    }
  }
  for (uint16_t mode : {374, 392, 394, 395, 396, 397, 398, 399}) EXPECT_TRUE(has(ModeCaptionId(mode))) << mode;
  // The ranges the list hints add to: media by the low byte of their code,
  // papers by internal id, bins by system number.
  for (uint16_t media : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14, 15}) EXPECT_TRUE(has(2336 + media)) << media;
  for (uint16_t paper = 0; paper <= 29; ++paper) {
    if (paper < 17 || paper == 19 || (paper >= 20 && paper <= 23) || paper == 27 || paper == 29) {
      EXPECT_TRUE(has(2368 + paper)) << paper;
    }
  }
  for (uint16_t bin : {4, 7}) EXPECT_TRUE(has(2408 + bin)) << bin;
  win::Module::Free(respack);
}

}  // namespace
