// The printer's faults as its status block and device ID report them. The
// expected events are worked out here from the back end's documented
// conversion of the status block and its event table, written apart from
// the back end's code, so that a mistyped bit on either side shows.
#include "platform/printer/printer_faults.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using printer::Bit;
using printer::Fault;

// The two status words the back end makes of the raw values, in a job.
void Convert(uint32_t r1, uint32_t r2, uint32_t* w1, uint32_t* w2) {
  *w1 = (r1 & 0xFFFE8FFF) | ((r1 & 0x1000) ? 0 : 0x1000) | (r1 & 0x10000);
  const uint32_t top = r2 >> 24;
  *w2 = (top == 0 ? 1u << 29 : top == 1 ? 1u << 28 : top == 2 ? 1u << 27 : 0) | (r2 & 0xE0);
}

// The events of the two words, through the reporter's masks.
std::set<int> Events(uint32_t w1, uint32_t w2) {
  static const int kWord1[32] = {13, 14, 14, 14, 40, 41, 0, 0, 38, 39, 0,  0,  21, 0,  0, 3,
                                 9,  0,  0,  30, 31, 0,  31, 31, 31, 31, 31, 31, 18, 42, 2, 1};
  std::set<int> events;
  w1 &= 0xFFFF9FFF;
  w2 &= 0xA40000E0;
  for (int bit = 0; bit < 32; ++bit)
    if ((w1 >> bit & 1) && kWord1[bit]) events.insert(kWord1[bit]);
  const std::pair<int, int> word2[] = {{29, 30}, {26, 10}, {7, 55}, {6, 56}, {5, 57}};
  for (auto [bit, event] : word2)
    if (w2 >> bit & 1) events.insert(event);
  return events;
}

TEST(PrinterFaults, EachFaultReachesTheBackEndAsItsEventAndHoldsTheJobUnlessAWarning) {
  const struct {
    const char* name;
    std::set<int> events;  // besides none for a ready printer
    bool holds;
  } cases[] = {
      {"paper-out", {2}, true},        {"jam", {3}, true},            {"cover-open", {9}, true},
      {"black-ink-low", {55}, false},  {"colour-ink-low", {56}, false}, {"black-cartridge-fault", {14}, true},
      {"colour-cartridge-fault", {14}, true},  {"cartridge-missing", {39}, true},    {"wrong-cartridge", {40}, true},
      {"busy", {}, true},              {"offline", {1, 30}, true},
  };
  uint32_t w1 = 0, w2 = 0;
  Convert(printer::RawStatus1(0), printer::RawStatus2(0, 0), &w1, &w2);
  EXPECT_EQ(Events(w1, w2), std::set<int>{}) << "a ready printer raises nothing";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fault f;
    ASSERT_TRUE(printer::ReadFaultName(c.name, &f));
    EXPECT_EQ(printer::FaultName(f), c.name);
    Convert(printer::RawStatus1(Bit(f)), printer::RawStatus2(Bit(f), 0), &w1, &w2);
    EXPECT_EQ(Events(w1, w2), c.events);
    EXPECT_EQ(printer::HoldsJob(Bit(f)), c.holds);
  }
  // The finished page rides in the second value: bits 8-15 its high byte,
  // bits 16-23 its low byte.
  EXPECT_EQ(printer::RawStatus2(0, 0x0203), 0x01030200u);
}

TEST(PrinterFaults, TheDeviceIdStatusNamesTheConditionAndEachPen) {
  EXPECT_EQ(printer::DeviceIdStatus(Bit(Fault::PaperOut)), "VSTATUS:$40001000,01000000,paper-out,ok,ok,A1;");
  EXPECT_EQ(printer::DeviceIdStatus(Bit(Fault::ColourCartridgeFault) | Bit(Fault::BlackInkLow)),
            "VSTATUS:$00001004,01000080,black-ink-low+colour-cartridge-fault,low,fault,A1;");
  EXPECT_EQ(printer::DeviceIdStatus(Bit(Fault::CartridgeMissing)), "VSTATUS:$00001200,01000000,cartridge-missing,missing,missing,A1;");
}

TEST(PrinterFaults, PlannedFaultsAndControlTextsAreReadOrRefusedWithTheReason) {
  printer::PlannedFault planned;
  EXPECT_EQ(printer::ReadPlannedFault("jam@3", &planned), "");
  EXPECT_EQ(planned.fault, Fault::PaperJam);
  EXPECT_EQ(planned.page, 3u);
  for (const char* bad : {"jam", "smoke@2", "jam@0", "jam@", "jam@2x", "jam@70000"})
    EXPECT_NE(printer::ReadPlannedFault(bad, &planned), "") << bad;

  printer::Faults faults = 1;
  EXPECT_EQ(printer::ReadFaultList("paper-out, cover-open\n", &faults), "");
  EXPECT_EQ(faults, Bit(Fault::PaperOut) | Bit(Fault::CoverOpen));
  EXPECT_EQ(printer::ReadFaultList("ready\n", &faults), "");
  EXPECT_EQ(faults, 0u);
  faults = 7;
  EXPECT_NE(printer::ReadFaultList("paper-out,smoke", &faults).find("smoke"), std::string::npos);
  EXPECT_EQ(faults, 7u) << "a bad text changes nothing";
}

}  // namespace
