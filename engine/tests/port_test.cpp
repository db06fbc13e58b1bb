/*
 * Checks how the engine sorts ports, finds the port of a printer, decides whether two-way traffic
 * is on, and builds the ID of a job. The port tests fill the spooler's tables first and then ask
 * by name, so an answer comes from the flags of a table entry or, where none matches, from the
 * spelling of the name. The bidi tests work on settings in the store, where a lookup writes a
 * missing setting back with its default. The job ID tests share no state but depend on the clock.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "comsvc/cis_store.h"
#include "engine/bidi.h"
#include "engine/common/settings_store.h"
#include "engine/job_id.h"
#include "engine/port_type.h"
#include "engine/tests/engine_fixture.h"
#include "platform/spooler/port_table.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/text.h"

namespace {

using enginetest::EngineTest;
using enginetest::ServedCaps;

// Two plain local ports and two whose flags overrule their LPT names. LPT4 is entered without a
// colon on purpose, so that the lookup of "LPT4:" misses it.
class Ports : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const uint32_t local = spl::PORT_TYPE_WRITE | spl::PORT_TYPE_READ;
    ASSERT_EQ(spl::AddPort({u"LPT1:", u"Local Port", u"", local}), 0u);
    ASSERT_EQ(spl::AddPort({u"COM2:", u"Local Port", u"", local}), 0u);
    ASSERT_EQ(spl::AddPort({u"LPT3:", u"Net", u"", spl::PORT_TYPE_WRITE | spl::PORT_TYPE_NET_ATTACHED}), 0u);
    ASSERT_EQ(spl::AddPort({u"LPT4", u"Net", u"", spl::PORT_TYPE_WRITE | spl::PORT_TYPE_REDIRECTED}), 0u);
  }
};

// The answers are 1 for LPT, 2 for COM, 4 for a file and 5 for the rest, including an empty or
// null name. Case does not matter, and a name without a colon also finds the entry that has one:
// "lpt3" meets "LPT3:" and gives 5. "LPT4:" finds no entry, so its spelling alone makes it 1. COM7
// is in no table and is sorted the same way.
TEST_F(Ports, PortTypesByTheSpoolerAndByName) {
  struct {
    const char16_t* port;
    int32_t type;
  } cases[] = {
      {u"LPT1:", 1},     {u"lpt1", 1},           {u"COM2:", 2},          {u"com7", 2},
      {u"FILE:", 4},     {u"FILE", 4},           {u"c:\\out.prn", 4},    {u"\\\\srv\\share", 5},
      {u"USB001", 5},    {u"LPTUSB1", 1},        {u"", 5},               {nullptr, 5},
      {u"/tmp/out.prn", 4},  // a native path is a file, not a network port
      {u"LPT3:", 5},     {u"lpt3", 5},           // marked network-attached
      {u"LPT4", 5},      {u"LPT4:", 1},          // a name with a colon is compared as it is
  };
  for (const auto& t : cases) EXPECT_EQ(GetPortType(t.port), t.type) << (t.port ? win::ToUtf8(t.port) : "null");
}

// A printer name of the form \\server\name makes the path a network one even on LPT1:, while an
// unknown printer leaves the decision to the port.
TEST_F(Ports, PrinterConnectionsAndPathAttributes) {
  ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {}, {}}), 0u);
  ASSERT_EQ(spl::AddPrinter({u"\\\\srv\\Lab", u"LPT1:", u"Brevant", {}, {}}), 0u);
  EXPECT_EQ(GetPrinterPortType(u"Office", u"LPT1:"), 1);
  EXPECT_EQ(GetPrinterPortType(u"\\\\SRV\\lab", u"LPT1:"), 5);
  EXPECT_EQ(GetPrinterPortType(u"Nobody", u"FILE:"), 4);

  struct {
    const char16_t* printer;
    const char16_t* port;
    uint32_t network, file;
    int32_t direct;
  } cases[] = {
      {u"Office", u"LPT1:", 0, 0, 1}, {u"Office", u"COM2:", 0, 0, 1}, {u"Office", u"FILE:", 0, 1, 0},
      {u"Office", u"D:\\x", 0, 1, 0}, {u"\\\\srv\\Lab", u"LPT1:", 1, 0, 0}, {u"Office", u"LPT3:", 1, 0, 0},
  };
  for (const auto& t : cases) {
    // Starting at 9, a value no row expects, shows that the call writes all three results, zeros
    // included.
    uint32_t reserved = 9, network = 9, file = 9;
    EXPECT_EQ(GetPrinterPathAttributes(t.printer, t.port, &reserved, &network, &file), 0);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(network, t.network) << win::ToUtf8(t.port);
    EXPECT_EQ(file, t.file) << win::ToUtf8(t.port);
    // A path is direct when it is neither network nor file, so in each row exactly one of the
    // three answers is 1.
    EXPECT_EQ(IsDirectPort(t.printer, t.port), t.direct) << win::ToUtf8(t.port);
  }
  // Each result is optional; a caller may pass null for what it does not need.
  EXPECT_EQ(GetPrinterPathAttributes(u"Office", u"LPT1:", nullptr, nullptr, nullptr), 0);

  // The match is on the start of the name and ignores case; no digit has to follow.
  EXPECT_TRUE(IsQrtUSBPort(u"LPTUSB1"));
  EXPECT_TRUE(IsQrtUSBPort(u"lptusb"));
  EXPECT_FALSE(IsQrtUSBPort(u"LPT1"));
  EXPECT_FALSE(IsQrtUSBPort(nullptr));
}

// The port is the part after the comma in the profile entry, with its colon taken off. An entry
// without a comma gives -700, the same as no entry at all, while a null argument or a buffer that
// is too small gives -4.
TEST_F(Ports, PortOfAPrinterFromTheProfile) {
  ASSERT_EQ(CISWriteProfileString(u"devices", u"Office", u"winspool,LPT1:"), 0);
  ASSERT_EQ(CISWriteProfileString(u"devices", u"Plain", u"winspool"), 0);
  char16_t port[16];
  EXPECT_EQ(GetPortOfPrinter(u"Office", port, 16), 0);
  EXPECT_EQ(std::u16string(port), u"LPT1");
  EXPECT_EQ(GetPortOfPrinter(u"Office", port, 4), -4);  // "LPT1" and its terminator need 5
  EXPECT_EQ(GetPortOfPrinter(u"Plain", port, 16), -700);
  EXPECT_EQ(GetPortOfPrinter(u"Nobody", port, 16), -700);
  EXPECT_EQ(GetPortOfPrinter(nullptr, port, 16), -4);
  EXPECT_EQ(GetPortOfPrinter(u"Office", nullptr, 16), -4);
}

using Bidi = EngineTest;

// Two-way traffic needs three things at once: bit 0x8 in the capabilities, a stored setting of 1
// and a cable test result of 2. A stored 2 counts as off, and 0x7 shows that the lower bits do not
// help. The default follows the capability bit alone.
TEST_F(Bidi, DefaultBitSettingAndCableTestDecide) {
  struct {
    uint32_t caps_bits;
    int bidi;    // -1: not stored
    uint16_t cable;
    int32_t enabled;
  } cases[] = {
      {0x8, -1, 2, 1},  {0x8, 1, 2, 1},  {0x8, 0, 2, 0}, {0x8, 2, 2, 0},  {0x8, 1, 1, 0},
      {0x8, 1, 0, 0},   {0x0, 1, 2, 0},  {0x7, 1, 2, 0}, {0xF, -1, 2, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.caps_bits << " " << t.bidi << " " << t.cable);
    CISErr err = 0;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    // Each row starts without the key, as the row before may have stored it, either here or
    // through the default.
    common.DeleteKey(u"Bidi");
    if (t.bidi >= 0) common.StoreWord(u"Bidi", static_cast<uint16_t>(t.bidi));
    ASSERT_EQ(WriteWatcherIniWord(u"LPT1", u"Brevant 600", u"CableTest", t.cable), 0);
    caps.ui.value3 = t.caps_bits;
    EXPECT_EQ(GetDefaultBidiValue(u"Brevant 600", u"LPT1"), (t.caps_bits & 8) ? 1 : 0);
    EXPECT_EQ(BidiEnabled(u"Brevant 600", u"LPT1"), t.enabled);
    if (t.bidi < 0 && (t.caps_bits & 8)) {
      EXPECT_EQ(common.RetrieveWord(u"Bidi"), 1);  // stored with its default
    }
  }
  // The last row left the setting at 1 and the cable test at 2, so the zeros below come from the
  // absent capabilities alone.
  ServedCaps() = nullptr;
  EXPECT_EQ(GetDefaultBidiValue(u"Brevant 600", u"LPT1"), 0);
  EXPECT_EQ(BidiEnabled(u"Brevant 600", u"LPT1"), 0);
}

// The pen query hands its answer back through the pointer and returns a status, so 0 from the call
// does not mean off. As with Bidi, a stored 2 reads as off.
TEST_F(Bidi, NetworkStatusAndPenQueriesDefaultOn) {
  EXPECT_EQ(NetBidiEnabled(nullptr, nullptr), 1);
  int32_t pens = 0;
  EXPECT_EQ(PenQueriesEnabled(&pens), 0);
  EXPECT_EQ(pens, 1);
  CISErr err = 0;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  EXPECT_EQ(common.RetrieveWord(u"NetBidi"), 1);  // the defaults were stored
  EXPECT_EQ(common.RetrieveWord(u"PenQuery"), 1);
  common.StoreWord(u"NetBidi", 0);
  common.StoreWord(u"PenQuery", 2);
  EXPECT_EQ(NetBidiEnabled(u"a", u"b"), 0);
  EXPECT_EQ(PenQueriesEnabled(&pens), 0);
  EXPECT_EQ(pens, 0);
}

using JobId = testing::Test;

// 0xBB3D is the usual check value of this CRC for the digits 1 to 9. With no bytes the start value
// comes back unchanged.
TEST_F(JobId, CrcIsSixteenBitArc) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(JobIdCrc16(0, check, sizeof check), 0xBB3D);
  EXPECT_EQ(JobIdCrc16(0, check, 0), 0);
}

// The time, the CRC of the data's bytes and at most 20 bytes of the name.
TEST_F(JobId, TimeChecksumAndCutName) {
  const std::u16string computer = u"PC-OFFICE";  // CRC 0x8a17 of its UTF-16 bytes
  struct {
    std::u16string name;
    std::string tail;
  } cases[] = {
      {u"", ""},
      {u"Report", "Report"},
      {u"A thirty character document n", "A thirty character d"},
      {std::u16string(60, u'x'), std::string(20, 'x')},
      {u"Caf\u00e9 \u4e2d", "Caf\xe9 ?"},
  };
  for (const auto& t : cases) {
    // Eight hex digits of time, four of CRC and 20 bytes of name make 32, plus the terminator.
    char id[33];
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const int32_t n = GenerateJobID(id, computer.c_str(), static_cast<uint32_t>(computer.size()), t.name.c_str(),
                                    nullptr);
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(n, static_cast<int32_t>(std::strlen(id)));
    bool matched = false;
    // The clock may tick during the call, so any second from before to after is accepted.
    for (uint32_t now = before; now <= after; ++now) {
      char want[64];
      std::snprintf(want, sizeof want, "%x8a17%s", now, t.tail.c_str());
      matched |= std::string(id) == want;
    }
    EXPECT_TRUE(matched) << id;
    EXPECT_LE(n, 32);
  }
  // With no data the CRC prints as one digit, leaving room past 20 bytes: the cut must still be 20.
  for (const auto& [name, tail] : {std::pair{std::u16string(20, u'y'), std::string(20, 'y')},
                                   std::pair{std::u16string(21, u'y'), std::string(20, 'y')}}) {
    char id[33];
    const int32_t n = GenerateJobID(id, u"", 0, name.c_str(), nullptr);
    // Keeps the subtraction below from going under zero. The 21 bytes compared are the CRC digit
    // and the name; had the 21st 'y' been kept, the "0" would have moved out of that window and
    // the test would fail.
    ASSERT_GE(n, 21);
    EXPECT_EQ(std::string(id).substr(std::string(id).size() - 21), "0" + tail) << id;
  }
  EXPECT_EQ(GenerateJobID(nullptr, u"a", 1, u"b", nullptr), 0);
}

}  // namespace
