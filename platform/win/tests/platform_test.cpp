#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/module.h"
#include "platform/win/named_mutex.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"
#include "platform/win/shared_memory.h"
#include "platform/win/shell_word.h"
#include "platform/win/shown_text.h"
#include "platform/win/text.h"
#include "platform/win/tests/helper_process.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) { return win::ReadFile(p).value_or("<missing>"); }

TEST(Text, Utf8RoundTripKeepsLoneSurrogates) {
  std::u16string names[] = {u"plain", u"Dr\u00fccker \u20ac", u"\U0001F5A8 pair", std::u16string(u"lone \xD800 x"),
                            std::u16string(u"\xDC00")};
  for (const auto& n : names) EXPECT_EQ(win::FromUtf8(win::ToUtf8(n)), n);
  EXPECT_NE(win::ToUtf8(std::u16string(u"\xD800")), win::ToUtf8(std::u16string(u"\xD801")));
}

class Ini : public RootTest {
 protected:
  fs::path file() { return win::ProfilePath(u"TEST.INI"); }
};

// A word of a command to paste: a shell reads it back as it is, and a word
// no shell treats specially stays bare, as a person would type it.
TEST(Text, AShellReadsAShellWordBackAsItIs) {
  const std::pair<std::string, std::string> kWords[] = {
      {"LPT1:", "LPT1:"},
      {"/root/drivers/simprinter", "/root/drivers/simprinter"},
      {"a-b_c.d,e+f=g@h%i", "a-b_c.d,e+f=g@h%i"},
      {"\\\\srv\\prn", "'\\\\srv\\prn'"},
      {"/tmp/Jo's printers/drivers/simprinter", "'/tmp/Jo'\\''s printers/drivers/simprinter'"},
      {"", "''"},
  };
  // A shell meets each of these specially somewhere in a word.
  const std::string kOthers[] = {"$HOME", "`id`", "a;b", "a&b", "a|b", "(a)", "<a>", "*", "?", "[a]", "~a", "#a",
                                 "a b", "a\tb", "a\nb", "'", "\"", "\\", "!a", "{a,b}", "\u00fc"};
  std::string command = "printf '%s\\n'";
  std::string expected;
  for (const auto& [word, written] : kWords) {
    EXPECT_EQ(win::ShellWord(word), written);
    command += " " + win::ShellWord(word);
    expected += word + "\n";
  }
  for (const std::string& word : kOthers) {
    EXPECT_EQ(win::ShellWord(word).front(), '\'') << word;
    command += " " + win::ShellWord(word);
    expected += word + "\n";
  }
  const testing_support::ProgramRun run = testing_support::RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, expected) << command;
}

// What a terminal shows of a text: a text it can show comes back as typed,
// backslashes and all; a text with something it cannot show has that
// escaped and its backslashes doubled, so that every escape reads back one
// way.
TEST(Text, ShownTextIsTheTextUnlessATerminalCannotShowIt) {
  const std::string kAsTyped[] = {"plain B\u00fcro \U0001F5A8", "a\\x41", "\\\\.\\LPT1", "\\\\srv\\prn",
                                  "\\n end\\", ""};
  for (const std::string& text : kAsTyped) EXPECT_EQ(win::ShownText(text), text);
  const std::pair<std::string, std::string> kEscaped[] = {
      {"line\nnext\ttab", "line\\nnext\\ttab"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"\\\\srv\\prn\n", "\\\\\\\\srv\\\\prn\\n"},
      {"a\\x41\x01", "a\\\\x41\\x01"},
      // A stray byte, a C1 control, an overlong '/', a surrogate and a
      // code point beyond U+10FFFF; a printable character stays whole.
      {std::string("\xff\xc2\x85 \xc0\xaf", 6), "\\xff\\xc2\\x85 \\xc0\\xaf"},
      {"\xed\xa0\x80\xf4\x90\x80\x80 \u00fc", "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80 \u00fc"},
      {"end\\\r", "end\\\\\\x0d"},
  };
  // Read back as a person reads an escape, independently of the writer.
  auto read_back = [](const std::string& shown) {
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != '\\') {
        text += shown[i];
        continue;
      }
      const char next = shown.at(++i);
      if (next == 'x') {
        text += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      }
    }
    return text;
  };
  for (const auto& [text, shown] : kEscaped) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(win::ShownText(text), shown);
    EXPECT_EQ(read_back(win::ShownText(text)), text);
  }
}

TEST_F(Ini, KeepsCommentsAndUnknownLinesAndMatchesWithoutCase) {
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(file(), "; a comment\r\n[Common]\r\nOld=1\r\nnot an entry\r\n\r\n[Other]\r\nX=y\r\n")));
  ASSERT_EQ(win::ProfileSet(file(), u"common", u"New", u"two"), win::Status::Ok);
  ASSERT_EQ(win::ProfileSet(file(), u"COMMON", u"old", u"3"), win::Status::Ok);
  EXPECT_EQ(Slurp(file()),
            "; a comment\r\n[Common]\r\nOld=3\r\nnot an entry\r\nNew=two\r\n\r\n[Other]\r\nX=y\r\n");
  EXPECT_EQ(win::ProfileGet(file(), u"other", u"x"), u"y");
  EXPECT_FALSE(win::ProfileGet(file(), u"Other", u"missing"));
  EXPECT_EQ(win::ProfileKeys(file(), u"Common"), (std::vector<std::u16string>{u"Old", u"New"}));
}

TEST_F(Ini, RefusesNamesThatWouldCorruptTheFile) {
  ASSERT_EQ(win::ProfileSet(file(), u"S", u"k", u"v"), win::Status::Ok);
  const std::string before = Slurp(file());
  struct Case {
    std::u16string section, key, value;
  } cases[] = {{u"a]b", u"k", u"v"}, {u"a\nb", u"k", u"v"}, {u"S", u"k=x", u"v"}, {u"S", u"k\r", u"v"},
               {u"S", u"[k", u"v"},  {u"S", u"", u"v"},     {u"S", u"k", u"v\nw"}};
  for (const auto& c : cases)
    EXPECT_EQ(win::ProfileSet(file(), c.section, c.key, c.value), win::Status::BadName) << win::ToUtf8(c.key);
  EXPECT_EQ(Slurp(file()), before);
}

TEST_F(Ini, DeletesSectionsAndRefusesPathsAsNames) {
  ASSERT_EQ(win::ProfileSet(file(), u"A", u"k", u"1"), win::Status::Ok);
  ASSERT_EQ(win::ProfileSet(file(), u"B", u"k", u"2"), win::Status::Ok);
  ASSERT_EQ(win::ProfileDeleteSection(file(), u"a"), win::Status::Ok);
  EXPECT_EQ(win::ProfileSections(file()), std::vector<std::u16string>{u"B"});
  EXPECT_TRUE(win::ProfilePath(u"../x.ini").empty());
  EXPECT_TRUE(win::ProfilePath(u"sub\\x.ini").empty());
  EXPECT_EQ(win::ProfilePath(u"test.ini"), file());  // found without case
}

TEST_F(Ini, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i)
        win::ProfileSet(file(), u"S", win::Widen("k" + std::to_string(t) + "_" + std::to_string(i)), u"v");
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(win::ProfileKeys(file(), u"S").size(), 100u);
}

TEST_F(RootTest, RegistryKeysValuesAndSubKeys) {
  using win::Registry;
  const std::u16string hklm = u"HKEY_LOCAL_MACHINE";
  const std::u16string drivers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Drivers";
  ASSERT_EQ(Registry::SetValue(hklm, drivers + u"\\Model A", u"Driver", win::RegValue::Text(u"x\ty\\z")),
            win::Status::Ok);
  ASSERT_EQ(Registry::SetValue(hklm, drivers + u"\\Model B", u"Version", win::RegValue::Number(2)), win::Status::Ok);
  EXPECT_EQ(Registry::SubKeys(hklm, u"system\\currentcontrolset\\control\\print\\drivers"),
            (std::vector<std::u16string>{u"Model A", u"Model B"}));
  EXPECT_EQ(Registry::GetValue(hklm, drivers + u"\\model a", u"driver")->text, u"x\ty\\z");
  EXPECT_EQ(Registry::GetValue(hklm, drivers + u"\\Model B", u"Version")->number, 2u);
  EXPECT_EQ(Registry::DeleteKey(hklm, drivers), win::Status::Ok);
  EXPECT_FALSE(Registry::KeyExists(hklm, drivers + u"\\Model A"));
  EXPECT_TRUE(Registry::KeyExists(hklm, u"SYSTEM\\CurrentControlSet"));
  EXPECT_EQ(Registry::SetValue(u"HKEY_NOWHERE", u"a", u"b", win::RegValue::Number(1)), win::Status::NotFound);
}

fs::path Helper() { return testing_support::TestBinDir() / "platform_helper"; }

TEST(MainModule, BaseNameWithoutFolderOrExtensionAndItsSeam) {
  EXPECT_EQ(win::MainModuleBaseName(), u"platform_win_tests");
  win::SetMainModuleBaseNameForTest(u"spoolss");
  EXPECT_EQ(win::MainModuleBaseName(), u"spoolss");
  win::SetMainModuleBaseNameForTest(u"");
  EXPECT_EQ(win::MainModuleBaseName(), u"platform_win_tests");
}

TEST_F(RootTest, ArgumentsReachAStartedProgramUnchanged) {
  const std::vector<std::string> args = {"with space", "a,b,c", "\"quoted\"", "it's", "", "$HOME;`x`", "\\\\srv\\p"};
  fs::path out = root() / "args.out";
  std::vector<std::string> argv = {"helper", "args", out.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::unique_ptr<win::Process> p;
  ASSERT_EQ(win::Process::Start(Helper(), argv, &p), win::Status::Ok);
  ASSERT_EQ(p->Wait(10000), 0);
  std::string expect;
  for (const auto& a : args) expect += a + '\0';
  EXPECT_EQ(Slurp(out), expect);
}

// A started program's input-idle mark reaches its starter also when a
// process it forked marks for it and the program itself has ended (as the
// status monitor's start ends once its monitor is up), and stays seen. A
// program that ends without a mark, or one this process did not start, is
// never idle.
TEST_F(RootTest, AStartedProgramsIdleMarkReachesItsStarterAfterItEnded) {
  const fs::path pid_file = root() / "forked.pid";
  std::unique_ptr<win::Process> starter;
  ASSERT_EQ(win::Process::Start(Helper(), {"helper", "idle-in-fork", pid_file.string()}, &starter), win::Status::Ok);
  EXPECT_EQ(starter->Wait(20000), 0) << "the starter ends at once";
  EXPECT_TRUE(win::WaitForInputIdle(static_cast<uint32_t>(starter->pid()), 20000)) << "the forked process's mark";
  EXPECT_TRUE(win::WaitForInputIdle(static_cast<uint32_t>(starter->pid()), 0)) << "seen again";
  ASSERT_TRUE(helper_process::AwaitFile(pid_file)) << "the forked process's id";
  ::kill(std::stoi(Slurp(pid_file)), SIGKILL);

  std::unique_ptr<win::Process> unmarked;
  ASSERT_EQ(win::Process::Start(Helper(), {"helper", "write-file", (root() / "x").string(), "x"}, &unmarked),
            win::Status::Ok);
  EXPECT_EQ(unmarked->Wait(20000), 0);
  EXPECT_FALSE(win::WaitForInputIdle(static_cast<uint32_t>(unmarked->pid()), 20000));
  EXPECT_FALSE(win::WaitForInputIdle(win::CurrentProcessId(), 0)) << "not started by this process";

  // A link named by hand is no link: nothing is written into the file it
  // names, here standard output.
  const testing_support::ProgramRun forged = testing_support::RunProgram(
      "/bin/sh", {"-c", "BREVANT_IDLE_LINK=3 exec \"$0\" mark-idle 3>&1", Helper().string()});
  EXPECT_EQ(forged.exit_code, 0) << forged.err;
  EXPECT_EQ(forged.out, "");
}

TEST_F(RootTest, NamedMutexIsRecursiveForItsOwnerAndExcludesOtherThreads) {
  win::NamedMutex a(u"shared"), b(u"shared");
  ASSERT_EQ(a.Acquire(), win::Status::Ok);
  ASSERT_EQ(b.Acquire(0), win::Status::Ok);  // same thread, another handle
  win::Status seen = win::Status::Ok;
  std::thread([&] {
    win::NamedMutex c(u"shared");
    seen = c.Acquire(30);
  }).join();
  EXPECT_EQ(seen, win::Status::Timeout);
  EXPECT_EQ(b.Release(), win::Status::Ok);
  EXPECT_EQ(a.Release(), win::Status::Ok);
  EXPECT_EQ(a.Release(), win::Status::Invalid);
  std::thread([&] {
    win::NamedMutex c(u"shared");
    seen = c.Acquire(1000);
  }).join();
  EXPECT_EQ(seen, win::Status::Ok);  // the thread's end dropped c, which gave it back
}

TEST_F(RootTest, SharedMemoryIsZeroedForTheFirstOpenerOnly) {
  bool created = false;
  auto a = win::SharedMemory::Open(u"WATCHERInst", 64, &created);
  ASSERT_TRUE(a && created);
  static_cast<uint8_t*>(a->data())[3] = 7;
  auto b = win::SharedMemory::Open(u"WATCHERInst", 64, &created);
  ASSERT_TRUE(b);
  EXPECT_FALSE(created);
  EXPECT_EQ(static_cast<uint8_t*>(b->data())[3], 7);
  a.reset();
  b.reset();
  auto c = win::SharedMemory::Open(u"WATCHERInst", 64, &created);
  ASSERT_TRUE(c && created);
  EXPECT_EQ(static_cast<uint8_t*>(c->data())[3], 0);
}

TEST_F(RootTest, ModulesLoadByNameWithExportTableAndResources) {
  fs::copy_file(testing_support::TestBinDir() / "libplatform_testmod.so", win::DriversDir() / "libtestmod.so");
  win::ResourceWriter w;
  w.Add(6, 101, {'h', 0, 'i', 0});
  auto bytes = w.Build();
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(win::DriversDir() / "testmod.res", std::string(bytes.begin(), bytes.end()))));

  win::Module* m = nullptr;
  ASSERT_EQ(win::Module::Load(u"C:\\WINNT\\TESTMOD.DLL", &m), win::Status::Ok);
  auto answer = reinterpret_cast<int (*)()>(m->Symbol("TestModAnswer"));
  auto twin = reinterpret_cast<int (*)(int)>(m->Symbol("_TestModTwin@4"));
  ASSERT_TRUE(answer && twin);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(twin(1), 2);
  EXPECT_EQ(m->Symbol("malloc"), nullptr);  // a dependency's symbol is not the module's entry
  auto self = reinterpret_cast<void* (*)()>(m->Symbol("TestModSelf"));
  ASSERT_TRUE(self);
  EXPECT_EQ(self(), m);  // the entry routine was told its own module
  ASSERT_TRUE(m->resources());
  EXPECT_EQ(m->resources()->Find(6, 101)->size(), 4u);
  win::Module* again = nullptr;
  ASSERT_EQ(win::Module::Load(u"testmod", &again), win::Status::Ok);
  EXPECT_EQ(again, m);
  win::Module::Free(again);
  win::Module::Free(m);
  EXPECT_EQ(win::Module::Load(u"NOSUCH.DLL", &m), win::Status::NotFound);
  EXPECT_EQ(win::Module::Load(u"..", &m), win::Status::NotFound);
}

// A tool of the build takes its modules from the folder it names, its
// build's, and makes no root: a build is never taken for one.
TEST_F(RootTest, ModulesOfAToolsOwnFolderNeedNoRoot) {
  const fs::path own = root() / "build-drivers";
  fs::create_directories(own);
  fs::copy_file(testing_support::TestBinDir() / "libplatform_testmod.so", own / "libtestmod.so");
  const fs::path none = root() / "no-root";
  ::setenv("BREVANT_ROOT", none.c_str(), 1);
  win::Module::TakeModulesFrom(own);
  win::Module* m = nullptr;
  const win::Status loaded = win::Module::Load(u"TESTMOD.DLL", &m);
  win::Module::TakeModulesFrom({});
  ::setenv("BREVANT_ROOT", root().c_str(), 1);
  ASSERT_EQ(loaded, win::Status::Ok);
  EXPECT_EQ(m->path(), own / "libtestmod.so");
  win::Module::Free(m);
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(win::Module::Load(u"TESTMOD.DLL", &m), win::Status::NotFound);
}

TEST(ResourceFile, RejectsTablesReachingPastTheEnd) {
  win::ResourceWriter w;
  w.Add(300, 1, std::vector<uint8_t>(10, 1));
  auto good = w.Build();
  std::unique_ptr<win::ResourceTable> t;
  ASSERT_EQ(win::ResourceTable::Parse(good, &t), win::Status::Ok);
  for (size_t cut : {size_t(0), size_t(5), size_t(12), good.size() - 1}) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(win::ResourceTable::Parse(bad, &t), win::Status::BadFormat) << cut;
  }
  auto huge = good;
  huge[8] = 0xFF;  // entry count far past the file
  EXPECT_EQ(win::ResourceTable::Parse(huge, &t), win::Status::BadFormat);
}

// A file written by another hand: entries out of order and one (type, id)
// twice. The later of the two is found, lookups and ids go by type and id,
// and a table loaded from a file reads as one parsed from its bytes.
TEST_F(RootTest, ResourceTablesIndexAnyOrderAndTheLaterOfTwin) {
  std::vector<uint8_t> file = {'B', 'R', 'E', 'S', 1, 0, 0, 0, 4, 0, 0, 0};
  const uint32_t entries[4][2] = {{6, 9}, {2, 5}, {6, 1}, {2, 5}};  // type, id
  const size_t data = file.size() + 4 * 16;
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t v : {entries[i][0], entries[i][1], uint32_t(data + i), 1u})
      for (int b = 0; b < 4; ++b) file.push_back(static_cast<uint8_t>(v >> (8 * b)));
  for (uint8_t i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>('a' + i));
  const fs::path path = win::DriversDir() / "twins.res";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(path, std::string(file.begin(), file.end()))));

  std::unique_ptr<win::ResourceTable> parsed, loaded;
  ASSERT_EQ(win::ResourceTable::Parse(file, &parsed), win::Status::Ok);
  ASSERT_EQ(win::ResourceTable::Load(path, &loaded), win::Status::Ok);
  for (const auto* t : {parsed.get(), loaded.get()}) {
    EXPECT_EQ(t->Find(2, 5)->front(), 'd');
    EXPECT_EQ(t->Find(6, 1)->front(), 'c');
    EXPECT_EQ(t->Find(6, 9)->front(), 'a');
    EXPECT_FALSE(t->Find(6, 5));
    EXPECT_FALSE(t->FindEntry(3, 0));
    EXPECT_EQ(t->Ids(6), (std::vector<uint32_t>{1, 9}));
    EXPECT_EQ(t->Ids(2), (std::vector<uint32_t>{5}));
    EXPECT_TRUE(t->Ids(4).empty());
  }

  file.pop_back();  // the last entry's byte is gone
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(path, std::string(file.begin(), file.end()))));
  EXPECT_EQ(win::ResourceTable::Load(path, &loaded), win::Status::BadFormat);
  EXPECT_EQ(win::ResourceTable::Load(win::DriversDir() / "none.res", &loaded), win::Status::NotFound);
  EXPECT_EQ(win::ResourceTable::Load(win::DriversDir(), &loaded), win::Status::NotFound);
}

TEST(Clock, ManualClockAdvancesOnlyWhenTold) {
  win::ManualClock clock(5000);
  EXPECT_EQ(win::GetTickCount(), 5000u);
  win::Sleep(250);
  clock.Advance(10);
  EXPECT_EQ(win::GetTickCount(), 5260u);
}

}  // namespace
