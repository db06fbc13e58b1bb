#include "engine/common/per_printer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "engine/common/devmode.h"
#include "engine/common/model_name.h"
#include "engine/common/narrow_string.h"
#include "engine/common/printer_info.h"
#include "engine/common/tests/printer_fixture.h"
#include "engine/common/util_status.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/locale.h"
#include "platform/win/text.h"

namespace {

using prncommon_test::PrinterTest;

std::u16string Info(PerPrinter& p, int32_t kind, int32_t* st) {
  char16_t buf[300];
  *st = p.GetInfo(kind, buf, 299);
  return buf;
}

class Printer : public PrinterTest {};

TEST_F(Printer, PortLosesItsTrailingColonAndIsSetOnce) {
  AddPrinter(u"Office", u"LPT1:");
  int32_t st = -1;
  PerPrinter given(&st, u"LPT1:", u"Office");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(Info(given, PerPrinter::kPort, &st), u"LPT1");
  EXPECT_EQ(st, 0);
  // The constructor has already set port and name, and neither can be replaced through SetInfo
  // afterwards.
  EXPECT_EQ(given.SetInfo(PerPrinter::kPort, u"LPT2"), kUtilFailed);
  EXPECT_EQ(given.SetInfo(PerPrinter::kPrinterName, u"Other"), kUtilFailed);
  // The settings key is built from other data, so it can be read with GetInfo but is not a kind
  // that SetInfo takes.
  EXPECT_EQ(given.SetInfo(PerPrinter::kSettingsKey, u"x"), kUtilBadKind);
  // Null text is reported as bad input even though the port is already set, so this check comes
  // before the set-once rule.
  EXPECT_EQ(given.SetInfo(PerPrinter::kPort, nullptr), kUtilBadInput);

  PerPrinter looked_up(&st, nullptr, u"office");  // the spooler fills the port
  ASSERT_EQ(st, 0);
  EXPECT_EQ(Info(looked_up, PerPrinter::kPort, &st), u"LPT1");
  // The spooler finds the printer without regard to case, but the object keeps the name as the
  // caller wrote it.
  EXPECT_EQ(Info(looked_up, PerPrinter::kPrinterName, &st), u"office");
  char16_t buf[8];
  EXPECT_EQ(GetPrinterPortName(u"Office", nullptr, buf, 8), 0);
  EXPECT_EQ(std::u16string(buf), u"LPT1");
  // This size includes the terminator, unlike the one GetInfo takes: a size of 3 leaves two
  // characters, so LPT1 is cut to LP.
  EXPECT_EQ(GetPrinterPortName(u"Office", nullptr, buf, 3), kUtilTooLong);
  EXPECT_EQ(std::u16string(buf), u"LP");
}

TEST_F(Printer, ModelNameFallsBackToSettingsThenToThePrinterName) {
  AddPrinter(u"Bare", u"LPT1:", /*model=*/false);
  int32_t st = -1;
  PerPrinter bare(&st, nullptr, u"Bare");
  ASSERT_EQ(st, 0);
  // The printer name stands in for the model, and the status is what tells the two apart.
  EXPECT_EQ(Info(bare, PerPrinter::kModelName, &st), u"Bare");
  EXPECT_EQ(st, kUtilNoModelData);

  // The name stands in cut to one below the room; a model name must fit whole.
  AddPrinter(u"Office", u"LPT2:");
  const struct { const char16_t* printer; uint32_t size; int32_t result; const char16_t* text; } rows[] = {
      {u"Bare", 4, kUtilNoModelData, u"Bar"}, {u"Bare", 5, kUtilNoModelData, u"Bare"},
      {u"Office", 11, kUtilNoModelData, u"Office"}, {u"Office", 12, 0, u"Brevant 600"}};
  // Brevant 600 has 11 characters and needs a size of 12 with its terminator. At 11 it is not cut;
  // the printer name Office takes its place. Bare in a size of 4 becomes Bar.
  for (const auto& r : rows) {
    char16_t wide[16] = {};
    EXPECT_EQ(GetPrinterModelName(r.printer, nullptr, wide, r.size), r.result) << r.size;
    EXPECT_EQ(std::u16string(wide), r.text) << r.size;
  }

  ASSERT_TRUE(
      win::Ok(win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), u"Bare", u"Printer Model Name", u"Brevant 700")));
  // The same object answered Bare before the entry was written, so the model name is looked up on
  // each request and not kept from construction.
  EXPECT_EQ(Info(bare, PerPrinter::kModelName, &st), u"Brevant 700");
  EXPECT_EQ(st, 0);

  char16_t buf[4];
  // For an unknown printer the status is kUtilNoPrinter, not kUtilNoModelData, but the cut name is
  // still written.
  EXPECT_EQ(GetPrinterModelName(u"Nobody", nullptr, buf, 4), kUtilNoPrinter);
  EXPECT_EQ(std::u16string(buf), u"Nob");  // still a usable name
}

TEST_F(Printer, SettingsKeyIsServerModelAndInstallTime) {
  AddPrinter(u"Office", u"LPT1:");
  AddPrinter(u"\\\\srv\\Lab", u"\\\\srv\\Lab");
  AddPrinter(u"New", u"LPT2:", true, /*install_time=*/false);
  struct Case {
    const char16_t* printer;
    const char16_t* key;
  } cases[] = {
      {u"Office", u"Brevant 60012345"}, {u"\\\\srv\\Lab", u"\\\\srv\\Brevant 60012345"}, {u"New", u"Brevant 600"}};
  // For the printer on srv the key is the server part of its name, then the model Brevant 600,
  // then the install time 12345. A printer without an install time gets the model alone, and
  // GetInfo still reports success for it.
  for (const Case& c : cases) {
    int32_t st = -1;
    PerPrinter p(&st, nullptr, c.printer);
    ASSERT_EQ(st, 0) << win::ToUtf8(c.printer);
    EXPECT_EQ(Info(p, PerPrinter::kSettingsKey, &st), c.key);
    EXPECT_EQ(st, 0) << win::ToUtf8(c.printer);
  }
  char16_t buf[32];
  // Called directly, the key builder answers an error for the same printer that GetInfo accepted
  // above. The part that could be built is left in the buffer.
  EXPECT_EQ(BuildPrinterStoreKey(u"New", nullptr, buf, 32), kUtilTooLong);  // no install time
  EXPECT_EQ(std::u16string(buf), u"Brevant 600");
  // A size of 14 holds 13 characters and the terminator: the 11 of the model and the first two
  // digits of the install time.
  EXPECT_EQ(BuildPrinterStoreKey(u"Office", nullptr, buf, 14), kUtilTooLong);
  EXPECT_EQ(std::u16string(buf), u"Brevant 60012");
  EXPECT_EQ(BuildPrinterStoreKey(u"Office", nullptr, buf, 13), kUtilTooLong);  // room for one digit
  EXPECT_EQ(std::u16string(buf), u"Brevant 6001");
  // The server part takes six characters and the terminator the seventh place, so nothing of the
  // model fits.
  EXPECT_EQ(BuildPrinterStoreKey(u"\\\\srv\\Lab", nullptr, buf, 7), kUtilTooLong);
  EXPECT_EQ(std::u16string(buf), u"\\\\srv\\");
  EXPECT_EQ(BuildPrinterStoreKey(nullptr, nullptr, buf, 32), kUtilFailed);
}

TEST_F(Printer, OpensServerPrintersWithServerReadThenAllAccess) {
  AddPrinter(u"Office", u"LPT1:");
  AddPrinter(u"\\\\srv\\Lab", u"\\\\srv\\Lab");
  // The fault is tied to SERVER_READ, so an open that asks for other access still goes through.
  // The server printer must therefore succeed on its second try, and the local one must not ask
  // for this access at all.
  ASSERT_EQ(spl::InjectFault("OpenPrinterW", spl::ERROR_ACCESS_DENIED, -1, spl::SERVER_READ), 0u);
  int32_t st = -1;
  PerPrinter lab(&st, nullptr, u"\\\\srv\\Lab");
  EXPECT_EQ(st, 0);  // through PRINTER_ALL_ACCESS
  PerPrinter office(&st, nullptr, u"Office");
  EXPECT_EQ(st, 0);  // local printers never ask for server access

  // The first fault has to go, so that the refusal below comes from PRINTER_READ alone.
  spl::ClearFaults();
  ASSERT_EQ(spl::InjectFault("OpenPrinterW", spl::ERROR_ACCESS_DENIED, -1, spl::PRINTER_READ), 0u);
  PerPrinter refused(&st, nullptr, u"Office");
  EXPECT_EQ(st, kUtilFailed);
  EXPECT_FALSE(refused.IsValid());
  char16_t buf[8];
  // An object whose printer could not be opened stays usable as an object, but its requests are
  // refused as bad input.
  EXPECT_EQ(refused.GetInfo(PerPrinter::kPrinterName, buf, 7), kUtilBadInput);
}

TEST_F(Printer, NameAndPortLengthLimits) {
  // The longest accepted name has 259 characters, and the longest accepted port 127.
  const std::u16string name259(259, u'n'), name260(260, u'n');
  AddPrinter(name259, u"LPT1:");
  int32_t st = -1;
  PerPrinter ok(&st, nullptr, name259.c_str());
  ASSERT_EQ(st, 0);
  EXPECT_EQ(Info(ok, PerPrinter::kPrinterName, &st), name259);
  PerPrinter too_long(&st, nullptr, name260.c_str());
  EXPECT_EQ(st, kUtilFailed);
  PerPrinter long_port(&st, std::u16string(128, u'p').c_str(), name259.c_str());
  EXPECT_EQ(st, kUtilFailed);
  // The spooler has this printer on LPT1:, yet the constructor succeeds, so a port given by the
  // caller is not compared with the spooler's.
  PerPrinter port127(&st, std::u16string(127, u'p').c_str(), name259.c_str());
  EXPECT_EQ(st, 0);
  PerPrinter null_name(&st, u"LPT1:", nullptr);
  EXPECT_EQ(st, kUtilBadInput);
  // The constructor reports an unknown printer as kUtilFailed, while the free functions answer
  // kUtilNoPrinter.
  PerPrinter unknown(&st, u"LPT1:", u"Nobody");
  EXPECT_EQ(st, kUtilFailed);
}

TEST_F(Printer, ShortBufferGetsTheCutTextAndUnknownKindsAreRefused) {
  AddPrinter(u"Office", u"LPT1:");
  int32_t st = -1;
  PerPrinter p(&st, u"LPT1:", u"Office");
  ASSERT_EQ(st, 0);
  // One unit more than the size of 3 passed below, because GetInfo puts the terminator behind the
  // counted characters.
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(p.GetInfo(PerPrinter::kPrinterName, buf, 3), kUtilTooLong);
  EXPECT_EQ(std::u16string(buf), u"Off");
  EXPECT_EQ(p.GetInfo(PerPrinter::kSettingsKey, buf, 3), kUtilTooLong);
  EXPECT_EQ(std::u16string(buf), u"Bre");
  EXPECT_EQ(p.GetInfo(3, buf, 3), kUtilBadKind);
  EXPECT_EQ(p.GetInfo(PerPrinter::kPort, nullptr, 3), kUtilBadInput);

  // A six-character name around a buffer of exactly six characters.
  const struct { uint32_t size; int32_t result; const char16_t* text; } rows[] = {
      {5, kUtilTooLong, u"Offic"}, {6, 0, u"Office"}, {7, 0, u"Office"}};
  for (const auto& r : rows) {
    // The filling of x shows that the terminator is really written. With a size of 6 the name
    // takes six places and the terminator the seventh, so a buffer must be one unit larger than
    // the size it is passed with.
    char16_t wide[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(p.GetInfo(PerPrinter::kPrinterName, wide, r.size), r.result) << r.size;
    EXPECT_EQ(std::u16string(wide), r.text) << r.size;
  }
}

// Tests that compare whole device mode records. The country is set beforehand so that expected and
// returned defaults are made under the same one.
class Query : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetUserCountry(u"49")));
  }
  static std::vector<uint8_t> Bytes(const DRIVERDEVMODE& dm) {
    const auto* p = reinterpret_cast<const uint8_t*>(&dm);
    return std::vector<uint8_t>(p, p + sizeof dm);
  }
};

TEST_F(Query, DevModeIsTheStoredOneWhenValidElseTheDefaultsForThePrinter) {
  DRIVERDEVMODE good{};
  FillDefaultDevMode(&good, u"Stored", 0);
  good.dmPublic.dmCopies = 7;
  DRIVERDEVMODE broken = good;
  // Only the tail signature is damaged. The rest of the record is still the good one, so the test
  // shows that one bad mark discards the whole stored record.
  broken.PrivSignatureTail = 0;
  AddPrinter(u"Good", u"LPT1:", true, true, Bytes(good));
  AddPrinter(u"Broken", u"LPT1:", true, true, Bytes(broken));
  AddPrinter(u"None", u"LPT1:");

  DRIVERDEVMODE out;
  // Filled with 0xAA so that a byte the query does not write shows up in the comparison.
  std::memset(&out, 0xAA, sizeof out);
  ASSERT_EQ(QueryPrinterInfo(kQueryDevMode, u"Good", nullptr, &out), 0);
  EXPECT_EQ(Bytes(out), Bytes(good));

  DRIVERDEVMODE defaults{};
  FillDefaultDevMode(&defaults, u"Broken", 0);
  for (const char16_t* name : {u"Broken", u"None"}) {
    std::memset(&out, 0xAA, sizeof out);
    ASSERT_EQ(QueryPrinterInfo(kQueryDevMode, name, nullptr, &out), 0);
    // The defaults carry the printer's name as device name, so they are made anew for each
    // printer.
    FillDefaultDevMode(&defaults, name, 0);
    EXPECT_EQ(Bytes(out), Bytes(defaults)) << win::ToUtf8(name);
    EXPECT_EQ(std::u16string(out.dmPublic.dmDeviceName), name);
  }
}

TEST_F(Query, GetDataReadsTheStoredDevModeOrTheDefaults) {
  DRIVERDEVMODE good{};
  FillDefaultDevMode(&good, u"Stored", 0);
  good.dmPublic.dmCopies = 9;
  DRIVERDEVMODE broken = good;
  // Here the head signature is damaged, where the test above damages the tail; either one alone
  // leads to the defaults.
  broken.PrivSignatureHead = 1;
  AddPrinter(u"Good", u"LPT1:", true, true, Bytes(good));
  AddPrinter(u"Broken", u"LPT2:", true, true, Bytes(broken));

  int32_t st = 1;
  PerPrinter p(&st, u"", u"Good");
  ASSERT_EQ(st, 0);
  // Ten bytes longer than the record: the size handed back must be the record's, not the buffer's,
  // and the bytes behind it must stay untouched.
  std::vector<uint8_t> buf(kDevModeSize + 10, 0xAA);
  uint16_t size = 0;
  ASSERT_EQ(p.GetData(PerPrinter::kDevMode, buf.data(), uint32_t(buf.size()), &size), 0);
  EXPECT_EQ(size, kDevModeSize);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + kDevModeSize), Bytes(good));
  EXPECT_EQ(buf[kDevModeSize], 0xAA);  // nothing past the record

  PerPrinter b(&st, u"", u"Broken");
  ASSERT_EQ(st, 0);
  DRIVERDEVMODE defaults{};
  FillDefaultDevMode(&defaults, u"Broken", 0);
  ASSERT_EQ(b.GetData(PerPrinter::kDevMode, buf.data(), kDevModeSize, &size), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + kDevModeSize), Bytes(defaults));

  size = 0;
  EXPECT_EQ(p.GetData(PerPrinter::kDevMode, buf.data(), kDevModeSize - 1, &size), kUtilTooLong);
  EXPECT_EQ(p.GetData(2, buf.data(), kDevModeSize, &size), kUtilBadKind);
  EXPECT_EQ(p.GetData(PerPrinter::kDevMode, nullptr, kDevModeSize, &size), kUtilBadInput);
  EXPECT_EQ(size, 0);
}

TEST_F(Query, ByHandleAndSetDataStoresTheConnectionNames) {
  AddPrinter(u"\\\\srv\\Office", u"LPT3:");
  spl::HANDLE h = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"\\\\srv\\Office", &h, nullptr), 0);
  int32_t st = 1;
  PerPrinter p(&st, h);
  ASSERT_EQ(st, 0);
  // The caller closes its own handle, and the close succeeds, so the object did not close it. The
  // name is read only afterwards, so the object does not depend on the open handle either.
  EXPECT_NE(spl::ClosePrinter(h), 0);
  EXPECT_EQ(Info(p, PerPrinter::kPrinterName, &st), u"\\\\srv\\Office");
  PerPrinter none(&st, spl::HANDLE(nullptr));
  EXPECT_EQ(st, kUtilBadInput);

  char16_t key[256];
  ASSERT_EQ(BuildDeviceSettingsKey(key, 256, u"\\\\srv\\Office", nullptr), 0);
  // The settings key with each backslash turned into a comma, which is the form used as a section
  // name.
  EXPECT_EQ(std::u16string(key), u",,srv,Brevant 60012345");

  DRIVERDEVMODE dm{};
  EXPECT_EQ(p.SetData(2, &dm, sizeof dm), kUtilBadKind);
  EXPECT_EQ(p.SetData(PerPrinter::kDevMode, nullptr, 0), kUtilBadInput);
  // Storing the device mode also records the connection: printer name and port go into the section
  // of DEVSTORE.INI named by the key above, the port without its colon.
  ASSERT_EQ(p.SetData(PerPrinter::kDevMode, &dm, sizeof dm), 0);
  auto file = win::ProfilePath(u"DEVSTORE.INI");
  EXPECT_EQ(win::ProfileGet(file, key, u"FriendlyName"), std::u16string(u"\\\\srv\\Office"));
  EXPECT_EQ(win::ProfileGet(file, key, u"PortName"), std::u16string(u"LPT3"));

  // A key that cannot be built whole stores nothing.
  AddPrinter(u"Plain", u"LPT1:", true, false);
  EXPECT_EQ(StoreConnectionNames(u"LPT1", u"Plain", nullptr), kUtilTooLong);
  // Without an install time only the model part of the key exists. Entries under it would be
  // shared by printers of the same model, so this checks that the partial key was not used either.
  EXPECT_FALSE(win::ProfileGet(file, u"Brevant 600", u"FriendlyName"));
}

TEST_F(Query, PortAndFailures) {
  AddPrinter(u"Office", u"LPT1:");
  // QueryPrinterInfo takes no size, so the caller must provide room for kQueryPortChars
  // characters.
  char16_t port[kQueryPortChars];
  ASSERT_EQ(QueryPrinterInfo(kQueryPort, u"Office", nullptr, port), 0);
  // The port keeps its colon here, while PerPrinter hands it out as LPT1.
  EXPECT_EQ(std::u16string(port), u"LPT1:");
  EXPECT_EQ(QueryPrinterInfo(2, u"Office", nullptr, port), kUtilBadKind);
  // A null buffer counts as one without room and gives kUtilTooLong, not kUtilBadInput.
  EXPECT_EQ(QueryPrinterInfo(kQueryPort, u"Office", nullptr, nullptr), kUtilTooLong);
  EXPECT_EQ(QueryPrinterInfo(kQueryPort, u"Nobody", nullptr, port), kUtilNoPrinter);
  // A failing spooler call is told apart from an unknown printer. The fault is used up by the next
  // query, so the later one succeeds without clearing it.
  ASSERT_EQ(spl::InjectFault("GetPrinterW", spl::ERROR_INVALID_HANDLE, 1), 0u);
  EXPECT_EQ(QueryPrinterInfo(kQueryPort, u"Office", nullptr, port), kUtilFailed);

  // A handle given by the caller is used and left open.
  spl::HANDLE h = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h, nullptr), 0);
  ASSERT_EQ(QueryPrinterInfo(kQueryPort, nullptr, h, port), 0);
  EXPECT_EQ(std::u16string(port), u"LPT1:");
  // The close succeeds only if the query left the handle open.
  EXPECT_NE(spl::ClosePrinter(h), 0);
}

TEST_F(Printer, ModelNameOfPrinterUsesTheModelOrTheName) {
  AddPrinter(u"Office", u"LPT1:");
  char16_t buf[32];
  ModelNameOfPrinter(u"Office", buf, sizeof buf);
  EXPECT_EQ(std::u16string(buf), u"Brevant 600");
  ModelNameOfPrinter(u"Nobody", buf, sizeof buf);
  EXPECT_EQ(std::u16string(buf), u"Nobody");
  // This size is in bytes, not characters: 8 bytes hold four units, one of them the terminator.
  // The model does not fit, so the printer name is used and cut to Off.
  ModelNameOfPrinter(u"Office", buf, 8);  // four characters of room
  EXPECT_EQ(std::u16string(buf), u"Off");
  // Windows 3.1 keeps no model with its printers: the name stands for it.
  CSSetOSVersionForTest(kCSWin31);
  ModelNameOfPrinter(u"Office", buf, sizeof buf);
  // The switch would outlast this test, so it is set back before the result is checked.
  CSSetOSVersionForTest(0);
  EXPECT_EQ(std::u16string(buf), u"Office");
}

TEST(NarrowStringTest, CopiesCompareExactly) {
  NarrowString empty, null_text(nullptr), a("Brevant"), b("brevant");
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_TRUE(empty == null_text);
  NarrowString c(a);
  EXPECT_TRUE(c == a);
  EXPECT_FALSE(a == b);
  c = b;
  const NarrowString& same = c;  // self-assignment, through a name the compiler does not see through
  // An assignment that released its old text before copying would lose the text here.
  c = same;
  EXPECT_STREQ(c.c_str(), "brevant");
  EXPECT_EQ(c.Length(), 7u);
}

TEST_F(Printer, WidePathsOpenExactlyTheFileTheyName) {
  const std::u16string dir = win::FromUtf8(root().string());
  // Letters that an 8-bit code page would both turn into '?'.
  const std::u16string one = dir + u"/spool/\u0101.tmp", two = dir + u"/spool/\u0103.tmp";
  for (const auto& [path, text] : {std::pair{one, "one"}, std::pair{two, "two"}}) {
    win::HFILE f = OpenFileWide(path.c_str(), win::OF_CREATE | win::OF_READWRITE);
    ASSERT_NE(f, win::HFILE_ERROR);
    EXPECT_EQ(win::_lwrite(f, text, 3), 3u);
    win::_lclose(f);
  }
  // Both files are written before either is read. Had the two names fallen together, the second
  // write would have replaced the first text and this check would fail.
  EXPECT_EQ(win::ReadFile(win::ToUtf8(one)), "one");
  EXPECT_EQ(win::ReadFile(win::ToUtf8(two)), "two");
  win::HFILE f = OpenFileLow(one.c_str(), win::OF_READ);
  ASSERT_NE(f, win::HFILE_ERROR);
  // _lread adds no terminator; the zeroed fourth byte ends the three read.
  char buf[4] = {};
  EXPECT_EQ(win::_lread(f, buf, 3), 3u);
  EXPECT_STREQ(buf, "one");
  win::_lclose(f);
  EXPECT_EQ(OpenFileWide(nullptr, win::OF_READ), win::HFILE_ERROR);
  EXPECT_EQ(OpenFileLow((dir + u"/spool/missing").c_str(), win::OF_READ), win::HFILE_ERROR);
}

}  // namespace
