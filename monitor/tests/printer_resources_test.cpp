// The per-model printer-resource modules: the two item tables the status
// monitor reads at start, its menu, and the status pictures of each range,
// pictured for people to look at.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "comsvc/cs_module.h"
#include "monitor/monitor.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/win/le_bytes.h"

namespace {

// One row of kModules per module. The test compares items and ranges with the words the module
// holds, then uses items[0] as the menu id and walks ranges to find the pictures.
struct Module {
  const char16_t* file;
  const char* name;
  std::array<uint16_t, 5> items;    // menu, test-page base, alignment, cleaning, flags
  std::array<uint16_t, 12> ranges;  // six (first, last) pairs
};

// Both ends of a pair are included, and a single picture repeats its id. The six pairs hold 4 + 1
// + 1 + 4 + 1 + 1 = 12 pictures, which must agree with count in the test below.
constexpr std::array<uint16_t, 12> kRanges = {200, 203, 204, 204, 205, 205, 210, 213, 214, 214, 215, 215};

const Module kModules[] = {
    {u"CVB87RES.DLL", "cvb87res", {300, 130, 2, 1, 0}, kRanges},
    {u"CVC10RES.DLL", "cvc10res", {301, 132, 2, 1, 0}, kRanges},
    {u"QRTVX40R.DLL", "qrtvx40r", {302, 134, 3, 3, 0}, kRanges},
    {u"CVC12RES.DLL", "cvc12res", {303, 136, 3, 1, 0}, kRanges},
    {u"CVPELRES.DLL", "cvpelres", {304, 138, 3, 3, 0}, kRanges},
};

class PrinterResources : public testing_support::RootTest {
 protected:
  // The base fixture is set up before MonInit, and TearDown undoes the two in reverse order.
  void SetUp() override {
    RootTest::SetUp();
    Monitor::MonInit(nullptr);
  }
  void TearDown() override {
    Monitor::MonDeInit();
    RootTest::TearDown();
  }
};

// The words of a type/id item, read as the status monitor reads them.
template <size_t N>
std::array<uint16_t, N> Words(CSModule module, uint32_t type, uint32_t id) {
  // A missing item leaves all words zero, so the caller's comparison with the expected table fails
  // as well.
  std::array<uint16_t, N> words{};
  CSResource res = CSFindResource(module, id, type);
  EXPECT_NE(res, nullptr) << "type " << type << " id " << id;
  if (!res) return words;
  EXPECT_EQ(CSSizeofResource(module, res), 2 * N);
  const auto* bytes = static_cast<const uint8_t*>(CSLockResource(res));
  // An item longer than expected has already failed the size check but is still read. A shorter
  // one is not, as that would run past its end. The mask drops the top four bits of each word, so
  // 0x112C reads as 0x012C, which is 300.
  if (bytes && CSSizeofResource(module, res) >= 2 * N)
    for (size_t i = 0; i < N; ++i) words[i] = le::Load16(bytes + 2 * i) & 0x0FFF;
  CSUnlockResource(res);
  return words;
}

TEST_F(PrinterResources, EachModuleHoldsItsItemsMenuAndPictures) {
  for (const Module& m : kModules) {
    SCOPED_TRACE(m.name);
    CSModule module = nullptr;
    ASSERT_EQ(CSLoadLibrary(m.file, &module), 0);
    EXPECT_EQ(Words<5>(module, 100, 101), m.items);
    EXPECT_EQ(Words<12>(module, 102, 103), m.ranges);
    // The tables are read through a handle of the test's own, which is given back before Monitor
    // opens the same file by name.
    CSFreeLibrary(module);

    ASSERT_EQ(Monitor::MonUsePrtRes(m.file), 1);
    ui::HMENU menu = Monitor::MonLoadMenu(ui::MAKEINTRESOURCEW(m.items[0]));
    ASSERT_NE(menu, nullptr);
    // GetMenuState answers 0xFFFFFFFF for a command that is not in the menu, so any other value
    // means it is there.
    for (uint32_t command : {1201u, 1207u, 1210u, 1209u, 1213u, 1212u, 1206u, 2000u, 2063u, 3000u, 3025u, 4000u, 4016u})
      EXPECT_NE(ui::GetMenuState(menu, command, ui::MF_BYCOMMAND), 0xFFFFFFFFu) << "command " << command;
    EXPECT_EQ(ui::GetMenuState(menu, 4014, ui::MF_BYCOMMAND), 0xFFFFFFFFu) << "no dialog 4014";
    ui::DestroyMenu(menu);

    // Every picture of every range, drawn side by side.
    const int count = 12;
    ui::HDC screen = ui::GetDC(nullptr);
    ui::HDC strip = ui::CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a one-pixel monochrome bitmap, and a
    // canvas compatible with that would have no colours. The size is 480 by 32.
    ui::HBITMAP canvas = ui::CreateCompatibleBitmap(screen, 40 * count, 32);
    ui::HGDIOBJ old = ui::SelectObject(strip, canvas);
    int x = 0;
    for (size_t r = 0; r < 6; ++r)
      for (uint16_t id = m.ranges[2 * r]; id <= m.ranges[2 * r + 1]; ++id, x += 40) {
        ui::HBITMAP picture = Monitor::MonLoadPrtResBitmap(id);
        ASSERT_NE(picture, nullptr) << "bitmap " << id;
        ui::BITMAP bm{};
        ASSERT_EQ(ui::GetObjectW(picture, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 40);
        EXPECT_EQ(bm.bmHeight, 32);
        ui::HDC mem = ui::CreateCompatibleDC(screen);
        ui::HGDIOBJ was = ui::SelectObject(mem, picture);
        ui::BitBlt(strip, x, 0, 40, 32, mem, 0, 0, ui::SRCCOPY);
        // The picture must leave the DC before it is deleted, as a bitmap still selected into a DC
        // can't be.
        ui::SelectObject(mem, was);
        ui::DeleteDC(mem);
        ui::DeleteObject(picture);
      }
    EXPECT_EQ(x, 40 * count);
    // Taking the canvas out of strip leaves it whole after the DC is gone. It is deleted only once
    // the PNG is written.
    ui::SelectObject(strip, old);
    ui::DeleteDC(strip);
    ui::ReleaseDC(nullptr, screen);
    const auto png = testing_support::TestBinDir() / "snapshots" / (std::string("status_pictures_") + m.name + ".png");
    std::filesystem::create_directories(png.parent_path());
    EXPECT_EQ(ui::SaveBitmapPng(canvas, png), win::Status::Ok);
    ui::DeleteObject(canvas);
    // Pairs with MonUsePrtRes above, so the next module starts with this one released.
    Monitor::MonFreePrtRes();
  }
}

}  // namespace
