/*
 * Loads SETUPRES.DLL and checks that the host finds its strings, dialogs, bitmaps and icons
 * through the shared resource search. The fixture holds one load of the library for each test, and
 * the search depends on it: once the last load is freed, the resources are no longer found. The
 * last test builds the dialogs from their templates.
 */
#include <set>

#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"
#include "platform/win/module.h"
#include "platform/win/resource_search.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;

constexpr uint32_t kTextType = 260;  // the named type "TEXT"

class SetupResTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(win::Module::Load(u"SETUPRES.DLL", &module_), win::Status::Ok);
  }
  // A test that frees module_ itself must set it to null, or the library would be freed twice.
  void TearDown() override {
    win::Module::Free(module_);
    RootTest::TearDown();
  }
  win::Module* module_ = nullptr;
};

// Answers only WM_INITDIALOG with true and leaves every other message to the dialog's default
// handling.
INT_PTR PreviewProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The string ids, range by range.
std::set<uint32_t> StringIds() {
  // Both ends belong to a range: {450, 450} is one id and {300, 320} is 21.
  const std::pair<uint32_t, uint32_t> ranges[] = {
      {300, 320},   {325, 326},   {330, 332},   {338, 346},   {350, 363},   {365, 402},   {410, 414},
      {420, 422},   {430, 434},   {450, 450},   {460, 463},   {500, 516},   {520, 537},   {550, 550},
      {560, 563},   {580, 590},   {700, 706},   {708, 788},   {790, 801},   {1000, 1010}, {1020, 1031},
      {1033, 1036}, {1100, 1102}, {1200, 1202}, {1300, 1303}, {1400, 1403}, {1500, 1503}, {2900, 2901},
      {3000, 3001}, {3100, 3104}, {6000, 6010}, {6020, 6031}, {6033, 6036}, {6100, 6102}, {6200, 6202},
      {6300, 6303}, {6400, 6403}, {6500, 6503}, {7900, 7901}, {8000, 8001}, {8100, 8104}};
  std::set<uint32_t> ids;
  for (auto [first, last] : ranges)
    for (uint32_t id = first; id <= last; ++id) ids.insert(id);
  return ids;
}

TEST_F(SetupResTest, TheHostFindsItsStringsAndTemplates) {
  const std::set<uint32_t> ids = StringIds();
  // The total guards the table above against a mistyped or overlapping range.
  ASSERT_EQ(ids.size(), 364u);
  const std::vector<uint32_t> have = module_->resources()->Ids(win::kRtString);
  EXPECT_EQ(std::set<uint32_t>(have.begin(), have.end()), ids);
  // Found through the host's own search (a null instance), in French.
  char16_t text[256] = {};
  ASSERT_GT(LoadStringW(nullptr, 302, text, 256), 0);
  EXPECT_EQ(std::u16string(text), u"&Suivant >");
  ASSERT_GT(LoadStringW(nullptr, 1001, text, 256), 0);
  EXPECT_EQ(std::u16string(text), u"Moniteur d'état !model!");
  win::Module* where = nullptr;
  EXPECT_TRUE(win::FindResourceInSearch(win::kRtDialog, 1702, &where));
  // The same pointer proves that the template came from this library and not from another place in
  // the search.
  EXPECT_EQ(where, module_);
  EXPECT_FALSE(FindDialogTemplate(nullptr, MAKEINTRESOURCEW(1702)).empty());
  const auto agreement = module_->resources()->Find(kTextType, 104);
  ASSERT_TRUE(agreement);
  EXPECT_EQ(agreement->size(), 4061u);
  for (uint32_t id : {102u, 103u, 104u}) EXPECT_NE(LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)), nullptr) << id;
  for (uint32_t id = 1; id <= 8; ++id) EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(id)), nullptr) << id;
  EXPECT_TRUE(module_->resources()->Find(16, 1));
}

TEST_F(SetupResTest, TheSearchForgetsTheLibraryWhenItIsFreed) {
  win::Module* again = nullptr;
  ASSERT_EQ(win::Module::Load(u"SETUPRES.DLL", &again), win::Status::Ok);
  // Two loads are open here, the fixture's and this one. Freeing one must leave the strings
  // findable; only freeing the second takes the library out of the search.
  win::Module::Free(again);
  win::Module* where = nullptr;
  EXPECT_TRUE(win::FindResourceInSearch(win::kRtString, 300, &where));
  win::Module::Free(module_);
  module_ = nullptr;
  EXPECT_FALSE(win::FindResourceInSearch(win::kRtString, 300, &where));
}

TEST_F(SetupResTest, EveryPageHasItsFrameAndButtonsAndIsPictured) {
  const fs::path dir = testing_support::TestBinDir() / "snapshots";
  fs::create_directories(dir);
  for (int id = 1700; id <= 1711; ++id) {
    SCOPED_TRACE(id);
    HWND dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(id), nullptr, PreviewProc, 0);
    ASSERT_NE(dlg, nullptr);
    for (int control : {1003, 1004, 1005, 1026}) EXPECT_NE(GetDlgItem(dlg, control), nullptr) << control;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1026)));
    // Eight units hold seven characters and the terminator, so a longer caption would still show
    // up as different from "CV".
    char16_t caption[8] = {};
    GetWindowTextW(dlg, caption, 8);
    EXPECT_EQ(std::u16string(caption), u"CV");
    // All twelve pages are built and checked, but only these two are written as pictures, and
    // nothing compares the pictures.
    if (id == 1700 || id == 1702) {
      EXPECT_EQ(SnapshotWindow(dlg, dir / ("setupres_" + std::to_string(id) + ".png")), win::Status::Ok);
    }
    DestroyWindow(dlg);
  }
  // The language dialog has its own set of controls, so it is checked apart from the pages.
  HWND language = CreateDialogParamW(module_, MAKEINTRESOURCEW(1100), nullptr, PreviewProc, 0);
  ASSERT_NE(language, nullptr);
  for (int control : {1101, 1004, 1102, 1050}) EXPECT_NE(GetDlgItem(language, control), nullptr) << control;
  DestroyWindow(language);
}

}  // namespace
