// Fixed values of the set-up windows checked as the numbers themselves.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/gdi.h"
#include "platform/win/text.h"
#include "setup/language_window.h"
#include "setup/messages.h"
#include "setup/setup_config.h"
#include "setup/preparing_window.h"
#include "setup/setup_state.h"
#include "setup/tests/setup_fixture.h"

namespace setup_test {
namespace {

using namespace ui;

// Only Japanese (language code 0x11) asks the preparing window's fonts for
// the Shift-JIS character set (128); its neighbours keep the dialog's own.
TEST_F(SetupTest, PreparingWindowFontsTakeShiftJisOnlyForJapanese) {
  const struct {
    uint32_t language;
    BYTE charset;
  } cases[] = {{0x11, 128}, {0x10, 1}, {0x12, 1}, {0x09, 1}};  // 1: the dialog font's own
  for (const auto& c : cases) {
    setup::SetupState s;
    s.messageRow = setup::MessageRowIndex(0x201);
    s.languageCode = c.language;
    setup::ShowPreparingWindow(s);
    ASSERT_NE(s.preparing, nullptr);
    for (HFONT f : {s.boldFont, s.bodyFont}) {
      LOGFONTW lf{};
      ASSERT_NE(GetObjectW(f, sizeof lf, &lf), 0);
      EXPECT_EQ(lf.lfCharSet, c.charset) << c.language;
    }
    setup::DestroySetupWindows(s);
  }
}

// The language list takes at most 50 entries, key names of 255 characters
// in all (each counted with its terminator) and values of 255 characters;
// the language INI's name keeps 19 characters.
TEST_F(SetupTest, LanguageListBounds) {
  StandardMedium({{"LanguageIniFile", "LANGS.INI"}});
  const auto listed = [&](const std::string& entries) {
    MediumFile("LANGS.INI", "[Setup]\nLanguageSection=Languages\n[Languages]\n" + entries);
    setup::SetupState s;
    s.setupFolder = medium() / "";
    s.configPath = medium() / "cvkins.cfg";
    setup::FillLanguageList(s, nullptr);
    return s.languages;
  };
  std::string many;
  for (int i = 0; i < 60; ++i) many += "K" + std::to_string(10 + i) + "=ENU,English, ,\n";
  EXPECT_EQ(listed(many).size(), 50u);

  const std::string key50(49, 'k');
  std::string exact;  // five names of 50 with their terminators: 255
  for (char c : std::string("abcde")) exact += c + key50 + "=ENU,English, ,\n";
  EXPECT_EQ(listed(exact).size(), 5u);
  std::string over;  // 204 and then 52: 256
  for (char c : std::string("abcd")) over += c + key50 + "=ENU,English, ,\n";
  over += "e" + key50 + "x=ENU,English, ,\n";
  EXPECT_EQ(listed(over).size(), 4u);

  const std::string name(249, 'n');  // "..,A," and the name and its comma: 255
  const auto values = listed("A=..,A," + name + ",\nB=..,A," + name + "n,\n");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(setup::LanguageListText(values[0]), win::FromUtf8(name + " (A)"));
  EXPECT_EQ(setup::LanguageListText(values[1]), u"B") << "the comma beyond 255 is cut off";

  // The language INI is named by the first 19 characters of "LanguageIniFile".
  const std::string ini19 = "LANGUAGE-LIST-1.INI";
  MediumFile(ini19, "[Setup]\nLanguageSection=L\n[L]\nA=ENU,English, ,\n");
  MediumFile(ini19 + "X", "[Setup]\nLanguageSection=L\n[L]\nA=ENU,English, ,\nB=ENU,English, ,\n");
  for (const std::string& name : {ini19, ini19 + "X"}) {
    Config({{"DIVID", "CVK4"}, {"InstallName", "ENGINE.EXE"}, {"INIFILE", "X"}, {"PRODUCT", "Y"},
            {"LanguageIniFile", name}},
           {}, {"LANG.TXT"});
    setup::SetupState s;
    s.setupFolder = medium() / "";
    s.configPath = medium() / "cvkins.cfg";
    setup::FillLanguageList(s, nullptr);
    EXPECT_EQ(s.languages.size(), 1u) << name;
  }
}

// The configuration's names keep 19 (engine, INI file) and 29 (product)
// characters.
TEST_F(SetupTest, ConfigurationNamesAreCutToTheirLengths) {
  const std::string product = std::string(29, 'p') + "PQ", ini = std::string(19, 'i') + "IJ",
                    install = std::string(19, 'e') + "EF";
  Config({{"DIVID", "CVK4"}, {"InstallName", install}, {"INIFILE", ini}, {"PRODUCT", product}}, {"README.TXT"},
         {"LANG.TXT"});
  setup::SetupState s;
  s.setupFolder = medium() / "";
  ASSERT_TRUE(setup::ReadSetupConfig(s));
  EXPECT_EQ(s.product, win::FromUtf8(product.substr(0, 29)));
  EXPECT_EQ(s.iniFile, win::FromUtf8(ini.substr(0, 19)));
  EXPECT_EQ(s.installName, win::FromUtf8(install.substr(0, 19)));
}

}  // namespace
}  // namespace setup_test
