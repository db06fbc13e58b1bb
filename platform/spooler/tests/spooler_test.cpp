/*
 * Tests the printer table, the calls that open, read and change printers, and the prnadmin
 * program. Each test starts with one printer, Office, entered straight into the table, so that
 * there is something to open, list and remove. Where a call changes a printer through a handle,
 * the result is often looked up again by name with FindPrinter, which does not depend on that
 * handle. The tests with several processes start real programs from threads, join them, and judge
 * them by exit code and standard error.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/faults.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/driver_folder.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

extern char** environ;

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

// The range runs one unit past size() to take in the closing null: Brevant 600 has 11 characters
// and gives 12 * 2 = 24 bytes. The tests compare whole byte vectors, so a lost null shows as a
// difference.
std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(s.c_str()),
                         reinterpret_cast<const uint8_t*>(s.c_str() + s.size() + 1));
  return b;
}

// A device mode of public size 220 and private size 12.
std::vector<uint8_t> SmallDevMode() {
  std::vector<uint8_t> dm(232, 0x5A);
  // Both sizes are 16-bit numbers, low byte first, at offsets 68 and 70. They add up to 220 + 12 =
  // 232, the length of the vector, and have to be changed together with it: a mode one byte
  // shorter than it states is refused below.
  dm[68] = 220, dm[69] = 0, dm[70] = 12, dm[71] = 0;
  return dm;
}

// The counts and listings in the tests include the Office added here. It comes in through
// spl::AddPrinter, which does not make it the default printer; the tests that read WIN.INI rely on
// the first printer added by another way taking that place.
class Spooler : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant 600", SmallDevMode(), {}}), 0u);
  }
  // A buffer aligned for PRINTER_INFO_2W.
  std::vector<uint64_t> Level2(spl::HANDLE h) {
    // Tries three sizes in turn: no buffer gives the size needed, one byte too few still fails,
    // the exact size succeeds. The storage is rounded up to whole uint64_t elements, so 100 bytes
    // would take 13, and the record at its start is aligned.
    uint32_t needed = 0;
    EXPECT_EQ(spl::GetPrinterW(h, 2, nullptr, 0, &needed), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint64_t> buf((needed + 7) / 8);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buf.data());
    EXPECT_EQ(spl::GetPrinterW(h, 2, bytes, needed - 1, &needed), 0);
    EXPECT_NE(spl::GetPrinterW(h, 2, bytes, needed, &needed), 0);
    return buf;
  }
  // Gives a view and not a copy. The reference is good only while the vector lives, so a result of
  // Level2 has to be kept in a variable if it is used beyond one statement.
  static const spl::PRINTER_INFO_2W& Info(const std::vector<uint64_t>& buf) {
    return *reinterpret_cast<const spl::PRINTER_INFO_2W*>(buf.data());
  }
};

TEST_F(Spooler, TableRefusesNamesItCannotServe) {
  // The two sides of the length limit: 259 characters are taken, 260 are refused.
  const std::u16string long259(259, u'p'), long260(260, u'p');
  struct Case {
    std::u16string name;
    uint32_t error;
  } cases[] = {
      {long259, 0},
      {u"\\\\server\\Shared", 0},
      {u"office", spl::ERROR_PRINTER_ALREADY_EXISTS},
      {long260, spl::ERROR_INVALID_PRINTER_NAME},
      {u"", spl::ERROR_INVALID_PRINTER_NAME},
      {u"a,b", spl::ERROR_INVALID_PRINTER_NAME},
      {u"a\\b", spl::ERROR_INVALID_PRINTER_NAME},
      {u"\\\\server", spl::ERROR_INVALID_PRINTER_NAME},
      {u"\\\\server\\a\\b", spl::ERROR_INVALID_PRINTER_NAME},
      // A server and a printer of one character each, and neither left out.
      {u"\\\\s\\p", 0},
      {u"\\\\\\p", spl::ERROR_INVALID_PRINTER_NAME},
      {u"\\\\\\s\\p", spl::ERROR_INVALID_PRINTER_NAME},
      {u"\\\\s\\", spl::ERROR_INVALID_PRINTER_NAME},
      {u"\\\\s\\\\p", spl::ERROR_INVALID_PRINTER_NAME},
      {std::u16string(u"lone \xD800"), spl::ERROR_INVALID_PRINTER_NAME},
  };
  // The cases share one table, so the names accepted stay in it. The case office is refused
  // because Office is there from SetUp and names are compared without regard to case.
  for (const auto& c : cases)
    EXPECT_EQ(spl::AddPrinter({c.name, u"LPT2:", u"Brevant 600", {}, {}}), c.error) << win::ToUtf8(c.name);
  EXPECT_EQ(spl::AddPrinter({u"NoPort", u"", u"Brevant 600", {}, {}}), spl::ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> bad = SmallDevMode();
  // The mode still states 220 + 12 bytes but now has 231, so it ends before its own stated size.
  bad.pop_back();
  EXPECT_EQ(spl::AddPrinter({u"BadMode", u"LPT1:", u"Brevant 600", bad, {}}), spl::ERROR_INVALID_PARAMETER);

  std::vector<spl::PrinterRecord> all;
  ASSERT_EQ(spl::ListPrinters(&all), 0u);
  // Office from SetUp and the three accepted cases: the long name, \\server\Shared and \\s\p. The
  // list keeps the order of adding, which puts the long name second.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].name, long259);
  ASSERT_EQ(spl::RemovePrinter(u"OFFICE"), 0u);
  EXPECT_EQ(spl::RemovePrinter(u"Office"), spl::ERROR_INVALID_PRINTER_NAME);
  spl::PrinterRecord rec;
  EXPECT_EQ(spl::FindPrinter(u"\\\\SERVER\\shared", &rec), 0u);
  EXPECT_EQ(rec.name, u"\\\\server\\Shared");
}

TEST_F(Spooler, OpenRecordsAccessAndLevelTwoCarriesNamesAndDevMode) {
  spl::HANDLE h = nullptr;
  spl::PRINTER_DEFAULTSW def{nullptr, nullptr, spl::PRINTER_READ};
  ASSERT_NE(spl::OpenPrinterW(u"office", &h, &def), 0);
  uint32_t access = 0;
  ASSERT_NE(spl::GetPrinterAccess(h, &access), 0);
  EXPECT_EQ(access, 0x20008u);

  auto buf = Level2(h);
  const spl::PRINTER_INFO_2W& info = Info(buf);
  EXPECT_EQ(std::u16string(info.pPrinterName), u"Office");
  EXPECT_EQ(std::u16string(info.pPortName), u"LPT1:");
  EXPECT_EQ(std::u16string(info.pDriverName), u"Brevant 600");
  EXPECT_EQ(info.pServerName, nullptr);
  EXPECT_EQ(info.Attributes, spl::PRINTER_ATTRIBUTE_LOCAL);
  ASSERT_NE(info.pDevMode, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(info.pDevMode, info.pDevMode + 232), SmallDevMode());

  uint32_t needed;
  // The level is judged before the size: with no buffer at all the error is ERROR_INVALID_LEVEL
  // and not ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(spl::GetPrinterW(h, 1, nullptr, 0, &needed), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  ASSERT_NE(spl::ClosePrinter(h), 0);
  EXPECT_EQ(spl::ClosePrinter(h), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_HANDLE);

  // No defaults: the use right. A network printer names its server.
  ASSERT_EQ(spl::AddPrinter({u"\\\\srv\\Lab", u"\\\\srv\\Lab", u"Brevant 600", {}, {}}), 0u);
  ASSERT_NE(spl::OpenPrinterW(u"\\\\srv\\Lab", &h, nullptr), 0);
  ASSERT_NE(spl::GetPrinterAccess(h, &access), 0);
  EXPECT_EQ(access, spl::PRINTER_ACCESS_USE);
  auto net = Level2(h);
  EXPECT_EQ(std::u16string(Info(net).pServerName), u"\\\\srv");
  EXPECT_EQ(Info(net).Attributes, spl::PRINTER_ATTRIBUTE_NETWORK);
  EXPECT_EQ(Info(net).pDevMode, nullptr);
  spl::ClosePrinter(h);

  // h still holds the handle closed above, so the null checked next shows that a failed open
  // clears it.
  EXPECT_EQ(spl::OpenPrinterW(u"Nobody", &h, nullptr), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PRINTER_NAME);
}

TEST_F(Spooler, PrinterDataNeedsAdministerAndPersists) {
  spl::HANDLE reader = nullptr, admin = nullptr;
  spl::PRINTER_DEFAULTSW all{nullptr, nullptr, spl::PRINTER_ALL_ACCESS};
  ASSERT_NE(spl::OpenPrinterW(u"Office", &reader, nullptr), 0);
  ASSERT_NE(spl::OpenPrinterW(u"Office", &admin, &all), 0);
  const auto model = Utf16(u"Brevant 600");
  EXPECT_EQ(spl::SetPrinterDataW(reader, u"Printer Model Name", spl::REG_SZ, model.data(), model.size()),
            spl::ERROR_ACCESS_DENIED);
  ASSERT_EQ(spl::SetPrinterDataW(admin, u"Printer Model Name", spl::REG_SZ, model.data(), model.size()), 0u);

  // Four bytes cannot hold the 24 of the model name. The call fails but still fills in the type
  // and the full size, which lets the caller make room and ask again. The printer data calls
  // return their error, while OpenPrinterW and GetPrinterW return 0 and leave it to GetLastError.
  uint8_t small[4];
  uint32_t type = 0, needed = 0;
  EXPECT_EQ(spl::GetPrinterDataW(reader, u"printer model name", &type, small, sizeof small, &needed),
            spl::ERROR_MORE_DATA);
  EXPECT_EQ(needed, model.size());
  EXPECT_EQ(type, spl::REG_SZ);
  std::vector<uint8_t> got(needed);
  ASSERT_EQ(spl::GetPrinterDataW(reader, u"Printer Model Name", &type, got.data(), got.size(), &needed), 0u);
  EXPECT_EQ(got, model);
  EXPECT_EQ(spl::GetPrinterDataW(reader, u"Install Time", &type, got.data(), got.size(), &needed),
            spl::ERROR_FILE_NOT_FOUND);

  // Overwriting keeps one value; the table file holds it for every process.
  const uint8_t dword[4] = {1, 0, 0, 0};
  // The name differs from the first one only in case, and the type changes from text to number.
  // One entry must be left, with the new type.
  ASSERT_EQ(spl::SetPrinterDataW(admin, u"PRINTER MODEL NAME", spl::REG_DWORD, dword, 4), 0u);
  spl::PrinterRecord rec;
  ASSERT_EQ(spl::FindPrinter(u"Office", &rec), 0u);
  ASSERT_EQ(rec.values.size(), 1u);
  EXPECT_EQ(rec.values[0].type, spl::REG_DWORD);
  EXPECT_EQ(spl::SetPrinterDataW(admin, u"", spl::REG_SZ, nullptr, 0), spl::ERROR_INVALID_PARAMETER);
  spl::ClosePrinter(reader);
  spl::ClosePrinter(admin);
}

TEST_F(Spooler, InjectedFaultsFireForTheirCallAndMask) {
  spl::HANDLE h = nullptr;
  spl::PRINTER_DEFAULTSW server{nullptr, nullptr, spl::SERVER_READ}, all{nullptr, nullptr, spl::PRINTER_ALL_ACCESS};
  // The mask ties this fault to opens that ask for SERVER_READ: the open with server fails, the
  // one with all goes through. The second fault has a count of 1 and no mask, so the second
  // GetPrinterDataW gets the real answer, which is that X is not there.
  ASSERT_EQ(spl::InjectFault("OpenPrinterW", spl::ERROR_ACCESS_DENIED, -1, spl::SERVER_READ), 0u);
  ASSERT_EQ(spl::InjectFault("GetPrinterDataW", spl::ERROR_INVALID_HANDLE, 1), 0u);
  EXPECT_EQ(spl::OpenPrinterW(u"Office", &h, &server), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_ACCESS_DENIED);
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h, &all), 0);
  uint32_t needed;
  uint8_t b[8];
  EXPECT_EQ(spl::GetPrinterDataW(h, u"X", nullptr, b, 8, &needed), spl::ERROR_INVALID_HANDLE);
  EXPECT_EQ(spl::GetPrinterDataW(h, u"X", nullptr, b, 8, &needed), spl::ERROR_FILE_NOT_FOUND);  // fired once
  spl::ClearFaults();
  spl::HANDLE h2 = nullptr;
  EXPECT_NE(spl::OpenPrinterW(u"Office", &h2, &server), 0);
  spl::ClosePrinter(h2);
  spl::ClosePrinter(h);
}

TEST_F(Spooler, UnreadableTableFailsCallsAndIsNeverOverwritten) {
  const fs::path table = win::SpoolDir() / "printers.json";
  // Well-formed JSON with a number where the name belongs, so the table must be refused for what
  // it holds and not for its syntax. AddPrinter has to fail as well, since writing out a new table
  // would replace the file's contents.
  const std::string garbage = "{\"printers\": [ {\"name\": 7} ]}";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(table, garbage)));
  spl::HANDLE h = nullptr;
  EXPECT_EQ(spl::OpenPrinterW(u"Office", &h, nullptr), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_DATA);
  EXPECT_EQ(spl::AddPrinter({u"New", u"LPT1:", u"Brevant 600", {}, {}}), spl::ERROR_INVALID_DATA);
  EXPECT_EQ(win::ReadFile(table), garbage);
}

// Where RunAdmin keeps what prnadmin last wrote on standard error.
fs::path AdminErrFile() { return win::RuntimeRoot() / "prnadmin.err"; }
std::string AdminErr() { return "prnadmin said: " + win::ReadFile(AdminErrFile()).value_or(""); }

// Runs prnadmin with its output in a file; answers the exit code.
int RunAdmin(std::vector<std::string> args, std::string* out) {
  // Both files are emptied at each run and have fixed names, so they hold the last run only and
  // two runs at once would mix. The test that runs prnadmin from several threads uses RunProgram
  // instead.
  const fs::path out_file = win::RuntimeRoot() / "prnadmin.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, AdminErrFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The path goes in front as argv[0] before a pointer is taken, since the insert moves the
  // strings. args belongs to this function, so the pointers stay valid until the child is started;
  // the null after them ends the list.
  args.insert(args.begin(), PRNADMIN_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // If the spawn fails, st stays -1, WIFEXITED is false for it and the answer is -1. A child ended
  // by a signal answers -1 too, and neither can be taken for an exit code, which runs from 0 to
  // 255.
  int st = -1;
  if (posix_spawn(&pid, PRNADMIN_PATH, &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &st, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (out) *out = win::ReadFile(out_file).value_or("");
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(Spooler, AdminToolAddsListsAndRemovesPrinters) {
  // The test's recording driver module stands for the printers' driver.
  fs::create_symlink(FAKE_SPL_DRIVER, root() / "drivers" / "libfakespl.so");
  auto admin = [](std::vector<std::string> args, std::string* out) {
    // The option goes right behind add wherever that stands: --root X add Office becomes --root X
    // add --module FAKESPL.DLL Office. A command without add passes unchanged.
    auto add = std::find(args.begin(), args.end(), "add");
    if (add != args.end()) args.insert(add + 1, {"--module", "FAKESPL.DLL"});
    return RunAdmin(std::move(args), out);
  };
  std::string out;
  ASSERT_EQ(admin({"add", "Drucker \xc3\xa4", "LPT2:", "Brevant 800", "Printer Model Name=Brevant 800"}, nullptr), 0)
      << AdminErr();
  // The exit codes part two kinds of failure: 1 where the request was understood but could not be
  // done, 2 where the command line itself is wrong.
  EXPECT_EQ(admin({"add", "drucker \xc3\xa4", "LPT3:", "Brevant 800"}, nullptr), 1);
  EXPECT_EQ(RunAdmin({"frobnicate"}, nullptr), 2);
  EXPECT_EQ(RunAdmin({"--frobnicate", "list"}, nullptr), 2);
  EXPECT_EQ(RunAdmin({"list", "extra"}, nullptr), 2);
  EXPECT_EQ(admin({"add", "Drucker", "LPT2:", "Brevant 800", "no equals sign"}, nullptr), 2);
  ASSERT_EQ(RunAdmin({"--help"}, &out), 0);
  EXPECT_NE(out.find("remove"), std::string::npos);
  ASSERT_EQ(RunAdmin({"list"}, &out), 0);
  EXPECT_EQ(out, "Office\tLPT1:\tBrevant 600\nDrucker \xc3\xa4\tLPT2:\tBrevant 800\n");

  // The driver module got the installation event (3, without a user to
  // ask: flag 1); the values given are set after it.
  spl::PrinterRecord rec;
  ASSERT_EQ(spl::FindPrinter(u"Drucker \u00e4", &rec), 0u);
  ASSERT_NE(rec.FindValue(u"FakeSplEvent"), nullptr);
  // Event and flag share one number, the event times 16 plus the flag: 3 * 16 + 1 = 49, kept as
  // four bytes with the low one first.
  EXPECT_EQ(rec.FindValue(u"FakeSplEvent")->data, (std::vector<uint8_t>{3 * 16 + 1, 0, 0, 0}));
  ASSERT_NE(rec.FindValue(u"Printer Model Name"), nullptr);
  EXPECT_EQ(rec.FindValue(u"Printer Model Name")->data, Utf16(u"Brevant 800"));
  // The driver is entered among the system's installed drivers, with the
  // module that sets its printers up.
  const std::u16string drivers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";
  EXPECT_EQ(win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", drivers + u"\\Brevant 800", u"Driver"),
            win::RegValue::Text(u"KGRAPH.DLL"));
  EXPECT_EQ(win::Registry::GetValue(u"HKEY_LOCAL_MACHINE", drivers + u"\\Brevant 800", u"Configuration File"),
            win::RegValue::Text(u"FAKESPL.DLL"));
  // A printer its driver refuses, or whose driver module is not there, is
  // not kept.
  EXPECT_EQ(admin({"add", "Refused", "LPT3:", "Brevant 900"}, nullptr), 1);
  EXPECT_EQ(RunAdmin({"add", "--module", "NOSUCH.DLL", "Plain", "LPT3:", "Brevant 900"}, nullptr), 1);
  // The exit code alone would not show a record left behind, which other programs would find as a
  // printer without its set-up. Plain is added again below with a module that is there, and that
  // would fail if the name were still taken.
  EXPECT_EQ(spl::FindPrinter(u"Refused", &rec), spl::ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(spl::FindPrinter(u"Plain", &rec), spl::ERROR_INVALID_PRINTER_NAME);
  // A driver's name becomes one key below Drivers, as the look-ups above show, and a backslash
  // would split it into two keys.
  EXPECT_EQ(admin({"add", "Slash", "LPT3:", "Brevant\\900"}, nullptr), 2);
  ASSERT_EQ(admin({"add", "Plain", "LPT3:", "Brevant 900"}, nullptr), 0);
  ASSERT_EQ(RunAdmin({"remove", "Plain"}, nullptr), 0);

  // The default printer removed: the default passes to a printer left, and
  // goes with the last.
  const fs::path win_ini = win::ProfilePath(u"WIN.INI");
  auto device = [&] { return win::ProfileGet(win_ini, u"windows", u"device").value_or(u"(none)"); };
  // The entry is name, driver and port, parted by commas; a name with a comma would break it, and
  // the table refuses such names. Office came in through SetUp without becoming the default, so
  // the first printer added by prnadmin took the place, and Plain coming and going left it alone.
  EXPECT_EQ(device(), u"Drucker \u00e4,Brevant 800,LPT2:");
  ASSERT_EQ(RunAdmin({"remove", "Drucker \xc3\xa4"}, nullptr), 0);
  EXPECT_EQ(device(), u"Office,Brevant 600,LPT1:");
  ASSERT_EQ(RunAdmin({"remove", "Office"}, nullptr), 0);
  EXPECT_EQ(device(), u"(none)");
  EXPECT_EQ(RunAdmin({"remove", "Office"}, nullptr), 1);
  // Another root, named on the command line, has a table of its own.
  const std::string elsewhere = (root() / "elsewhere").string();
  ASSERT_EQ(RunAdmin({"--root", elsewhere, "list"}, &out), 0);
  // The driver folder belongs to the root as well, so the module has to be linked here before the
  // add; the link made at the start serves the test's own root.
  ASSERT_TRUE(win::Ok(win::MakePrivateDirs(fs::path(elsewhere) / "drivers")));
  fs::create_symlink(FAKE_SPL_DRIVER, fs::path(elsewhere) / "drivers" / "libfakespl.so");
  ASSERT_EQ(admin({"--root", elsewhere, "add", "Office", "LPT1:", "Brevant 600"}, nullptr), 0);
  ASSERT_EQ(RunAdmin({"--root", elsewhere, "list"}, &out), 0);
  EXPECT_EQ(out, "Office\tLPT1:\tBrevant 600\n");
  // Office was removed from the test's own root above, so finding it here would mean that the add
  // went to the wrong table.
  EXPECT_EQ(spl::FindPrinter(u"Office", &rec), spl::ERROR_INVALID_PRINTER_NAME);
}

// A backslash in a printer's name or in its port only as \\SERVER\PRINTER:
// a server and a printer after it, of one character each at the least.
// Refused by prnadmin itself (2), before the spooler is asked.
TEST_F(Spooler, AdminToolTakesAServerAndAPrinterAfterTheTwoBackslashes) {
  fs::create_symlink(FAKE_SPL_DRIVER, root() / "drivers" / "libfakespl.so");
  // Each form stands once as a name and once as a port, so that both are held to the same rule.
  // Every backslash is doubled in C++ spelling: the first name reads \\s\p.
  const struct {
    const char* name;
    const char* port;
    int exit;
  } cases[] = {
      {"\\\\s\\p", "LPT2:", 0},  // the shortest: a server and a printer of one character
      {"Network", "\\\\s\\p", 0},
      {"\\\\\\p", "LPT2:", 2},  // no server
      {"NoServer", "\\\\\\p", 2},
      {"\\\\\\s\\p", "LPT2:", 2},  // a server's name that begins with a backslash
      {"Third", "\\\\\\s\\p", 2},
      {"\\\\s\\", "LPT2:", 2},  // no printer
      {"NoPrinter", "\\\\s\\", 2},
      {"\\\\s\\\\p", "LPT2:", 2},  // a printer's name that begins with a backslash
      {"Fourth", "\\\\s\\\\p", 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " on " + k.port);
    EXPECT_EQ(RunAdmin({"add", "--module", "FAKESPL.DLL", k.name, k.port, "Brevant 800"}, nullptr), k.exit)
        << AdminErr();
    spl::PrinterRecord rec;
    // The table must agree with the exit code: the printer is there after 0 and absent after 2.
    // The names all differ, so no earlier add can answer for a later one.
    EXPECT_EQ(spl::FindPrinter(win::FromUtf8(k.name), &rec) == 0, k.exit == 0);
  }
}

// Several processes that find a printer missing set it up at once: each
// finds it whole, never added but not yet set up by its driver.
TEST_F(Spooler, APrinterSetUpByManyProcessesAtOnceIsWholeForEach) {
  fs::create_symlink(FAKE_SPL_DRIVER, root() / "drivers" / "libfakespl.so");
  // Sized before the threads start and not resized after, so each thread's reference stays valid
  // and leads to an element of its own. The results are read only after the joins.
  std::vector<testing_support::ProgramRun> runs(8);
  std::vector<std::thread> threads;
  for (auto& run : runs)
    threads.emplace_back([&run] { run = testing_support::RunProgram(SET_UP_PRINTER, {"Slow Office", "Brevant 800"}); });
  for (std::thread& t : threads) t.join();
  // Exit 0 covers both the process that added Slow Office and those that found it there. An exit
  // of 3 would mean that one saw the printer before its driver's value was written.
  for (const auto& run : runs) EXPECT_EQ(run.exit_code, 0) << run.err;
}

// Adds of one printer at once on fresh roots: they fill the roots'
// printer-driver directory together, and each adds the printer or finds it
// there already.
TEST_F(Spooler, AddsAtOnceOnAFreshRootEachAddOrFindThePrinter) {
  constexpr int kRounds = 3, kAdds = 10;
  for (int round = 0; round < kRounds; ++round) {
    const std::string fresh = (root() / ("fresh" + std::to_string(round))).string();
    std::vector<testing_support::ProgramRun> runs(kAdds);
    std::vector<std::thread> threads;
    for (auto& run : runs)
      threads.emplace_back([&run, &fresh] {
        run = testing_support::RunProgram(PRNADMIN_PATH,
                                          {"--root", fresh, "add", "Office", "LPT1:", "CV Brevant B87 Printer"});
      });
    for (std::thread& t : threads) t.join();
    // Of the ten adds of a round one must exit with 0 and the other nine must say that the printer
    // already exists. Another error, such as one from filling the driver directory together, fails
    // the test and shows its text.
    int added = 0;
    for (const auto& run : runs) {
      if (run.exit_code == 0) ++added;
      else EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.exit_code << " " << run.err;
    }
    EXPECT_EQ(added, 1);
  }
}

// Whether a process of the runtime root `root` holds the folder `dir`
// open, as a filler waiting for its lock does.
bool HeldOpenInRoot(const fs::path& root, const fs::path& dir) {
  // A descriptor names the folder by its real path (the root may be named
  // through a link).
  std::error_code real_ec;
  const fs::path real = fs::canonical(dir, real_ec);
  for (const uint32_t pid : testing_support::ProcessesOfRoot(root)) {
    std::error_code ec;
    // Each entry in a process's fd folder is a link to what the descriptor has open, so the link's
    // target is compared with the folder's real path. The process may have ended since it was
    // listed; if its folder can no longer be opened, the error code leaves the loop with no
    // entries.
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec))
      if (std::error_code link; fs::read_symlink(fd.path(), link) == real) return true;
  }
  return false;
}

// A program that finds a fresh root's printer-driver directory half filled
// by another process (its driver module linked, the rest still coming)
// waits for that filler, as every filler locks the folder, and then
// prints or adds on the whole folder.
TEST_F(Spooler, AHalfFilledDriverDirectoryIsWaitedForNotUsed) {
  const fs::path build = testing_support::BuildDriversDir();
  struct Row {
    fs::path program;
    std::vector<std::string> args;  // "$OUT" is a folder of the test
  };
  const Row rows[] = {
      {PRNADMIN_PATH, {"add", "Office", "LPT1:", "CV Brevant B87 Printer"}},
      {build / "demo", {"$OUT"}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program.filename().string());
    const fs::path fresh = root() / ("fresh" + std::to_string(n++)), drivers = fresh / "drivers";
    ASSERT_TRUE(win::Ok(win::MakePrivateDirs(drivers)));
    // With this one module linked, a program that took the folder as it stands would find it there
    // but incomplete.
    fs::create_symlink(build / "libdrvshim.so", drivers / "libdrvshim.so");
    // The other filler holds the folder's lock while it links the rest.
    const int held = ::open(drivers.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock goes with the open descriptor. O_CLOEXEC keeps the programs started below from
    // inheriting it: a copy would hold the lock past the close, and would make a program look as
    // if it had opened the folder itself.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> args = row.args;
    for (std::string& a : args)
      if (a == "$OUT") a = (fresh / "out").string();
    testing_support::ProgramRun run;
    std::thread program([&] {
      // env sets BREVANT_ROOT for this one program and then runs it, which leaves the environment
      // of the test process as it was.
      run = testing_support::RunProgram("/usr/bin/env", [&] {
        std::vector<std::string> all{"BREVANT_ROOT=" + fresh.string(), row.program.string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
      }());
    });
    // The folder is filled once the program waits for it: once it has held
    // the folder open on three looks in a row, 10 ms apart (a passing
    // listing of the folder is over sooner), or once it ended (it did not
    // wait).
    std::atomic<bool> ended{false};
    // Joining the program here would block the looks below, so a second thread does it and raises
    // ended. run is written on the program's thread and may be read only once watch is joined.
    std::thread watch([&] {
      program.join();
      ended = true;
    });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only looks in a row count: two hits and a miss put seen back to 0. The bound of 60 seconds
    // ends the loop for a program that neither waits nor ends.
    for (int seen = 0; seen < 3 && !ended && std::chrono::steady_clock::now() < bound;) {
      seen = HeldOpenInRoot(fresh, drivers) ? seen + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string error;
    // The rest is linked with the lock still held; closing the descriptor then releases it and
    // lets the program go on.
    EXPECT_TRUE(win::LinkDriverFolder(build, drivers, &error)) << error;
    ::close(held);
    watch.join();
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }
}

TEST_F(Spooler, PrintersAreAddedAndChangedThroughTheirLevelTwoRecords) {
  std::vector<uint8_t> dm = SmallDevMode();
  spl::PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<char16_t*>(u"Lab");
  info.pPortName = const_cast<char16_t*>(u"LPT2:");
  info.pDriverName = const_cast<char16_t*>(u"Brevant 800");
  info.pDevMode = dm.data();
  // A view of info and not a copy, so each new pPrinterName set in the loop below is what the next
  // call sees.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
  spl::HANDLE h = spl::AddPrinterW(nullptr, 2, bytes);
  ASSERT_NE(h, nullptr) << spl::GetLastError();
  uint32_t access = 0;
  ASSERT_NE(spl::GetPrinterAccess(h, &access), 0);
  EXPECT_EQ(access, spl::PRINTER_ALL_ACCESS);
  // Each row spoils one thing and leaves the rest as in the accepted call: the server, the level,
  // then the name. LAB clashes with the Lab just added, as case does not count.
  const struct {
    const char16_t* server;
    uint32_t level;
    const char16_t* name;
    uint32_t error;
  } refused[] = {{u"\\\\srv", 2, u"Lab2", spl::ERROR_INVALID_NAME},
                 {nullptr, 1, u"Lab2", spl::ERROR_INVALID_LEVEL},
                 {nullptr, 2, u"LAB", spl::ERROR_PRINTER_ALREADY_EXISTS},
                 {nullptr, 2, u"a,b", spl::ERROR_INVALID_PRINTER_NAME},
                 {nullptr, 2, nullptr, spl::ERROR_INVALID_PRINTER_NAME}};
  for (const auto& r : refused) {
    info.pPrinterName = const_cast<char16_t*>(r.name);
    EXPECT_EQ(spl::AddPrinterW(r.server, r.level, bytes), nullptr);
    EXPECT_EQ(spl::GetLastError(), r.error);
  }
  EXPECT_EQ(spl::AddPrinterW(nullptr, 2, nullptr), nullptr);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);

  // A record read back, with a new device mode in it, is stored whole.
  auto buf = Level2(h);
  auto& got = *reinterpret_cast<spl::PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(got.pPortName), u"LPT2:");
  // Filled with 0x11 where the old mode has 0x5A, with the same sizes at the same offsets, so the
  // comparison can tell the new mode from the old.
  std::vector<uint8_t> repaired(232, 0x11);
  repaired[68] = 220, repaired[69] = 0, repaired[70] = 12, repaired[71] = 0;
  // The pointer now leads outside buf, so repaired has to live until SetPrinterW has returned.
  got.pDevMode = repaired.data();
  ASSERT_NE(spl::SetPrinterW(h, 2, reinterpret_cast<const uint8_t*>(buf.data()), 0), 0) << spl::GetLastError();
  spl::PrinterRecord rec;
  ASSERT_EQ(spl::FindPrinter(u"Lab", &rec), 0u);
  EXPECT_EQ(rec.devMode, repaired);
  EXPECT_EQ(rec.port, u"LPT2:");
  EXPECT_EQ(spl::SetPrinterW(h, 3, reinterpret_cast<const uint8_t*>(buf.data()), 0), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  // A record that names another printer than the handle's is refused, so this call cannot be used
  // to rename one.
  got.pPrinterName = const_cast<char16_t*>(u"Renamed");
  EXPECT_EQ(spl::SetPrinterW(h, 2, reinterpret_cast<const uint8_t*>(buf.data()), 0), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
  spl::ClosePrinter(h);
}

// As in a printer folder: a printer added where no default printer is set,
// or where the one set is gone, becomes the default; a set one stays.
TEST_F(Spooler, APrinterAddedWhereNoneIsTheDefaultBecomesIt) {
  const fs::path win_ini = win::ProfilePath(u"WIN.INI");
  // ASSERT_NE returns from the function it stands in, which must return void. A failure here ends
  // the lambda but not the test.
  auto add = [](const char16_t* name, const char16_t* port) {
    spl::PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<char16_t*>(name);
    info.pPortName = const_cast<char16_t*>(port);
    info.pDriverName = const_cast<char16_t*>(u"Brevant 800");
    spl::HANDLE h = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info));
    ASSERT_NE(h, nullptr) << spl::GetLastError();
    spl::ClosePrinter(h);
  };
  auto device = [&] { return win::ProfileGet(win_ini, u"windows", u"device").value_or(u"(none)"); };
  add(u"Lab", u"LPT2:");
  EXPECT_EQ(device(), u"Lab,Brevant 800,LPT2:");
  add(u"Den", u"LPT3:");
  EXPECT_EQ(device(), u"Lab,Brevant 800,LPT2:") << "the default stays";
  // This call works on the table and does not pass the default on as prnadmin remove does. Den and
  // Office are still there, and if one of them had become the default, Hall could not.
  ASSERT_EQ(spl::RemovePrinter(u"Lab"), 0u);
  add(u"Hall", u"COM1:");
  EXPECT_EQ(device(), u"Hall,Brevant 800,COM1:") << "the default was gone";
  // Set straight in WIN.INI, without the spooler. Office has been in the table since SetUp, so the
  // entry names a printer that exists and Attic must not replace it.
  ASSERT_EQ(win::ProfileSet(win_ini, u"windows", u"device", u"Office,Brevant 600,LPT1:"), win::Status::Ok);
  add(u"Attic", u"LPT1:");
  EXPECT_EQ(device(), u"Office,Brevant 600,LPT1:") << "one the user chose stays";
}

TEST_F(Spooler, AHandleDoesWhatItsAccessAllows) {
  const auto value = Utf16(u"x");
  const uint32_t rights[] = {spl::PRINTER_ACCESS_USE, spl::PRINTER_READ, spl::SERVER_READ, spl::PRINTER_ALL_ACCESS,
                             spl::SERVER_ENUMERATE};
  for (uint32_t access : rights) {
    SCOPED_TRACE(access);
    spl::PRINTER_DEFAULTSW def{nullptr, nullptr, access};
    spl::HANDLE h = nullptr;
    ASSERT_NE(spl::OpenPrinterW(u"Office", &h, &def), 0);
    // Of the five rights only SERVER_ENUMERATE cannot read and only PRINTER_ALL_ACCESS may change
    // the printer. use tests a bit and not equality, because PRINTER_READ, 0x20008, contains
    // PRINTER_ACCESS_USE, 0x8.
    const bool read = access != spl::SERVER_ENUMERATE, admin = access == spl::PRINTER_ALL_ACCESS,
               use = (access & spl::PRINTER_ACCESS_USE) != 0;
    uint32_t needed = 0, type = 0;
    uint8_t data[8];
    // There is no value None, so ERROR_FILE_NOT_FOUND shows that the handle got past the access
    // check.
    EXPECT_EQ(spl::GetPrinterDataW(h, u"None", &type, data, sizeof data, &needed),
              read ? spl::ERROR_FILE_NOT_FOUND : spl::ERROR_ACCESS_DENIED);
    EXPECT_EQ(spl::GetPrinterW(h, 2, nullptr, 0, &needed), 0);
    EXPECT_EQ(spl::GetLastError(), read ? spl::ERROR_INSUFFICIENT_BUFFER : spl::ERROR_ACCESS_DENIED);
    EXPECT_EQ(spl::SetPrinterDataW(h, u"Key", spl::REG_SZ, value.data(), uint32_t(value.size())),
              admin ? spl::ERROR_SUCCESS : spl::ERROR_ACCESS_DENIED);
    // A record with all its fields null is accepted and leaves the printer its name: the pass
    // after the one with full access opens Office again.
    spl::PRINTER_INFO_2W keep{};
    EXPECT_EQ(spl::SetPrinterW(h, 2, reinterpret_cast<const uint8_t*>(&keep), 0), admin ? 1 : 0);
    if (!admin) {
      EXPECT_EQ(spl::GetLastError(), spl::ERROR_ACCESS_DENIED);
    }
    spl::DOC_INFO_1W doc{u"doc", nullptr, nullptr};
    const uint32_t job = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&doc));
    EXPECT_EQ(job != 0, use);
    if (!use) {
      EXPECT_EQ(spl::GetLastError(), spl::ERROR_ACCESS_DENIED);
    }
    spl::ClosePrinter(h);
  }
}

TEST_F(Spooler, TheDriverDirectoryIsTheRootsOwn) {
  const std::u16string dir = win::FromUtf8(win::DriversDir().string());
  uint32_t needed = 0;
  EXPECT_EQ(spl::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INSUFFICIENT_BUFFER);
  // The size is in bytes and counts the closing null: a path of 20 characters needs 42.
  EXPECT_EQ(needed, (dir.size() + 1) * 2);
  std::vector<char16_t> buf(256);
  ASSERT_NE(spl::GetPrinterDriverDirectoryW(nullptr, u"Windows NT x86", 1, reinterpret_cast<uint8_t*>(buf.data()),
                                            512, &needed),
            0);
  EXPECT_EQ(std::u16string(buf.data()), dir);
  // The buffer is the one that was large enough just before, so the level here, and the server in
  // the next call, are the only grounds for refusal.
  EXPECT_EQ(spl::GetPrinterDriverDirectoryW(nullptr, nullptr, 2, reinterpret_cast<uint8_t*>(buf.data()), 512, &needed),
            0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  EXPECT_EQ(spl::GetPrinterDriverDirectoryW(u"\\\\srv", nullptr, 1, reinterpret_cast<uint8_t*>(buf.data()), 512,
                                            &needed),
            0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_NAME);
  // The printer table is the user's own.
  EXPECT_EQ(testing_support::OpenToOthers(win::SpoolDir()), std::vector<std::string>{});
}

TEST_F(Spooler, AdminToolRefusesARootOthersCanWrite) {
  const fs::path open = root() / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // mkdir cuts its mode by the umask, so 0777 asked for there would become 0755 under a umask of
  // 022. chmod sets the bits as given.
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(RunAdmin({"--root", open.string(), "list"}, nullptr), 1);
  // The refusal has to come before prnadmin makes its spool folder in the root.
  EXPECT_FALSE(fs::exists(open / "spool"));
}

}  // namespace
