// Fixed values of the property pages checked as the numbers themselves.
#include <gtest/gtest.h>

#include "platform/spooler/printer_calls.h"
#include "platform/ui/common_sheet.h"
#include "platform/ui/property_sheet.h"
#include "platform/win/module.h"
#include "propui/capabilities_dll.h"
#include "propui/tests/propui_fixture.h"
#include "shim/ui_entries.h"

namespace {

// Symbol-set numbers of the printer language and the texts that name them,
// read in both directions; unknown values fall back to Roman-8 (277, 2511).
TEST(PinnedSymbolSets, EachSetMapsToItsTextAndBack) {
  const struct {
    uint16_t set, text;
  } rows[] = {{277, 2511}, {37, 2497}, {21, 2498},  {19, 2499},  {9, 2500},   {83, 2501},
              {39, 2502},  {4, 2503},  {38, 2504},  {14, 2505},  {78, 2506},  {174, 2507},
              {53, 2508},  {341, 2509}, {373, 2510}, {405, 2512}, {565, 2513}, {308, 2514}};
  for (const auto& r : rows) {
    EXPECT_EQ(CapabilitiesDll::SymbolSetString(r.set), r.text) << r.set;
    EXPECT_EQ(CapabilitiesDll::SymbolSetFromString(r.text), r.set) << r.text;
  }
  EXPECT_EQ(CapabilitiesDll::SymbolSetString(9999), 2511);
  EXPECT_EQ(CapabilitiesDll::SymbolSetFromString(2511 + 100), 277);
}

// The page the common property sheet is handed.
ui::PROPSHEETPAGEW g_added;
ui::LONG_PTR KeepPage(ui::HANDLE, ui::UINT function, ui::LPARAM page, ui::LPARAM) {
  if (function != ui::CPSFUNC_ADD_PROPSHEETPAGEW) return 0;
  g_added = *reinterpret_cast<const ui::PROPSHEETPAGEW*>(page);
  return 1;
}

using PinnedDevicePage = propui_test::PropuiTest;

// The printer's device page comes from a template in memory and carries
// PROPUI's icon 546.
TEST_F(PinnedDevicePage, ThePageCarriesItsIcon) {
  win::Module* module = nullptr;
  ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &module), win::Status::Ok);
  auto device = reinterpret_cast<ui::PFNPROPSHEETUI>(module->Ordinal(kOrdinalDevicePropertySheets));
  ASSERT_TRUE(device);
  spl::HANDLE printer = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &printer, nullptr), 0);
  spl::DEVICEPROPERTYHEADER header;
  header.hPrinter = printer;
  ui::PROPSHEETUI_INFO info;
  info.Reason = ui::PROPSHEETUI_REASON_INIT;
  info.pfnComPropSheet = KeepPage;
  info.lParamInit = reinterpret_cast<ui::LPARAM>(&header);
  g_added = {};
  ASSERT_EQ(device(&info, 0), 1);
  EXPECT_EQ(g_added.dwFlags, 5u);
  EXPECT_EQ(g_added.pszIcon, ui::MAKEINTRESOURCEW(546));
  info.Reason = ui::PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(device(&info, 0), 1);
  spl::ClosePrinter(printer);
  win::Module::Free(module);
}

}  // namespace
