/*
 * Brings a driver loaded as KGRAPH into a known state and turns what it spools back into checkable
 * groups. SetUp loads the driver, Enable builds a device on it that writes to the shared sink, and
 * Banding carries that device to its first band and empties the sink. Read then replays the
 * recorded blocks through a fresh KmStreamReader, whose groups Tokens and Join reduce to one short
 * string.
 */
#include "kernel/tests/km_player_fixture.h"

#include "kernel/km_entries.h"
#include "kernel/km_packets.h"

namespace kmtest {

DRIVERDEVMODE SmallDevMode(uint16_t print_mode) {
  DRIVERDEVMODE dm;
  KMDefaultDevMode(&dm, u"Brevant", false);
  dm.PrintableWidth = 640;
  dm.PrintableHeight = 480;
  dm.PrintModeCode = print_mode;
  dm.OutPrintableWidth = 600;
  dm.OutPrintableHeight = 900;
  dm.ScaledXResolution = dm.ScaledYResolution = 300;
  return dm;
}

std::vector<std::string> Tokens(const KmStreamReader& r) {
  std::vector<std::string> out;
  for (const Group& g : r.groups()) {
    switch (g.lead) {
      case KM_STARTDOC: out.push_back("doc"); break;
      case KM_STARTPAGE: out.push_back("page"); break;
      case KM_STARTBANDING: out.push_back("band"); break;
      case KM_NEXTBAND: out.push_back("next"); break;
      case KM_SUPPRESS: out.push_back("suppress"); break;
      case KM_BRUSH: out.push_back("brush"); break;
      case KM_ERROR: out.push_back("error"); break;
      // Only groups that reach this default turn into "abandon"; the cases above ignore the flag,
      // so an abandoned brush group still reads "brush".
      default: out.push_back(g.abandoned ? "abandon" : TypeName(g.lead));
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& tokens) {
  std::string s;
  for (const auto& t : tokens) s += (s.empty() ? "" : " ") + t;
  return s;
}

void PlayerTest::SetUp() {
  RootTest::SetUp();
  driver = kgre::PrinterDriver::Load(u"KGRAPH");
  ASSERT_TRUE(driver);
}

void PlayerTest::TearDown() {
  // Injected failures are disarmed first, then the device goes before the driver it was built on;
  // the leak count means something only once both are gone.
  kgre::FailAllocation(0);
  kgre::ArmFault(0);
  kgre::FailModuleLoads(false);
  device.reset();
  driver.reset();
  EXPECT_EQ(kgre::LiveAllocations(KM_POOL_TAG), 0);
  RootTest::TearDown();
}

kgre::PrinterDevice& PlayerTest::Enable(const DRIVERDEVMODE* dm, kgre::DeviceSetup setup) {
  device = std::make_unique<kgre::PrinterDevice>(*driver, &sink, std::move(setup));
  EXPECT_TRUE(device->Enable(dm));
  return *device;
}

kgre::PrinterDevice& PlayerTest::Banding(const DRIVERDEVMODE* dm) {
  DRIVERDEVMODE small = SmallDevMode();
  kgre::PrinterDevice& d = Enable(dm ? dm : &small);
  kgre::Point origin;
  EXPECT_TRUE(d.StartDoc(u"Test"));
  EXPECT_TRUE(d.StartPage());
  EXPECT_TRUE(d.StartBanding(&origin));
  // Read starts a new reader, so after this clear block and brush numbers count from 0 at the
  // first band.
  sink.blocks.clear();
  return d;
}

KmStreamReader PlayerTest::Read() const {
  KmStreamReader r;
  for (const auto& b : sink.blocks) r.Feed(b.data(), b.size());
  r.Finish();
  EXPECT_TRUE(r.ok()) << r.error();
  return r;
}

}  // namespace kmtest
