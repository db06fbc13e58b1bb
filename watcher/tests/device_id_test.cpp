// The device ID: its lines, where it comes from on each port type, and the
// simulated printer's ID read from LPT1 through the port stack.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comsvc/cis_store.h"
#include "monitor/monitor.h"
#include "platform/parport/device.h"
#include "platform/printer/port_printer.h"
#include "watcher/lib/device_id_text.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/respack_text.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

// Stands in for the program's message table, so the expected texts below don't depend on resource
// wording. An id that is not listed here yields "?", which shows up in the compared string.
std::u16string Label(uint32_t id) {
  switch (id) {
    case 3761: return u"M=";
    case 3762: return u"D=";
    case 3763: return u"R=";
    case 3765: return u"none";
    case 3766: return u"S=";
  }
  return u"?";
}

TEST(DeviceIdText, ShowsMakerDescriptionFirmwareAndServiceNumber) {
  struct Row {
    const char* id;
    bool stored;
    const char16_t* shown;
  };
  // Row 1 takes B12345 out of the comma-separated VSTATUS items and shows only its digits; MDL
  // gives no line. With `stored` true the same number gets an E in front. Row 3 passes over
  // B12a45, which is not all digits, and takes B54321. Four digits are too few, so row 4 ends as
  // "none", the text for an ID that yields no line at all.
  const Row rows[] = {
      {"MFG:Brevant;MDL:X;DESCRIPTION:CV X Printer;REV:1.2;VSTATUS:$0,B12345,x;", false,
       u"M=Brevant\nD=CV X Printer\nR=1.2\nS=12345\n"},
      {"MFG:Brevant;VSTATUS:$0,B12345;", true, u"M=Brevant\nS=E12345\n"},
      {"VSTATUS:,B12a45,B54321", false, u"S=54321\n"},
      {"VSTATUS:,B1234;", false, u"none"},
      {"REV:7", false, u"R=7\n"},
      {"CMD:SCP;", false, u"none"},
      {"", false, u"none"},
  };
  for (const Row& r : rows) EXPECT_EQ(DescribeDeviceId(r.id, r.stored, Label), r.shown) << r.id;
  // A value is cut at 127 characters.
  const std::u16string longest = DescribeDeviceId("MFG:" + std::string(200, 'A'), false, Label);
  EXPECT_EQ(longest, u"M=" + std::u16string(127, u'A') + u"\n");
}

class DeviceId : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    Monitor::MonInit(nullptr);
  }
  // The context is a fixture member and outlives this call, so it is destroyed by hand while the
  // monitor is still initialised. The order mirrors SetUp.
  void TearDown() override {
    context.Destroy();
    Monitor::MonDeInit();
    WatcherTest::TearDown();
  }
  // The text the device-ID command shows for the printer on the port.
  std::u16string Shown(const char16_t* printer, const char16_t* port) {
    context.Attach(printer, port);
    context.OpenEngineLink();
    MaintenanceModel model;
    MaintenanceSequences s(context, model, nullptr, nullptr);
    std::u16string shown, caption;
    // The hook receives what would go into the message box. The text is copied into `shown`,
    // because it is compared after Run has returned; a null text counts as empty.
    s.hooks().dialog = [&](SequenceKind kind, const SequenceRun& run) {
      EXPECT_EQ(kind, SequenceKind::Message);
      shown = run.text ? run.text : u"";
      caption = run.caption ? run.caption : u"";
      return 1u;
    };
    EXPECT_TRUE(s.Run(kCmdDeviceId));
    EXPECT_EQ(caption, RespackText(1316));
    return shown;
  }
  CrossInstanceStore Section() {
    CISErr err = kCISOk;
    return CrossInstanceStore(&err, u"Office,LPT1:", kCISPrivate, u"WATCHER.INI");
  }
  PrinterContext context;
};

TEST_F(DeviceId, WithoutAnAnswerTheStoredIdOrTheServiceNumberIsShown) {
  // Nothing serves LPT1 here, and nothing is stored.
  EXPECT_EQ(Shown(u"Office", u"LPT1:"), RespackText(3767));
  // With no stored ID, the number under BOD is shown as the service number, with the E of a stored
  // value.
  Section().StoreDWord(u"BOD", 77);
  EXPECT_EQ(Shown(u"Office", u"LPT1:"), RespackText(3766) + u"E77\n");
  // BOD still holds 77 here, so this also shows that a stored ID goes before it. The digits are
  // kept as text: 00042 keeps its zeros.
  Section().StoreStr(u"DeviceID", u"MFG:Brevant;VSTATUS:,B00042;");
  EXPECT_EQ(Shown(u"Office", u"LPT1:"), RespackText(3761) + u"Brevant\n" + RespackText(3766) + u"E00042\n");
  // A device on the port that answers with no byte: the stored ID still.
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  EXPECT_EQ(Shown(u"Office", u"LPT1:"), RespackText(3761) + u"Brevant\n" + RespackText(3766) + u"E00042\n");
}

TEST_F(DeviceId, APortOfAnotherTypeHasNone) {
  AddPrinter(u"Serial", u"COM1:", u"Brevant 600");
  // A serial port gets a message of its own, 3769, not the 3767 shown for a parallel port that
  // gives no answer.
  EXPECT_EQ(Shown(u"Serial", u"COM1:"), RespackText(3769));
}

TEST_F(DeviceId, TheSimulatedPrintersIdIsReadFromLpt1AndKept) {
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  printer::PortPrinter::Options options;
  options.device_id = "MFG:Brevant;CMD:SCP,MLC;MDL:Brevant 600;DESCRIPTION:CV Brevant 600;VSTATUS:$1,B31415;";
  printer::PortPrinter printer(device, options);
  // The ID was read from the printer just now, so its service number has no E.
  EXPECT_EQ(Shown(u"Office", u"LPT1:"), RespackText(3761) + u"Brevant\n" + RespackText(3762) + u"CV Brevant 600\n" +
                                            RespackText(3766) + u"31415\n");
  char16_t stored[256] = {};
  ASSERT_EQ(Section().RetrieveStr(u"DeviceID", stored, 256), kCISOk);
  EXPECT_EQ(std::u16string(stored), u"MFG:Brevant;CMD:SCP,MLC;MDL:Brevant 600;DESCRIPTION:CV Brevant 600;VSTATUS:$1,B31415;");
  // The longest answer taken: 255 bytes with the two of its length.
  const std::string longest = "MFG:Longest;" + std::string(241, 'X');
  // "MFG:Longest;" has 12 characters, and 12 + 241 = 253, plus 2 for the length makes 255. The run
  // of X belongs to no known field, so only the maker is shown, while the stored copy keeps the
  // whole answer.
  device.SetDeviceId(longest);
  EXPECT_EQ(Shown(u"Office", u"LPT1:"), RespackText(3761) + u"Longest\n");
  ASSERT_EQ(Section().RetrieveStr(u"DeviceID", stored, 256), kCISOk);
  EXPECT_EQ(std::u16string(stored).size(), longest.size());
}

}  // namespace
