#pragma once
// What PROPUI's tests share: a fresh root with printers of the family in
// its spooler, the capability cache and the test seams reset around each
// test, and device modes as bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "engine/common/devmode.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/test_input.h"
#include "platform/win/ini_file.h"
#include "platform/win/locale.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "propui/doc_property_sheet.h"
#include "propui/sheet_settings.h"

namespace propui_test {

// Printer data in the spooler's form: UTF-16 text with its terminator.
inline std::vector<uint8_t> Sz(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0), b.push_back(0);
  return b;
}

template <class T>
std::vector<uint8_t> Bytes(const T& record) {
  auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof record);
}

// The offsets where two records differ, for messages.
inline std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::string out;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) out += std::to_string(i) + " ";
  return out.empty() ? "none" : out;
}

// "Office" is a C12 (MODCAP4) on LPT1:, "Wide" a VX40 (MODCAP3) on LPT2:.
class PropuiTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    ui::test::ClearScript();
    win::SetMainModuleBaseNameForTest(u"");
    CSSetOSVersionForTest(0);
    ASSERT_TRUE(win::Ok(win::SetUserCountry(u"1")));
    AddPrinter(u"Office", u"LPT1:", u"CV Brevant C12 Printer");
    AddPrinter(u"Wide", u"LPT2:", u"QRT VX40 Printer");
  }
  void TearDown() override {
    VPCapCacheEnd();
    ui::test::ClearScript();
    win::SetMainModuleBaseNameForTest(u"");
    CSSetOSVersionForTest(0);
    RootTest::TearDown();
  }
  static void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& model,
                         std::vector<uint8_t> devmode = {}) {
    ASSERT_EQ(spl::AddPrinter({name, port, u"Brevant", std::move(devmode),
                               {{u"Printer Model Name", spl::REG_SZ, Sz(model)},
                                {u"Install Time", spl::REG_SZ, Sz(u"12345")}}}),
              0u);
  }
  static DRIVERDEVMODE Defaults(const char16_t* name) {
    DRIVERDEVMODE dm;
    std::memset(&dm, 0, sizeof dm);
    FillDefaultDevMode(&dm, name);
    return dm;
  }
  // A sheet (no windows) of `printer` on the printer's defaults, edited by
  // `edit`.
  static std::unique_ptr<DocPropertySheet> MakeSheet(const char16_t* printer, const char16_t* port,
                                                     const std::function<void(SHEETSETTINGS&)>& edit = {}) {
    DRIVERDEVMODE dm = Defaults(printer);
    SHEETSETTINGS s{};
    DevModeToSettings(&s, &dm);
    const std::u16string name = printer, port_name = port;
    std::copy(name.begin(), name.end(), s.PrinterName);
    std::copy(port_name.begin(), port_name.end(), s.PortName);
    if (edit) edit(s);
    return std::make_unique<DocPropertySheet>(nullptr, nullptr, &s, nullptr, nullptr);
  }
  // Writes "APPRULES.CFG" into the printer-driver directory.
  void WriteRules(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(win::Ok(win::ProfileSet(win::DriversDir() / "APPRULES.CFG", u"COMMON", key, value)));
  }
};

}  // namespace propui_test
