/*
 * Runs the whole of setup on a prepared medium and judges it by its exit code, the logged message
 * boxes, the target folder and the engine's record. Exit code 1 comes from a completed run but
 * also from a failed system check, so the tests need the other signs to tell the two apart. Cases
 * that change the medium call StandardMedium first and then replace single files or the
 * configuration.
 */
#include <zlib.h>

#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/win/drives.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/security.h"
#include "platform/win/system_info.h"
#include "setup/tests/setup_fixture.h"

namespace setup_test {
namespace {

using ui::test::MessageBoxLog;

TEST_F(SetupTest, FailedSystemCheckShowsItsMessageAndAnswers1) {
  StandardMedium();
  for (const win::SystemVersion v : {win::SystemVersion{win::kPlatformWin32NT, 3, 51},
                                     win::SystemVersion{win::kPlatformWindows, 4, 10},
                                     win::SystemVersion{win::kPlatformWin32s, 3, 10}}) {
    // Empties the message log, so that exactly one box must come from this round.
    ui::test::ClearScript();
    ASSERT_TRUE(win::Ok(win::SetSystemVersion(v)));
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].caption, u"Installation Error");
    EXPECT_EQ(MessageBoxLog()[0].text.substr(0, 41), u"You are trying to run the wrong version o");
    // The mask keeps only the icon bits of the box type and leaves the buttons and other flags
    // unchecked.
    EXPECT_EQ(MessageBoxLog()[0].type & 0xF0, ui::MB_ICONWARNING);
  }
  // The check comes before any copying: three refused runs have not even made the target folder.
  EXPECT_FALSE(fs::exists(Target()));
  // Windows NT 3.10 and 5.0 pass.
  ASSERT_TRUE(win::Ok(win::SetSystemVersion({win::kPlatformWin32NT, 5, 0})));
  ui::test::ClearScript();
  // The code is 1 here as well; only the empty log shows that the system check passed.
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(SetupTest, NoAdministratorShowsItsMessageInTheSystemLanguageAndAnswers0) {
  StandardMedium();
  ASSERT_TRUE(win::Ok(win::SetUserAdministrator(false)));
  ASSERT_TRUE(win::Ok(win::SetSystemDefaultLangID(0x0407)));
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  EXPECT_EQ(MessageBoxLog()[0].caption, u"Installationsfehler");
  EXPECT_EQ(MessageBoxLog()[0].text.substr(0, 35), u"Sie haben keine Administratorrechte");
  EXPECT_FALSE(fs::exists(Target()));
  // With false the fixture does not wait five seconds for a record that should not come.
  EXPECT_TRUE(EngineRun(false).empty());
}

TEST_F(SetupTest, CopiesBothListsAndStartsTheEngineInTheTarget) {
  StandardMedium();
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(MessageBoxLog().empty());
  EXPECT_EQ(Read(Target() / "README.TXT"), "read me");
  EXPECT_EQ(Read(Target() / "LANG.TXT"), "english");
  const std::vector<std::string> run = EngineRun();
  // Five lines: the working folder, the program's own name and three arguments.
  ASSERT_EQ(run.size(), 5u);
  // canonical resolves links, so the target compares equal to the working folder the engine
  // recorded.
  EXPECT_EQ(fs::path(run[0]), fs::canonical(Target()));
  EXPECT_EQ(fs::path(run[1]).filename(), "ENGINE.EXE");
  EXPECT_EQ(run[2], "-DInstallSteps=%'pre-Install'$(PrinterModelName),optional'post-Install%string");
  EXPECT_EQ(run[3], "-D");
  // The medium's path holds a blank and must still arrive inside a single argument, with its
  // closing separator.
  EXPECT_EQ(run[4], "SOURCEPATH=," + (medium() / "").string() + ",string");
}

TEST_F(SetupTest, LanguageLibraryNamesTheFolder) {
  StandardMedium();
  // With FRA in this file, LANG.TXT is taken from the medium's FRA folder instead of the medium
  // itself.
  ASSERT_TRUE(win::WriteFileAtomic(win::RootFolder("installer") / "language", "FRA\n") == win::Status::Ok);
  EXPECT_EQ(Run(), 1);
  // Copied by its file name alone.
  EXPECT_EQ(Read(Target() / "LANG.TXT"), "francais");
  EXPECT_FALSE(fs::exists(Target() / "FRA"));
}

TEST_F(SetupTest, QrtTakesTheEditionFolderWhereItHoldsTheFile) {
  // The three spellings show that the value is compared without regard to case.
  for (const char* qrt : {"TRUE", "true", "TrUe"}) {
    SCOPED_TRACE(qrt);
    // StandardMedium cannot copy over existing files, and a target left from the round before
    // could satisfy the checks below.
    fs::remove_all(medium());
    fs::remove_all(Target());
    fs::create_directories(medium());
    StandardMedium({{"QRT", qrt}}, {"LANG.TXT", "OTHER.TXT"});
    MediumFile("OTHER.TXT", "plain");
    // The edition needs no setup-language library.
    fs::remove(medium() / "CVK4TI2.DLL");
    // Writes the configuration again without CVK4TI2.DLL in the common list, because a listed file
    // that is missing would fail the copy.
    Config({{"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"}, {"QRT", qrt}},
           {"ENGINE.EXE", "README.TXT"}, {"LANG.TXT", "OTHER.TXT"});
    EXPECT_EQ(Run(), 1);
    // The medium has QRT/LANG.TXT but no QRT/OTHER.TXT, so the first comes from the edition folder
    // and the second from the medium itself.
    EXPECT_EQ(Read(Target() / "LANG.TXT"), "edition");
    EXPECT_EQ(Read(Target() / "OTHER.TXT"), "plain");
  }
}

TEST_F(SetupTest, WithoutTheLanguageLibraryOnlyTheCommonFilesAreCopied) {
  StandardMedium();
  // The library stays on the medium but is no longer listed, so it does not reach the target. The
  // common files are copied before that matters, then the run ends with 0 and no language files.
  Config({{"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"}},
         {"ENGINE.EXE", "README.TXT"}, {"LANG.TXT"});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Read(Target() / "README.TXT"), "read me");
  EXPECT_FALSE(fs::exists(Target() / "LANG.TXT"));
  EXPECT_TRUE(EngineRun(false).empty());
}

TEST_F(SetupTest, CompressedSourceIsDecompressed) {
  StandardMedium();
  // Only README.TX_ is left, the name with its last character replaced by an underscore. The
  // configuration still asks for README.TXT, and the copy must carry that name and the unpacked
  // text.
  fs::remove(medium() / "README.TXT");
  const std::string text(3000, 'z');
  gzFile gz = gzopen((medium() / "README.TX_").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(Target() / "README.TXT"), text);
}

TEST_F(SetupTest, DivisionIdIsCutToSixCharacters) {
  StandardMedium({{"DIVID", "CVK4ABCD"}});
  // "CVK4ABCD" is cut to "CVK4AB", which names both the library, CVK4ABTI2.DLL, and the target
  // folder, C:\CVK4AB. StandardMedium wrote the library under the uncut usual name, hence the
  // rename.
  fs::rename(medium() / "CVK4TI2.DLL", medium() / "CVK4ABTI2.DLL");
  Config({{"DIVID", "CVK4ABCD"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"}},
         {"ENGINE.EXE", "CVK4ABTI2.DLL", "README.TXT"}, {"LANG.TXT"});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(win::DrivePath("C:\\CVK4AB\\README.TXT")), "read me");
}

// A file list reads keys "0" to "49" and each value up to its 260th
// character: a longer path is taken as its first 260 characters, and a
// 51st key is not read.
TEST_F(SetupTest, FileListsReadFiftyKeysOf260Characters) {
  StandardMedium();
  // The file names stay short enough for the target folder's file system.
  const std::string onBound = std::string(200, 'S') + "\\" + std::string(59, 'a');     // 260
  const std::string past = std::string(200, 'T') + "\\" + std::string(59, 'b') + "B";  // 261
  MediumFile(std::string(200, 'S') + "/" + std::string(59, 'a'), "on the bound");
  // Both the 59-letter name and the one with the extra B exist with different texts, so the copied
  // text tells which of them setup opened.
  MediumFile(std::string(200, 'T') + "/" + std::string(59, 'b') + "B", "whole");
  MediumFile(std::string(200, 'T') + "/" + std::string(59, 'b'), "cut");
  std::vector<std::string> common = {"ENGINE.EXE", "CVK4TI2.DLL", onBound, past};
  // Fills keys 4 to 48, so that LAST.TXT lands exactly on key 49, the last one read.
  while (common.size() < 49) {
    common.push_back("F" + std::to_string(common.size()) + ".TXT");
    MediumFile(common.back(), "f");
  }
  MediumFile("LAST.TXT", "fiftieth");
  common.push_back("LAST.TXT");     // key 49
  common.push_back("NOTHERE.TXT");  // key 50: a missing file would fail the copy
  Config({{"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"}}, common,
         {"LANG.TXT"});
  ASSERT_EQ(onBound.size(), 260u);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(Target() / std::string(59, 'a')), "on the bound");
  EXPECT_EQ(Read(Target() / std::string(59, 'b')), "cut");
  EXPECT_FALSE(fs::exists(Target() / (std::string(59, 'b') + "B")));
  EXPECT_EQ(Read(Target() / "LAST.TXT"), "fiftieth");
  EXPECT_EQ(Read(Target() / "LANG.TXT"), "english");
}

// Mends: an earlier failed copy fails the step; names that would leave the
// medium or the target folder are refused; nothing is started then.
TEST_F(SetupTest, RefusedConfigurationsCopyNothingAndStartNothing) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> information;
    std::vector<std::string> common;
  };
  const std::map<std::string, std::string> good = {
      {"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"}};
  // Copies the good values and changes one, so that each case has a single reason to be refused.
  auto with = [&](const char* key, const char* value) {
    auto m = good;
    m[key] = value;
    return m;
  };
  const std::vector<std::string> files = {"ENGINE.EXE", "CVK4TI2.DLL", "README.TXT"};
  const Case cases[] = {
      {"missing product", with("PRODUCT", ""), files},
      {"division id with ..", with("DIVID", ".."), files},
      {"division id with a separator", with("DIVID", "A\\B"), files},
      {"engine with a drive", with("InstallName", "D:ENG.EXE"), files},
      {"engine in another folder", with("InstallName", "..\\ENG.EXE"), files},
      {"missing file before the last", good, {"ENGINE.EXE", "NOTHERE.TXT", "CVK4TI2.DLL", "README.TXT"}},
      {"entry with ..", good, {"ENGINE.EXE", "..\\secret", "CVK4TI2.DLL"}},
      {"absolute entry", good, {"ENGINE.EXE", "\\etc\\passwd", "CVK4TI2.DLL"}},
      {"entry with a drive", good, {"ENGINE.EXE", "C:\\boot.ini", "CVK4TI2.DLL"}},
  };
  StandardMedium();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts every case without a target, so that files from an earlier one cannot blur the check.
    fs::remove_all(Target());
    Config(c.information, c.common, {"LANG.TXT"});
    EXPECT_EQ(Run(), 0);
    // Language files follow the common ones, so a missing LANG.TXT shows that the run stopped
    // before them.
    EXPECT_FALSE(fs::exists(Target() / "LANG.TXT"));
  }
  EXPECT_TRUE(EngineRun(false).empty());
}

}  // namespace
}  // namespace setup_test
