#pragma once
#include <string>
#include <vector>

#include "platform/spooler/faults.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"

namespace prncommon_test {

// Printer data in the spooler's form: UTF-16 text with its terminator.
inline std::vector<uint8_t> Sz(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// A root with printers in its spooler table.
class PrinterTest : public testing_support::RootTest {
 protected:
  // A printer as an installation leaves it: model name and install time.
  static void AddPrinter(const std::u16string& name, const std::u16string& port, bool model = true,
                         bool install_time = true, std::vector<uint8_t> devmode = {}) {
    spl::PrinterRecord p{name, port, u"Brevant 600", std::move(devmode), {}};
    if (model) p.values.push_back({u"Printer Model Name", spl::REG_SZ, Sz(u"Brevant 600")});
    if (install_time) p.values.push_back({u"Install Time", spl::REG_SZ, Sz(u"12345")});
    ASSERT_EQ(spl::AddPrinter(p), 0u);
  }
};

}  // namespace prncommon_test
