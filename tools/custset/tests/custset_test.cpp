// CUSTSET: the offered options from the rules file, the option codes, and
// the option list with its note, log-off question, Defaults and Help.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "comsvc/cis_store.h"
#include "comsvc/testing/os_version_switch.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/session.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/custset/lib/custom_options.h"
#include "tools/custset/lib/custset_dialog.h"
#include "tools/custset/lib/embedded_resources.h"

namespace {

namespace fs = std::filesystem;

class Custset : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(custset::EmbeddedResources())));
  }
  void TearDown() override {
    ui::test::ClearScript();
    CSSetOSVersionForTest(3);
    RootTest::TearDown();
  }
  // The root's own rules file (the drivers are links into the build).
  fs::path Rules(const std::string& text) {
    const fs::path path = win::DriversDir() / "APPRULES.CFG";
    fs::remove(path);
    std::ofstream(path) << text;
    return path;
  }
  static uint16_t Common(const char16_t* key, bool* present = nullptr) {
    CISErr err = kCISOk;
    CrossInstanceStore common(&err, u"Common", kCISMain);
    char16_t text[16] = {};
    if (present) *present = common.RetrieveStr(key, text, 16) == kCISOk;
    return common.RetrieveWord(key);
  }
  static void SetCommon(const char16_t* key, uint16_t value) {
    CISErr err = kCISOk;
    CrossInstanceStore(&err, u"Common", kCISMain).StoreWord(key, value);
  }
  // The dialog up now, told apart by an item only it has.
  static int Showing() {
    ui::HWND d = ui::test::ModalDialog();
    if (!d) return 0;
    if (ui::GetDlgItem(d, 130)) return 120;
    if (ui::GetDlgItem(d, 132)) return 122;
    if (ui::GetDlgItem(d, 247)) return 121;
    return -1;
  }
};

std::vector<std::u16string> Keys(const std::vector<OfferedOption>& offered) {
  std::vector<std::u16string> keys;
  for (const OfferedOption& o : offered) keys.push_back(o.entry->key);
  return keys;
}

TEST_F(Custset, TheRulesFileChoosesTheOptionsAndTheirDefaults) {
  std::string all = "[ConfigDefault]\n";
  for (const OptionEntry& e : OptionTable()) all += win::ToUtf8(e.key) + "=1\n";
  std::vector<OfferedOption> offered = ReadOfferedOptions(Rules(all), 3);
  EXPECT_EQ(Keys(offered), (std::vector<std::u16string>{u"GrandelTechnology", u"Rectangles", u"Bidi", u"ScaleHatch",
                                                        u"ImageSharpening", u"TreatBlack", u"OptimizedKF",
                                                        u"NoIncreaseDryTime", u"NetBidi", u"FastTransDryTime"}));
  // The OS-specific section comes first; a value that is no digit gives 0.
  offered = ReadOfferedOptions(
      Rules("[ConfigDefault]\nBidi=0\nRectangles=x\n[ConfigDefault,2]\nBidi=1\n[ConfigDefault,1]\nNetBidi=1\n"), 3);
  ASSERT_EQ(Keys(offered), (std::vector<std::u16string>{u"Rectangles", u"Bidi"}));
  EXPECT_EQ(offered[0].fallback, 0);
  EXPECT_EQ(offered[1].fallback, 1);
  EXPECT_EQ(Keys(ReadOfferedOptions(Rules("[ConfigDefault,1]\nNetBidi=1\n"), 2)),
            (std::vector<std::u16string>{u"NetBidi"}));
  EXPECT_TRUE(ReadOfferedOptions(win::DriversDir() / "NONE.CFG", 3).empty());
  // A rule is read into 32 characters: a longer one offers nothing.
  EXPECT_EQ(Keys(ReadOfferedOptions(Rules("[ConfigDefault]\nBidi=1" + std::string(31, 'x') + "\nNetBidi=1" +
                                          std::string(32, 'x') + "\n"),
                                    3)),
            (std::vector<std::u16string>{u"Bidi"}));
  // The table's labels and restart flags.
  const uint16_t labels[] = {598, 603, 602, 599, 605, 606, 606, 610, 611, 600, 612, 604};
  const bool restarts[] = {true, true, false, false, false, false, false, true, false, false, false, true};
  for (size_t i = 0; i < OptionTable().size(); ++i) {
    EXPECT_EQ(OptionTable()[i].label, labels[i]) << i;
    EXPECT_EQ(OptionTable()[i].restart, restarts[i]) << i;
  }
}

TEST_F(Custset, OptionCodesSetOneOptionAndMayAskToLogOff) {
  Rules("[ConfigDefault]\nBidi=1\n");
  SetCommon(u"Rectangles", 0);
  std::vector<int> shown;
  ui::test::WhenIdle([&] {
    shown.push_back(Showing());
    ui::test::PressDlgItem(ui::test::ModalDialog(), 1);  // log off
  });
  EXPECT_EQ(RunCustset(u"182"), 0);
  EXPECT_EQ(shown, std::vector<int>{122});
  EXPECT_EQ(Common(u"Rectangles"), 1);
  EXPECT_EQ(ui::RecordedSessionEnds(), std::vector<uint32_t>{0});
  // Unchanged: no question. A code without a question: none either.
  ui::test::ClearScript();
  RunCustset(u"182");
  RunCustset(u"195");
  EXPECT_EQ(Common(u"Bidi"), 1);
  EXPECT_EQ(ui::RecordedSessionEnds().size(), 1u);
  // 221 changes nothing on NT, and sets "UseSystemSpooler" on Windows 95.
  bool present = true;
  RunCustset(u"221");
  Common(u"UseSystemSpooler", &present);
  EXPECT_FALSE(present);
  CSSetOSVersionForTest(2);
  Rules("[ConfigDefault]\nBidi=1\n");
  ui::test::WhenIdle([] { ui::test::PressDlgItem(ui::test::ModalDialog(), 2); });  // later
  RunCustset(u"221");
  EXPECT_EQ(Common(u"UseSystemSpooler"), 1);
  EXPECT_EQ(ui::RecordedSessionEnds().size(), 1u);
}

// Each code sets its key from the other value; a code with the restart
// question asks it, and its default button logs off.
TEST_F(Custset, EveryOptionCodeSetsItsKey) {
  CSSetOSVersionForTest(2);  // 221 and 222 act on Windows 95 only
  Rules("[ConfigDefault]\nBidi=1\n");
  struct Code {
    const char16_t* code;
    const char16_t* key;
    uint16_t value;
    bool asks;
  };
  const Code codes[] = {
      {u"182", u"Rectangles", 1, true},         {u"184", u"Rectangles", 0, true},
      {u"188", u"GrandelTechnology", 1, true},  {u"183", u"GrandelTechnology", 0, true},
      {u"189", u"ImageSharpening", 1, false},   {u"190", u"ImageSharpening", 0, false},
      {u"191", u"TreatBlack", 1, false},        {u"192", u"TreatBlack", 0, false},
      {u"193", u"UserModeText", 1, true},       {u"194", u"UserModeText", 0, true},
      {u"195", u"Bidi", 1, false},              {u"196", u"Bidi", 0, false},
      {u"197", u"ScaleHatch", 1, false},        {u"198", u"ScaleHatch", 0, false},
      {u"221", u"UseSystemSpooler", 1, true},   {u"222", u"UseSystemSpooler", 0, true},
      {u"223", u"NoIncreaseDryTime", 1, false}, {u"224", u"NoIncreaseDryTime", 0, false},
      {u"225", u"NetBidi", 1, false},           {u"226", u"NetBidi", 0, false},
  };
  for (const Code& c : codes) {
    SCOPED_TRACE(win::ToUtf8(c.code));
    SetCommon(c.key, c.value ? 0 : 1);
    const size_t ends = ui::RecordedSessionEnds().size();
    EXPECT_EQ(RunCustset(c.code), 0);
    EXPECT_EQ(Common(c.key), c.value);
    EXPECT_EQ(ui::RecordedSessionEnds().size() - ends, c.asks ? 1u : 0u);
  }
}

TEST_F(Custset, TheListShowsTheOfferedOptionsAndStoresThem) {
  Rules("[ConfigDefault]\nBidi=1\nRectangles=0\n");
  SetCommon(u"Rectangles", 0);
  std::vector<int> shown;
  // The note, then the list (an argument that is no option code opens it too).
  ui::test::WhenIdle([&] {
    shown.push_back(Showing());
    ui::test::PressDlgItem(ui::test::ModalDialog(), 1);
  });
  ui::test::WhenIdle([&] {
    ui::HWND d = ui::test::ModalDialog();
    shown.push_back(Showing());
    EXPECT_EQ(ui::IsDlgButtonChecked(d, 247), 0u);  // Rectangles, stored 0
    EXPECT_EQ(ui::IsDlgButtonChecked(d, 248), 1u);  // Bidi, absent: its default
    for (int id = 249; id <= 256; ++id) EXPECT_FALSE(ui::IsWindowVisible(ui::GetDlgItem(d, id))) << id;
    // Minimised, the list shows the program icon.
    const ui::LRESULT icon = ui::SendMessageW(d, ui::WM_QUERYDRAGICON, 0, 0);
    EXPECT_NE(icon, 0);
    EXPECT_EQ(icon, ui::GetClassLongPtrW(d, ui::GCLP_HICON));
    const fs::path png = testing_support::TestBinDir() / "snapshots" / "custset_options.png";
    fs::create_directories(png.parent_path());
    EXPECT_EQ(ui::SnapshotWindow(d, png), win::Status::Ok);
    ui::test::PressDlgItem(d, 53);   // help
    ui::test::PressDlgItem(d, 247);  // Rectangles on: a restart option changed
    ui::test::PressDlgItem(d, 1);
  });
  ui::test::WhenIdle([&] {
    shown.push_back(Showing());
    ui::test::PressDlgItem(ui::test::ModalDialog(), 2);  // not now
  });
  RunCustset(u"999");
  EXPECT_EQ(shown, (std::vector<int>{120, 121, 122}));
  EXPECT_EQ(Common(u"Rectangles"), 1);
  EXPECT_EQ(Common(u"Bidi"), 1);
  EXPECT_TRUE(ui::RecordedSessionEnds().empty());
  const auto help = ui::RecordedHelpCalls();
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].file, u"CUSTSET.hlp");
  EXPECT_EQ(help[0].command, 3u);
  EXPECT_EQ(help[1].command, ui::HELP_QUIT);
}

TEST_F(Custset, DefaultsCancelAndTheNotesCancel) {
  Rules("[ConfigDefault]\nBidi=1\nScaleHatch=0\n");
  SetCommon(u"Bidi", 0);
  SetCommon(u"ScaleHatch", 1);
  ui::test::WhenIdle([] { ui::test::PressDlgItem(ui::test::ModalDialog(), 1); });
  ui::test::WhenIdle([] {
    ui::HWND d = ui::test::ModalDialog();
    ui::test::PressDlgItem(d, 241);
    EXPECT_EQ(ui::IsDlgButtonChecked(d, 247), 1u);  // Bidi's default
    EXPECT_EQ(ui::IsDlgButtonChecked(d, 248), 0u);
    ui::test::PressDlgItem(d, 2);
  });
  RunCustset(u"");
  EXPECT_EQ(Common(u"Bidi"), 0);  // cancelled: nothing stored
  // Cancel in the note ends the program before the list.
  std::vector<int> shown;
  ui::test::WhenIdle([&] {
    shown.push_back(Showing());
    ui::test::PressDlgItem(ui::test::ModalDialog(), 2);
  });
  RunCustset(u"");
  EXPECT_EQ(shown, std::vector<int>{120});
}

TEST_F(Custset, WithoutRulesAWarningNamesTheFile) {
  fs::remove(win::DriversDir() / "APPRULES.CFG");
  EXPECT_EQ(RunCustset(u""), 0);
  const auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"APPRULES.CFG"), std::u16string::npos);
  EXPECT_EQ(boxes[0].caption, u"Custom Settings");
  const auto program = testing_support::BuildDriversDir() / "custset";
  EXPECT_EQ(testing_support::RunProgram(program, {"--help"}).exit_code, 0);
  EXPECT_EQ(testing_support::RunProgram(program, {"--bogus"}).exit_code, 2);
  for (const char* bad : {"999", "-1", "abc", "179", "200", "220", "250", "0182", "182 x"}) {
    const testing_support::ProgramRun run = testing_support::RunProgram(program, {bad});
    EXPECT_EQ(run.exit_code, 2) << bad;
    EXPECT_NE(run.err.find("is not a link code"), std::string::npos) << run.err;
  }
  // Windows are headless: started by hand without rules it says why no list
  // shows, naming the file.
  const testing_support::ProgramRun none = testing_support::RunProgram(program, {});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_NE(none.err.find("no custom settings are offered: the rules file " +
                          (win::DriversDir() / "APPRULES.CFG").string() + " is missing or lists none"),
            std::string::npos)
      << none.err;
  // The ends of both ranges are link codes: the list shows (221 is an option
  // code, which sets nothing here) and ends with its default button, and the
  // program says what it showed.
  Rules("[ConfigDefault]\nBidi=1\nRectangles=0\n");
  for (const char* code : {"", "180", "199", "221", "249"}) {
    const testing_support::ProgramRun run =
        testing_support::RunProgram(program, *code ? std::vector<std::string>{code} : std::vector<std::string>{});
    EXPECT_EQ(run.exit_code, 0) << code << ": " << run.err;
    if (std::string(code) == "221") continue;
    EXPECT_NE(run.out.find("showed (x: on):\n  [ ] Print rectangles as filled areas\n"
                           "  [x] Two-way communication with the printer\n"),
              std::string::npos)
        << code << ": " << run.out;
    EXPECT_NE(run.out.find("the list ended with OK, which stored the settings as shown"), std::string::npos)
        << run.out;
  }
}

}  // namespace
