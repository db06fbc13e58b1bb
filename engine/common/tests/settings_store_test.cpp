/*
 * Checks the settings stores, which keep words, double words and text in sections of INI files.
 * DriverSettings writes to WATCHER.INI and DeviceSettings to DEVSTORE.INI. A store is opened
 * either on a section name or on a PerPrinter, whose settings key then becomes the section. The
 * constructor reports its outcome through a status, and a store that failed to open still accepts
 * calls and answers them with failures or zeros. Two free functions keep words in WATCHER.INI by
 * port and printer name.
 */
#include "engine/common/settings_store.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/per_printer.h"
#include "engine/common/tests/printer_fixture.h"
#include "engine/common/util_status.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"

namespace {

using prncommon_test::PrinterTest;

// Reads the INI file directly, past the store classes, so the tests see the text as stored.
std::optional<std::u16string> Ini(const char16_t* file, const char16_t* section, const char16_t* key) {
  return win::ProfileGet(win::ProfilePath(file), section, key);
}

class Settings : public PrinterTest {};

TEST_F(Settings, StoreThatCannotBeOpenedIsSafeToUseAndDestroy) {
  int32_t st = 0;
  {
    DriverSettings s(&st, u"no]section");
    EXPECT_EQ(st, kUtilFailed);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.RetrieveWord(u"K"), 0);
    // Preset so that the check below shows the failing read setting the value to 0.
    uint16_t w = 7;
    EXPECT_EQ(s.RetrieveWord(u"K", &w), kUtilFailed);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(s.RetrieveDWord(u"K"), 0u);
    uint16_t def = 5;
    // The default of 5 is not handed out when the store is closed; the answer is 0, as with a
    // plain read.
    EXPECT_EQ(s.RetrieveOrStoreWord(u"K", def), 0);
    EXPECT_EQ(s.StoreWord(u"K", 1), kUtilFailed);
    EXPECT_EQ(s.StoreDWord(u"K", 1), kUtilFailed);
    EXPECT_EQ(s.StoreStr(u"K", u"v"), kUtilFailed);
    char16_t buf[8] = u"junk";
    EXPECT_EQ(s.RetrieveStr(u"K", buf, 8), kUtilFailed);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(s.RetrieveOrStoreStr(u"K", buf, 8, u"d"), kUtilFailed);
    EXPECT_EQ(s.DeleteSection(u"Common"), kUtilFailed);
  }
  DeviceSettings d(&st, nullptr);
  EXPECT_EQ(st, kUtilFailed);
  EXPECT_FALSE(win::ReadFile(win::ProfilePath(u"WATCHER.INI")));  // nothing was written
}

TEST_F(Settings, WrappersReadAndWriteTheirStoreType) {
  int32_t st = -1;
  DriverSettings common(&st, u"Common");
  ASSERT_EQ(st, 0);
  ASSERT_TRUE(common.IsOpen());
  uint16_t def = 3;
  EXPECT_EQ(common.RetrieveOrStoreWord(u"UserModeText", def), 3);
  def = 9;
  EXPECT_EQ(common.RetrieveOrStoreWord(u"UserModeText", def), 3);  // found the first default
  // A word is stored as hex digits with the low byte first, so 3 becomes 0300.
  EXPECT_EQ(Ini(u"WATCHER.INI", u"Common", u"UserModeText"), u"0300");
  ASSERT_EQ(common.StoreDWord(u"D", 0x01020304), 0);
  EXPECT_EQ(common.RetrieveDWord(u"D"), 0x01020304u);
  char16_t buf[4];
  EXPECT_EQ(common.RetrieveStr(u"Missing", buf, 4), kUtilFailed);
  ASSERT_EQ(common.StoreStr(u"Text", u"abcdef"), 0);
  // Text that does not fit whole is a failure here, not a shortened success: abcdef needs seven
  // units and the buffer has four.
  EXPECT_EQ(common.RetrieveStr(u"Text", buf, 4), kUtilFailed);  // cut
  EXPECT_EQ(common.RetrieveOrStoreStr(u"New", buf, 4, u"ab"), 0);
  EXPECT_EQ(std::u16string(buf), u"ab");

  DeviceSettings power(&st, u"SCPPOWERCONTROL");
  ASSERT_EQ(st, 0);
  ASSERT_EQ(power.StoreWord(u"AutoPowerOff", 1), 0);
  EXPECT_EQ(Ini(u"DEVSTORE.INI", u"SCPPOWERCONTROL", u"AutoPowerOff"), u"0100");
  // The same section and key are absent from the other file, so the two store types do not mix.
  EXPECT_FALSE(Ini(u"WATCHER.INI", u"SCPPOWERCONTROL", u"AutoPowerOff"));
  EXPECT_EQ(power.DeleteSection(u"SCPPOWERCONTROL"), 0);
  EXPECT_FALSE(Ini(u"DEVSTORE.INI", u"SCPPOWERCONTROL", u"AutoPowerOff"));
}

TEST_F(Settings, PrinterSectionIsTheSettingsKeyWithCommas) {
  AddPrinter(u"\\\\srv\\Lab", u"\\\\srv\\Lab");
  AddPrinter(u"Office", u"LPT1:");
  int32_t st = -1;
  PerPrinter lab(&st, nullptr, u"\\\\srv\\Lab");
  ASSERT_EQ(st, 0);
  {
    DriverSettings s(&st, lab);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(s.StoreWord(u"BOD", 1), 0);
  }
  // Backslashes of the settings key become commas in the section name.
  EXPECT_EQ(Ini(u"WATCHER.INI", u",,srv,Brevant 60012345", u"BOD"), u"0100");

  PerPrinter office(&st, u"LPT1:", u"Office");
  ASSERT_EQ(st, 0);
  DeviceSettings dev(&st, office);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(dev.StoreStr(u"PortName", u"LPT1"), 0);
  EXPECT_EQ(Ini(u"DEVSTORE.INI", u"Brevant 60012345", u"PortName"), u"LPT1");
  EXPECT_EQ(dev.DeletePrinterSection(office), 0);
  EXPECT_FALSE(Ini(u"DEVSTORE.INI", u"Brevant 60012345", u"PortName"));

  // A printer whose key cannot be built has no section: the error is told.
  AddPrinter(u"Bare", u"LPT2:", /*model=*/false);
  PerPrinter bare(&st, nullptr, u"Bare");
  ASSERT_EQ(st, 0);
  DriverSettings none(&st, bare);
  // The constructor passes on the key builder's own status, where a bad section name gives
  // kUtilFailed.
  EXPECT_EQ(st, kUtilNoModelData);
  EXPECT_FALSE(none.IsOpen());
}

// A key of 255 characters names the section whole; a longer one is cut to
// its first 255, and the printer still has its section.
TEST_F(Settings, PrinterSectionTakesAKeyOfUpTo255Characters) {
  const std::u16string model = u"Brevant 600";
  for (size_t key_length : {255u, 256u}) {
    SCOPED_TRACE(key_length);
    // The last digit of the length, 5 or 6, goes into both the printer name and the key, so the
    // two rounds use different printers and sections and cannot find each other's entry.
    const char16_t digit = char16_t(u'0' + key_length % 10);
    const std::u16string name = u"Long" + std::u16string(1, digit);
    const std::u16string key = model + std::u16string(key_length - model.size(), digit);
    spl::PrinterRecord p{name, u"LPT1:", model, {}, {}};
    p.values.push_back({u"Printer Model Name", spl::REG_SZ, prncommon_test::Sz(model)});
    // The install time fills the key up to the wanted length: the model has 11 characters, so 244
    // or 245 digits follow.
    p.values.push_back({u"Install Time", spl::REG_SZ, prncommon_test::Sz(key.substr(model.size()))});
    ASSERT_EQ(spl::AddPrinter(p), 0u);

    int32_t st = -1;
    PerPrinter printer(&st, nullptr, name.c_str());
    ASSERT_EQ(st, 0);
    DriverSettings s(&st, printer);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(s.StoreWord(u"BOD", 1), 0);
    EXPECT_EQ(Ini(u"WATCHER.INI", key.substr(0, 255).c_str(), u"BOD"), u"0100");
    // Makes sure the key was not cut one character too early.
    EXPECT_FALSE(Ini(u"WATCHER.INI", key.substr(0, 254).c_str(), u"BOD"));
  }
}

TEST_F(Settings, WatcherIniHoldsWordsInThePrinterPortSection) {
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1:", u"Office", u"CableTest", 2), 0);
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1:", u"Office", u"ECPPort", 1), 0);
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1:", u"Office", u"BOD", 0x1234), 0);
  const std::string file = win::ReadFile(win::ProfilePath(u"WATCHER.INI")).value_or("");
  // The section is printer name, comma and port, and here the port keeps its colon.
  EXPECT_NE(file.find("[Office,LPT1:]"), std::string::npos) << file;
  EXPECT_NE(file.find("CableTest=0200"), std::string::npos) << file;
  EXPECT_NE(file.find("ECPPort=0100"), std::string::npos) << file;
  // 0x1234 shows the byte order, which the smaller values alone could leave open to doubt: low
  // byte 34 first, then 12.
  EXPECT_NE(file.find("BOD=3412"), std::string::npos) << file;

  uint16_t v = 99;
  EXPECT_EQ(ReadWatcherIniWord(u"LPT1:", u"Office", u"CableTest", &v), 0);
  EXPECT_EQ(v, 2);
  // A missing entry is a success with the value 0, so callers cannot tell it from a stored 0.
  EXPECT_EQ(ReadWatcherIniWord(u"LPT1:", u"Office", u"Missing", &v), 0);
  EXPECT_EQ(v, 0);
  v = 99;
  // A closing bracket would end the section header early, so such a name is refused. Unlike a
  // missing entry this is an error, though the value is set to 0 as well.
  EXPECT_EQ(ReadWatcherIniWord(u"LPT1:", u"Bad]Name", u"CableTest", &v), kWatcherIniFailed);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(WriteWatcherIniWord(u"LPT1:", u"Bad]Name", u"CableTest", 2), kWatcherIniFailed);
  // A value that is not a word is not taken for one.
  ASSERT_TRUE(win::Ok(win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), u"Office,LPT1:", u"CableTest", u"2")));
  v = 99;
  // The entry holds the single digit 2, while a stored word has four, such as 0200.
  EXPECT_EQ(ReadWatcherIniWord(u"LPT1:", u"Office", u"CableTest", &v), kWatcherIniFailed);
  EXPECT_EQ(v, 0);
}

}  // namespace
