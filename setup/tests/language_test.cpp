/*
 * Tests the language choice through whole setup runs, the parsing of language entries, and the
 * look of both windows. Because a run waits inside the language window, each test queues its input
 * first and then starts the run. Files of the same name hold different texts in different folders,
 * so the content of a copied file tells which folder it came from.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/drives.h"
#include "platform/win/file_util.h"
#include "platform/win/text.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "setup/language_window.h"
#include "setup/messages.h"
#include "setup/preparing_window.h"
#include "setup/setup_config.h"
#include "setup/tests/setup_fixture.h"

namespace setup_test {
namespace {

using namespace ui;

// Chooses list entry `index` in the language window when it waits, and
// counts how often it was shown.
void ChooseWhenShown(int index, int* shown) {
  test::WhenIdle([index, shown] {
    HWND dlg = FindWindowW(nullptr, u"CV");
    ASSERT_NE(dlg, nullptr);
    ++*shown;
    // The three entries come from the language file that LanguageIni writes, so a test must call
    // it before the window can open.
    EXPECT_EQ(SendDlgItemMessageW(dlg, setup::kLanguageList, CB_GETCOUNT, 0, 0), 3);
    test::Choose(GetDlgItem(dlg, setup::kLanguageList), index);
    test::PressDlgItem(dlg, setup::kLanguageOk);
  });
}

TEST_F(SetupTest, LanguageWindowIsShownOnceAndItsChoiceServesEveryEntry) {
  StandardMedium({{"ShowLangSel", "1"}, {"LanguageIniFile", "LANGS.INI"}}, {"LANG.TXT", "MORE.TXT"});
  LanguageIni();
  // The same name at the root and under FRA: "plus" in the target proves the language folder was
  // used, "more" that the plain entry was.
  MediumFile("MORE.TXT", "more");
  MediumFile("FRA/MORE.TXT", "plus");
  // The library names a folder the medium does not have.
  ASSERT_EQ(win::WriteFileAtomic(win::RootFolder("installer") / "language", "ITA"), win::Status::Ok);
  // The value -1 also covers the sign in ConfigInt; without it the minus would end the number at 0
  // and nothing would be asked.
  for (const char* show : {"1", "-1"}) {  // any value but 0 asks
    SCOPED_TRACE(show);
    Config({{"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"},
            {"ShowLangSel", show}, {"LanguageIniFile", "LANGS.INI"}},
           {"ENGINE.EXE", "CVK4TI2.DLL", "README.TXT"}, {"LANG.TXT", "MORE.TXT"});
    int shown = 0;
    ChooseWhenShown(1, &shown);
    EXPECT_EQ(Run(), 1);
    // Two language-dependent entries but one window: the second entry reuses the stored choice.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Read(Target() / "LANG.TXT"), "francais");
    EXPECT_EQ(Read(Target() / "MORE.TXT"), "plus");
    const std::vector<std::string> run = EngineRun();
    ASSERT_EQ(run.size(), 7u);
    EXPECT_EQ(run[5], "-D");
    // The last two of the seven arguments hand the chosen folder on to the engine.
    EXPECT_EQ(run[6], "LANGPATH=,FRA\\,string");
    ui::test::ClearScript();
    // The record of the engine's run and the target folder are removed, so the next round cannot
    // pass on files left by this one.
    fs::remove(win::RootFolder("installer") / "engine-run");
    fs::remove_all(Target());
  }
}

// The shell counts when its code is neither 0 nor 0xFFFF, and is looked
// for only when "DetectShell" is above 0.
TEST_F(SetupTest, DetectedShellAsksForTheLanguage) {
  StandardMedium({{"DetectShell", "1"}, {"LanguageIniFile", "LANGS.INI"}});
  LanguageIni();
  // The shell's libraries on drive C; their code comes from the row.
  const fs::path shell = win::DrivePath("C:\\RICHWIN");
  fs::create_directories(shell);
  // One test library serves under both names, because ShellCode loads both before it asks for the
  // code.
  for (const char* name : {"WSE32.DLL", "WSECM32.DLL"})
    fs::copy_file(testing_support::TestBinDir() / "libshell_standin.so", shell / name);
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\SRS\\Richwin for NT\\CurrentVersion",
                                    u"PathName", win::RegValue::Text(u"C:\\RICHWIN")),
            win::Status::Ok);
  // The codes 1 and 0xFFFE are the nearest neighbours of the two values that mean no shell. The
  // last row has a valid code but DetectShell 0, so the search must not even start.
  const struct {
    const char* detect;
    const char* code;
    int shown;
  } cases[] = {{"1", "0x0404", 1}, {"1", "1", 1},      {"1", "0xFFFE", 1},
               {"1", "0", 0},      {"1", "0xFFFF", 0}, {"0", "0x0404", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("DetectShell ") + c.detect + ", code " + c.code);
    Config({{"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"},
            {"DetectShell", c.detect}, {"LanguageIniFile", "LANGS.INI"}},
           {"ENGINE.EXE", "CVK4TI2.DLL", "README.TXT"}, {"LANG.TXT"});
    ASSERT_EQ(win::WriteFileAtomic(win::RootFolder("installer") / "shell-code", c.code), win::Status::Ok);
    int shown = 0;
    ChooseWhenShown(1, &shown);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(shown, c.shown);
    // Without a detected shell the entry is copied from the root of the medium, which holds the
    // English text.
    EXPECT_EQ(Read(Target() / "LANG.TXT"), c.shown ? "francais" : "english");
    // In rounds without a window the queued step has not run, and it points to this round's
    // `shown`, so it must not survive into the next one.
    ui::test::ClearScript();
  }
}

TEST_F(SetupTest, LanguageEntriesAndTheirListTexts) {
  StandardMedium({{"LanguageIniFile", "LANGS.INI"}});
  setup::SetupState s;
  s.setupFolder = medium() / "";
  // ReadSetupConfig is not called here, so the path that ConfigValue reads from is set by hand.
  s.configPath = medium() / "cvkins.cfg";
  struct Case {
    const char16_t* value;
    bool ok;
    const char16_t* folder;
    const char16_t* text;
  };
  // The fields are folder, first name and second name, and the list shows "second (first)". A name
  // that is blank or begins with a blank is left out of the text, as the ENU and DEU rows show. A
  // folder that is unusable or lacks the file leaves an entry valid with an empty folder, whereas
  // a missing or empty name makes it invalid.
  const Case cases[] = {
      {u"FRA,French,Francais,", true, u"FRA", u"Francais (French)"},
      {u"ENU,English, ,", true, u"ENU", u"English"},
      {u"DEU, Deutsch,German,", true, u"", u"German"},  // no DEU\LANG.TXT on the medium
      {u"..,A,B,", true, u"", u"B (A)"},
      {u"FRA,French,", false, u"", u""},
      {u"FRA,,Francais,", false, u"", u""},
  };
  for (const Case& c : cases) {
    setup::LanguageEntry e;
    ASSERT_EQ(setup::ParseLanguageEntry(s, c.value, &e), c.ok) << win::ToUtf8(c.value);
    // A refused entry promises nothing about its fields, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(e.folder, c.folder) << win::ToUtf8(c.value);
    EXPECT_EQ(setup::LanguageListText(e), c.text) << win::ToUtf8(c.value);
  }
}

TEST_F(SetupTest, WindowSnapshots) {
  StandardMedium({{"LanguageIniFile", "LANGS.INI"}});
  LanguageIni();
  setup::SetupState s;
  s.setupFolder = medium() / "";
  s.configPath = medium() / "cvkins.cfg";
  // The code 0x201 picks the English row, which the title below is compared with.
  s.messageRow = setup::MessageRowIndex(0x201);
  setup::ShowPreparingWindow(s);
  ASSERT_NE(s.preparing, nullptr);
  EXPECT_EQ(GetDlgItem(s.preparing, 1004) != nullptr, true);
  char16_t title[64] = {};
  GetWindowTextW(s.preparing, title, 64);
  EXPECT_EQ(std::u16string(title), u"CV Brevant Setup Wizard");
  RECT r{};
  GetWindowRect(s.preparing, &r);
  // Centring must not push the window off the left or top edge of the desktop.
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  const fs::path dir = testing_support::TestBinDir() / "snapshots";
  fs::create_directories(dir);
  EXPECT_EQ(SnapshotWindow(s.preparing, dir / "setup_1708_preparing.png"), win::Status::Ok);

  // Queued before ChooseLanguage is called, since that call returns only after the window has been
  // answered.
  test::WhenIdle([&] {
    HWND dlg = FindWindowW(nullptr, u"CV");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(SnapshotWindow(dlg, dir / "setup_1100_language.png"), win::Status::Ok);
    test::PressDlgItem(dlg, setup::kLanguageOk);
  });
  setup::ChooseLanguage(s);
  // The preparing window made way for the language window.
  EXPECT_EQ(s.preparing, nullptr);
  // OK was pressed without touching the list, so the first entry counts as chosen.
  EXPECT_EQ(s.chosenLanguage, 0);
  ASSERT_EQ(s.languages.size(), 3u);
  // Index 1 is the entry that ChooseWhenShown picks in the tests above, hence their French files.
  EXPECT_EQ(s.languages[1].folder, u"FRA");
  setup::DestroySetupWindows(s);
}

}  // namespace
}  // namespace setup_test
