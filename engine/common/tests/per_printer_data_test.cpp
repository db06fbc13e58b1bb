// PerPrinter copies and the printer's stored device mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/common/devmode.h"
#include "engine/common/per_printer.h"
#include "engine/common/tests/printer_fixture.h"
#include "engine/common/util_status.h"
#include "platform/win/locale.h"

namespace {

using prncommon_test::PrinterTest;

// GetInfo's size counts characters without the terminator, so 299 of the 300 units are offered and
// the last stays free for it.
std::u16string Info(PerPrinter& p, int32_t kind, int32_t* st) {
  char16_t buf[300] = {};
  *st = p.GetInfo(kind, buf, 299);
  return buf;
}

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// Builds the expected record for a printer without stored settings. The record is zeroed first, so
// a byte the fill leaves alone still has a known value when compared.
std::vector<uint8_t> Defaults(const char16_t* printer) {
  DRIVERDEVMODE dm{};
  FillDefaultDevMode(&dm, printer, 0);
  return Bytes(&dm, sizeof dm);
}

class PrinterData : public PrinterTest {
 protected:
  // The country is fixed before a default device mode is made, so the expected record and the one
  // under test are built under the same setting. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    PrinterTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetUserCountry(u"49")));
  }
};

TEST_F(PrinterData, ACopyNamesTheSamePrinterAndKeepsTheSettingsKey) {
  AddPrinter(u"Office", u"LPT1:");
  AddPrinter(u"Lab", u"LPT2:", true, /*install_time=*/false);
  int32_t st = -1;
  PerPrinter office(&st, u"LPT1:", u"Office");
  ASSERT_EQ(st, 0);
  const std::u16string key = Info(office, PerPrinter::kSettingsKey, &st);
  ASSERT_EQ(st, 0);

  PerPrinter copy(office);
  ASSERT_TRUE(copy.IsValid());
  EXPECT_EQ(Info(copy, PerPrinter::kPrinterName, &st), u"Office");
  EXPECT_EQ(Info(copy, PerPrinter::kPort, &st), u"LPT1");
  EXPECT_EQ(Info(copy, PerPrinter::kSettingsKey, &st), key);

  // A valid target is emptied first: nothing of the Lab printer is left.
  PerPrinter target(&st, nullptr, u"Lab");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(target.Assign(office), 0);
  EXPECT_EQ(Info(target, PerPrinter::kPrinterName, &st), u"Office");
  EXPECT_EQ(Info(target, PerPrinter::kPort, &st), u"LPT1");
  // Emptying the target first would wipe the source as well here, so assigning an object to itself
  // has to leave its name and port alone.
  EXPECT_EQ(target.Assign(target), 0) << "itself";
  EXPECT_EQ(Info(target, PerPrinter::kPort, &st), u"LPT1");

  // A source that is not valid leaves the target invalid.
  PerPrinter unknown(&st, u"LPT1:", u"Nobody");
  ASSERT_FALSE(unknown.IsValid());
  EXPECT_EQ(target.Assign(unknown), kUtilFailed);
  EXPECT_FALSE(target.IsValid());
  PerPrinter invalid_copy(unknown);
  EXPECT_FALSE(invalid_copy.IsValid());
  // A failed Assign is not final: a valid source makes the same object usable again.
  target = office;
  EXPECT_TRUE(target.IsValid());
}

TEST_F(PrinterData, GetDataReadsTheStoredDevModeOrTheDefaults) {
  DRIVERDEVMODE stored{};
  // The record carries the device name Stored, not Good, so defaults made up for the printer Good
  // could not pass for it.
  FillDefaultDevMode(&stored, u"Stored", 0);
  stored.dmPublic.dmCopies = 9;
  AddPrinter(u"Good", u"LPT1:", true, true, Bytes(&stored, sizeof stored));
  AddPrinter(u"Plain", u"LPT2:");
  int32_t st = -1;
  PerPrinter good(&st, nullptr, u"Good");  // no port yet: looked up first
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> buf(1500, 0xAA);
  uint16_t size = 0;
  ASSERT_EQ(good.GetData(PerPrinter::kDevMode, buf.data(), 1374, &size), 0);
  EXPECT_EQ(size, 1374);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 1374), Bytes(&stored, sizeof stored));
  EXPECT_EQ(buf[1374], 0xAA) << "nothing past the record";
  EXPECT_EQ(Info(good, PerPrinter::kPort, &st), u"LPT1");

  PerPrinter plain(&st, nullptr, u"Plain");
  // Starting one byte in gives an odd address, so GetData cannot count on the buffer being aligned
  // for the record.
  ASSERT_EQ(plain.GetData(PerPrinter::kDevMode, buf.data() + 1, 1374, &size), 0) << "any alignment";
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 1, buf.begin() + 1375), Defaults(u"Plain"));

  // Preset to a value other than 0, so the check below shows that the failing call itself clears
  // the size.
  size = 7;
  EXPECT_EQ(plain.GetData(PerPrinter::kDevMode, buf.data(), 1373, &size), kUtilTooLong);
  EXPECT_EQ(size, 0);
  // kPort is a kind that GetInfo serves, but GetData refuses it even with enough room.
  EXPECT_EQ(plain.GetData(PerPrinter::kPort, buf.data(), 1374, &size), kUtilBadKind);
  EXPECT_EQ(plain.GetData(PerPrinter::kDevMode, nullptr, 1374, &size), kUtilBadInput);
  EXPECT_EQ(plain.GetData(PerPrinter::kDevMode, buf.data(), 1374, nullptr), kUtilBadInput) << "no place for the size";
  PerPrinter unknown(&st, u"LPT1:", u"Nobody");
  EXPECT_EQ(unknown.GetData(PerPrinter::kDevMode, buf.data(), 1374, &size), kUtilBadInput);
}

TEST_F(PrinterData, AFailedReadStillHandsOutTheDefaults) {
  std::vector<uint8_t> buf(1374, 0xAA);
  uint16_t size = 0;
  // The status tells of the unknown printer, yet the buffer holds a full default record and the
  // size says 1374. A caller that only needs some usable device mode can go on with it.
  EXPECT_EQ(ReadPrinterDevMode(u"", u"Nobody", nullptr, buf.data(), 1374, &size), kUtilNoPrinter);
  EXPECT_EQ(size, 1374);
  EXPECT_EQ(buf, Defaults(u"Nobody"));
  // The printer is unknown here too, but the short buffer decides the answer: no defaults are
  // handed out and the size is 0.
  EXPECT_EQ(ReadPrinterDevMode(u"", u"Nobody", nullptr, buf.data(), 100, &size), kUtilTooLong);
  EXPECT_EQ(size, 0);
}

TEST_F(PrinterData, CompleteOnlyWhenEveryItemCanBeRead) {
  AddPrinter(u"Office", u"LPT1:");
  AddPrinter(u"New", u"LPT1:", /*model=*/false);  // its model not recorded yet
  int32_t st = -1;
  PerPrinter office(&st, nullptr, u"Office");
  EXPECT_EQ(office.IsComplete(), 1);
  PerPrinter fresh(&st, nullptr, u"New");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(fresh.IsComplete(), 0);
  PerPrinter unknown(&st, nullptr, u"Nobody");
  EXPECT_EQ(unknown.IsComplete(), 0);
}

}  // namespace
