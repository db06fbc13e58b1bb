#include <fstream>

#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"
#include "platform/win/shell_folders.h"
#include "platform/win/text.h"
#include "setup/lnkclean.h"

namespace {

namespace fs = std::filesystem;

class LnkCleanTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    const fs::path cvk4 = win::DrivePath("C:\\CVK4");
    fs::create_directories(cvk4);
    fs::copy_file(testing_support::TestBinDir() / "strpack2.res", cvk4 / "STRPACK2.DLL");
    startup_ = win::DrivePath(win::ToUtf8(win::SHGetSpecialFolderPathW(win::kCsidlCommonStartup, true)));
    ASSERT_FALSE(startup_.empty());
    for (const char* name : {"CV Brevant Status Monitor.LNK", "CV Brevant Print Assistant.lnk",
                             "CV Brevant Toolbox.LNK", "Other.LNK"})
      std::ofstream(startup_ / name) << "link";
    std::ofstream(startup_.parent_path() / "Important.LNK") << "keep";
  }
  bool Has(const char* name) const { return fs::exists(startup_ / name); }
  int Run(const char16_t* line) { return setup::RunLnkClean(line); }

  fs::path startup_;
};

TEST_F(LnkCleanTest, RemovesTheNamedShortcuts) {
  EXPECT_EQ(Run(u"/I STARTUP x 300 301"), 1);
  EXPECT_FALSE(Has("CV Brevant Status Monitor.LNK"));
  EXPECT_FALSE(Has("CV Brevant Print Assistant.lnk"));  // found without regard to case
  EXPECT_TRUE(Has("CV Brevant Toolbox.LNK"));
  EXPECT_TRUE(Has("Other.LNK"));
  // A shortcut already gone is no failure; "/i" and a second blank do too.
  EXPECT_EQ(Run(u"/i  startup x 300 302"), 1);
  EXPECT_FALSE(Has("CV Brevant Toolbox.LNK"));
  // The character after the switch letter is skipped, whatever it is.
  std::ofstream(startup_ / "CV Brevant Print Assistant.lnk") << "link";
  EXPECT_EQ(Run(u"/I:STARTUP x 301"), 1);
  EXPECT_FALSE(Has("CV Brevant Print Assistant.lnk"));
}

TEST_F(LnkCleanTest, WhatLeavesTheFolderUntouched) {
  struct Case {
    const char16_t* line;
    int exit;
  };
  for (const Case& c : {Case{u"", 0}, Case{u"STARTUP x 300", 1}, Case{u"/X STARTUP x 300", 1},
                        Case{u"/I OTHER x 300", 1}, Case{u"/I", 1}, Case{u"/I ", 1}, Case{u"/I STARTUP", 1},
                        Case{u"/I STARTUP x 310", 1}}) {
    EXPECT_EQ(Run(c.line), c.exit) << win::ToUtf8(c.line);
    EXPECT_TRUE(Has("CV Brevant Status Monitor.LNK"));
  }
  // A string that names a path is not deleted.
  EXPECT_TRUE(fs::exists(startup_.parent_path() / "Important.LNK"));
  // The program keeps the installer's exit code and names what it was given.
  const testing_support::ProgramRun run =
      testing_support::RunProgram(testing_support::BuildDriversDir() / "lnkclean", {"/I"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("\"/I\" is not /I STARTUP WORD ID"), std::string::npos) << run.err;
  // An empty word is a command line without a removal, not none at all.
  const testing_support::ProgramRun empty =
      testing_support::RunProgram(testing_support::BuildDriversDir() / "lnkclean", {""});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("\"\" is not /I STARTUP WORD ID"), std::string::npos) << empty.err;
  // Ids are 16-bit: 65535 is looked up (and has no string), 65536 is refused.
  for (const auto& [id, code] : {std::pair{"65535", 0}, std::pair{"65536", 1}}) {
    const testing_support::ProgramRun r = testing_support::RunProgram(
        testing_support::BuildDriversDir() / "lnkclean", {"/I", "STARTUP", "x", id});
    EXPECT_EQ(r.exit_code, code) << id << ": " << r.err;
    EXPECT_EQ(r.err.find("is not a string number") != std::string::npos, code == 1) << r.err;
  }
  EXPECT_TRUE(Has("CV Brevant Status Monitor.LNK"));
}

TEST_F(LnkCleanTest, IdWithoutStringStopsTheRemovalThere) {
  EXPECT_EQ(Run(u"/I STARTUP x 300 999 301"), 0);
  EXPECT_FALSE(Has("CV Brevant Status Monitor.LNK"));
  EXPECT_TRUE(Has("CV Brevant Print Assistant.lnk"));
}

TEST_F(LnkCleanTest, WithoutTheStringLibraryNothingIsRemoved) {
  fs::remove(win::DrivePath("C:\\CVK4\\STRPACK2.DLL"));
  EXPECT_EQ(Run(u"/I STARTUP x 300"), 0);
  EXPECT_TRUE(Has("CV Brevant Status Monitor.LNK"));
}

TEST_F(LnkCleanTest, LongLinesAreCutTo144Characters) {
  std::u16string line = u"/I STARTUP x";
  while (line.size() < 142) line += u" 302";
  line += u" 300";  // past character 144
  EXPECT_EQ(Run(line.c_str()), 1);
  EXPECT_FALSE(Has("CV Brevant Toolbox.LNK"));
  EXPECT_TRUE(Has("CV Brevant Status Monitor.LNK"));
  // A code that ends on character 144 counts; one that ends on 145 is cut.
  for (const char16_t* name : {u"xx", u"x"}) {
    line = std::u16string(u"/I STARTUP ") + name;
    for (int k = 0; k < 32; ++k) line += u" 302";
    line += u" 300";
    SCOPED_TRACE(line.size());
    Run(line.c_str());
    EXPECT_EQ(Has("CV Brevant Status Monitor.LNK"), line.size() > 144);
  }
}

}  // namespace
