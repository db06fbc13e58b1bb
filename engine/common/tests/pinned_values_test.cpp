// The utility library's failure codes and record marks are read by other
// deliverables and by stored files, so they are checked here as literal
// numbers rather than through the names the code gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/common/tests/printer_fixture.h"

namespace {

class PinnedUtilStatus : public prncommon_test::PrinterTest {};

TEST_F(PinnedUtilStatus, EachFailureAnswersItsNumber) {
  AddPrinter(u"Plain", u"LPT1:");
  int32_t st = 0;
  DriverSettings closed(&st, u"no]section");
  PerPrinter plain(&st, nullptr, u"Plain");
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> buf(1374);
  uint16_t size = 0;
  const struct {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"write to a store that did not open", closed.StoreWord(u"K", 1), -740},
      {"device mode into no buffer", plain.GetData(PerPrinter::kDevMode, nullptr, 1374, &size), -741},
      {"device mode of another kind", plain.GetData(PerPrinter::kPort, buf.data(), 1374, &size), -743},
      {"device mode into a short buffer", plain.GetData(PerPrinter::kDevMode, buf.data(), 1373, &size), -744},
      {"status monitor's INI word", WriteWatcherIniWord(u"LPT1:", u"Bad]Name", u"CableTest", 2), -2526},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
