// The emulation page's option panel on page 188, the option pages' words in
// section "Common", and the emulation values of "GFXDRV.INI".
#include <map>
#include <string>

#include "comsvc/cis_store.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/ini_file.h"
#include "propui/capabilities_dll.h"
#include "propui/emulation_settings.h"
#include "propui/numeric_edits.h"
#include "propui/option_controls.h"
#include "propui/option_words.h"
#include "propui/sheet_logic.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Wires the controls of page 188 together without a window: the category group fills the option
// list, the chosen option goes to the panel, and the panel decides which value controls are shown.
// A test opens the page afterwards, once the links exist.
class OptionPanelTest : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(caps.OpenCapabilities(u"Office", u"LPT1:"), 1);
    page.UseCapabilities(&caps);
    logic.AttachSheet(&caps);
    BaseDlg* o = &page;
    categories.Setup(o, 188, 9200, 957, 0, 1, 1, nullptr);
    fonts.Setup(o, 188, 9201, 958, 3729, 1, 1, &categories);
    layout.Setup(o, 188, 9202, 959, 3730, 1, 1, &categories);
    printer.Setup(o, 188, 9203, 960, 3731, 1, 1, &categories);
    options.Setup(o, 188, 9221, 978, 0, 1, 1, KeyedList::kComboBox, nullptr);
    panel.Setup(o, 188, 9240, 1005, 0, 1, 1, nullptr);
    caption.Setup(o, 188, 9244, 277, 0, 1, 1);
    symbols.Setup(o, 188, 9245, 282, 0, 1, 1, &logic);
    symbols.SetCaption(&caption);
    lines.Setup(o, 188, 9266, 966, 0, 1, 1, 6, 8, &mirror);
    lines_scroll.Setup(o, 188, 9267, 5760, 0, 1, 1, 6, 8, 1, &mirror);
    cr.Setup(o, 188, 9241, 0, 0, 1, 1, nullptr);
    // This pair and the font-size pair below use the same two dialog items, 970 and 1000, so only
    // one pair may hold them at a time. The panel hands them over when the option changes.
    cr_only.Setup(o, 188, 9242, 970, 963, 1, 1, &cr);
    cr_lf.Setup(o, 188, 9243, 1000, 964, 1, 1, &cr);
    size.Setup(o, 188, 9246, 0, 0, 1, 1, nullptr);
    size_normal.Setup(o, 188, 9247, 970, 968, 1, 1, &size);
    size_small.Setup(o, 188, 9248, 1000, 969, 1, 1, &size);
    panel.AddMember(&symbols);
    // The mirror stands for both the number edit and its scroll bar, so the panel treats the two
    // as one member.
    panel.AddMember(&mirror);
    panel.AddGroup(&cr);
    panel.AddGroup(&size);
    options.SetLinks(&logic, &panel);
    categories.SetOptionList(&options);
    // Each pair gets a selection before it is normalised, so both have a defined value before any
    // option is chosen.
    cr_only.SetValue(1);
    size_normal.SetValue(1);
    cr.Normalise();
    size.Normalise();
  }
  // Chooses the option in the list as a user does.
  void Choose(uint16_t option) {
    uint16_t index = 0;
    ASSERT_TRUE(options.FindByTextId(option, nullptr, &index)) << option;
    // The index counts entries in the option table, while the combo box needs the row, so it has
    // to be translated.
    const int row = options.GetItems()->RowOf(index);
    ui::SendMessageW(page.Item(978), ui::CB_SETCURSEL, ui::WPARAM(row), 0);
    // CB_SETCURSEL sends no notification of its own, so the test sends the one that a user's
    // choice would cause. The low word is the control id and the high word the code: 978 with code
    // 1 gives 66514.
    ui::SendMessageW(page.window(), ui::WM_COMMAND, ui::WPARAM(978 | ui::CBN_SELCHANGE << 16),
                     reinterpret_cast<ui::LPARAM>(page.Item(978)));
  }
  bool Shown(int id) { return ui::IsWindowVisible(page.Item(id)) != 0; }

  // Members are destroyed in reverse order, so the capabilities outlive the page and the sheet
  // logic that hold their address.
  CapabilitiesDll caps;
  PageDialog page{188};
  SheetLogic logic;
  CategoryGroup categories;
  RadioButton fonts, layout, printer;
  OptionListCombo options;
  OptionPanel panel;
  LabelCtrl caption;
  OptionValueCombo symbols;
  OptionValueMirror mirror;
  SpinNumberEdit lines;
  SpinScroll lines_scroll;
  OptionPairGroup cr, size;
  RadioButton cr_only, cr_lf, size_normal, size_small;
};

TEST_F(OptionPanelTest, TheOptionDecidesWhatShows) {
  ASSERT_TRUE(page.Open());
  fonts.SetValue(1);
  categories.Normalise();  // the first category's options, the first option
  // A category is identified by the text id given to its radio button, here 3729 of the fonts
  // button.
  EXPECT_EQ(categories.Category(), 3729);
  EXPECT_EQ(options.GetItems(), logic.OptionTable(3729));
  Choose(997);
  EXPECT_EQ(panel.GetOption(), 997);
  EXPECT_EQ(ui::GetWindowText(page.Item(1005)), u"Symbol set");
  EXPECT_TRUE(Shown(277) && Shown(282));
  // With the symbol set chosen, neither radio pair nor the line count may remain visible.
  EXPECT_FALSE(Shown(970) || Shown(1000) || Shown(966) || Shown(5760));
  Choose(961);
  EXPECT_TRUE(Shown(970) && Shown(1000));
  EXPECT_EQ(ui::GetWindowText(page.Item(970)), u"Carriage return only");
  EXPECT_FALSE(Shown(277) || Shown(282) || Shown(966) || Shown(5760));
  Choose(967);  // the font-size pair takes the two radios
  EXPECT_TRUE(Shown(970));
  EXPECT_EQ(ui::GetWindowText(page.Item(970)), u"Normal");
  // Another category refills the list.
  categories.Select(&printer);
  EXPECT_EQ(options.GetItems(), logic.OptionTable(3731));
}

TEST(OptionStore, PanelGroupEnablesItsBox) {
  PageDialog page{182};
  PanelGroup group;
  RadioButton every, answer, stop;
  GroupCheckBox box;
  group.Setup(&page, 182, 9140, 760, 0, 1, 1, nullptr);
  every.Setup(&page, 182, 9141, 761, 0, 1, 1, &group);
  answer.Setup(&page, 182, 9142, 762, 0, 1, 1, &group);
  stop.Setup(&page, 182, 9143, 763, 0, 1, 1, &group);
  box.Setup(&page, 182, 9144, 764, 0, 1, 1);
  // The box must be registered before the selections, since the group is what enables or disables
  // it. No page is opened, so the test reads the flags alone.
  box.Register(&group);
  for (auto [radio, enabled] : {std::pair{&every, false}, {&answer, true}, {&stop, true}}) {
    group.Select(radio);
    EXPECT_EQ(box.IsEnabled() != 0, enabled) << radio->GetCtrlId();
  }
}

// Stands in for a page: tests put controls into the map under their item ids, and the finder
// answers null for an item that is not there. The map is read at each call, so later changes to it
// count.
class OptionWordsTest : public PropuiTest {
 protected:
  ControlFinder Finder() {
    return [this](uint16_t item) -> BaseCtrl* {
      auto it = controls.find(item);
      return it == controls.end() ? nullptr : it->second;
    };
  }
  std::map<uint16_t, BaseCtrl*> controls;
};

TEST_F(OptionWordsTest, PageWordsLoadAndSave) {
  RadioButton r[3];
  CheckBox boxes[4];
  const uint16_t radios[3] = {9141, 9142, 9143}, checks[4] = {9144, 9146, 9148, 9149};
  for (int i = 0; i < 3; ++i) controls[radios[i]] = &r[i];
  for (int i = 0; i < 4; ++i) controls[checks[i]] = &boxes[i];
  // Leaves an item without a control, so loading and saving must both cope with a null from the
  // finder.
  controls.erase(9146);
  CISErr err = 0;
  CrossInstanceStore store(&err, u"Common", 0);
  ASSERT_EQ(err, 0);
  // Absent words are stored with their defaults.
  EXPECT_EQ(LoadOptionWords(182, Finder()), 1);
  // The stored word counts the radios from 1: 3 selects the third button, r[2], and 2 further down
  // stands for r[1].
  EXPECT_EQ(store.RetrieveWord(u"Options"), 3);
  EXPECT_EQ(r[2].GetValue(), 1);
  EXPECT_EQ(boxes[0].GetValue(), 1);
  // "Options" 4 is none of the three.
  store.StoreWord(u"Options", 4);
  store.StoreWord(u"PrtContinue", 0);
  EXPECT_EQ(LoadOptionWords(182, Finder()), 1);
  EXPECT_EQ(r[0].GetValue() + r[1].GetValue() + r[2].GetValue(), 0);
  EXPECT_EQ(boxes[0].GetValue(), 0);
  EXPECT_EQ(SaveOptionWords(182, Finder()), 1);
  // With no button selected there is no number to store, so the word keeps its 4 instead of being
  // replaced by a default.
  EXPECT_EQ(store.RetrieveWord(u"Options"), 4);  // no selection: kept
  r[1].SetValue(1);
  boxes[2].SetValue(0);
  EXPECT_EQ(SaveOptionWords(182, Finder()), 1);
  EXPECT_EQ(store.RetrieveWord(u"Options"), 2);
  // boxes[2] is registered as item 9148, whose word is JobDone.
  EXPECT_EQ(store.RetrieveWord(u"JobDone"), 0);
  // Each page's words and defaults.
  const struct {
    uint16_t page;
    std::vector<std::pair<std::u16string, uint16_t>> words;
  } pages[] = {
      {181, {{u"Options", 4}, {u"NwJobs", 1}, {u"JobDone", 1}, {u"AudEnable", 1}}},
      {184, {{u"Options", 4}, {u"NwJobs", 1}, {u"JobDone", 1}, {u"AudEnable", 1}}},
      {5953, {{u"Options", 4}, {u"NwJobs", 1}, {u"JobDone", 1}, {u"AudEnable", 1}}},
      {182, {{u"Options", 3}, {u"PrtContinue", 1}, {u"NwJobs", 1}, {u"JobDone", 1}, {u"AudEnable", 1}}},
      {183, {{u"Options", 4}, {u"NDryTime", 1}, {u"NBidi", 1}, {u"AudEnable", 1}}},
      {198, {}},
  };
  for (const auto& p : pages) {
    // The order of the words is compared as well as their keys and defaults.
    const auto words = OptionWordsFor(p.page);
    ASSERT_EQ(words.size(), p.words.size()) << p.page;
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].key, p.words[i].first) << p.page;
      EXPECT_EQ(words[i].def, p.words[i].second) << p.page;
    }
  }
}

TEST_F(OptionWordsTest, EmulationValuesThroughTheControls) {
  const auto ini = win::ProfilePath(u"GFXDRV.INI");
  // Four values that the controls cannot show as they stand: a personality without a button, a
  // line count above 8, a negative code type and an unknown paper.
  ASSERT_TRUE(win::Ok(win::ProfileSet(ini, u"PERSEMUL", u"Personality", u"7")));
  ASSERT_TRUE(win::Ok(win::ProfileSet(ini, u"PERSEMUL", u"LinesPerInch", u"9")));
  ASSERT_TRUE(win::Ok(win::ProfileSet(ini, u"PERSEMUL", u"CodeType", u"-3")));
  ASSERT_TRUE(win::Ok(win::ProfileSet(ini, u"PERSEMUL", u"PaperSize", u"9999")));
  EmulationSettings e{};
  ReadEmulationSettings(&e);
  // Reading does not limit this value. The 7 and the -3 stay as they are until they pass through
  // the controls.
  EXPECT_EQ(e.words[EmulationSettings::kPersonality], 7);
  // Held in memory as a string id and in the file as the symbol set number, so writing turns 2511
  // back into 277.
  EXPECT_EQ(e.words[EmulationSettings::kSymbolSet], 2511);   // 277: Roman-8
  EXPECT_EQ(e.words[EmulationSettings::kPrintQuality], 1);  // default
  EXPECT_EQ(e.words[EmulationSettings::kPaperSize], 1536);  // no such paper
  EXPECT_EQ(e.words[EmulationSettings::kCodeType], -3);
  RadioButton personality[3], quality[3], code[2];
  SpinNumberEdit lines;
  NumberEdit lines_mirror;
  ValueMirror link;
  lines.Setup(nullptr, 188, 9266, 966, 0, 1, 1, 6, 8, &link);
  lines_mirror.Setup(nullptr, 188, 9267, 5760, 0, 1, 1, 6, 8);
  for (int i = 0; i < 3; ++i) controls[uint16_t(9201 + i)] = &personality[i];
  for (int i = 0; i < 3; ++i) controls[uint16_t(9361 + i)] = &quality[i];
  controls[9264] = &code[0];
  controls[9265] = &code[1];
  controls[9266] = &lines;
  controls[9267] = &lines_mirror;
  LoadEmulationControls(e, Finder());
  EXPECT_EQ(personality[0].GetValue(), 1);  // 7 is none of the others
  // These values count from 0, unlike the "Options" word: quality 1 is the second button.
  EXPECT_EQ(quality[1].GetValue(), 1);
  EXPECT_EQ(code[1].GetValue(), 1);  // nonzero: the second of the pair
  EXPECT_EQ(lines.GetValue(), 8);    // 9 clamped
  EXPECT_EQ(lines_mirror.GetValue(), 8);
  // Saving takes what the controls show, so 7 becomes 0, -3 becomes 1 and 9 becomes 8.
  SaveEmulationControls(&e, Finder());
  EXPECT_EQ(e.words[EmulationSettings::kPersonality], 0);
  EXPECT_EQ(e.words[EmulationSettings::kCodeType], 1);
  EXPECT_EQ(e.words[EmulationSettings::kLinesPerInch], 8);
  e.words[EmulationSettings::kPaperSize] = 1;  // converts to nothing: written as 2
  WriteEmulationSettings(e);
  // Keys already in the file keep their places, which is why the four set above come first. The
  // others are appended in the order of writing.
  EXPECT_EQ(win::ProfileKeys(ini, u"PERSEMUL"),
            (std::vector<std::u16string>{u"Personality", u"LinesPerInch", u"CodeType", u"PaperSize", u"PrintQuality",
                                         u"PaperType", u"SymbolSet", u"FontSize", u"Typeface", u"Extension",
                                         u"CarriageReturnDefinition", u"PrintMode", u"TopMargin", u"TextQuality",
                                         u"AutoWrap", u"Condense"}));
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"Personality"), u"0");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"SymbolSet"), u"277");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"PaperSize"), u"2");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"LinesPerInch"), u"8");
  // A missing key returns the caller's default unchanged, even a negative one.
  EXPECT_EQ(ReadEmulationInt(u"Missing", -5), -5);
}

TEST_F(OptionWordsTest, EmulationKeysWrittenInOrder) {
  const auto ini = win::ProfilePath(u"GFXDRV.INI");
  EmulationSettings e{};
  // No key is set beforehand, so the section is created by the write and its key order is the
  // order of writing.
  ReadEmulationSettings(&e);  // all defaults
  WriteEmulationSettings(e);
  EXPECT_EQ(win::ProfileKeys(ini, u"PERSEMUL"),
            (std::vector<std::u16string>{u"PrintQuality", u"PaperSize", u"PaperType", u"SymbolSet", u"Personality",
                                         u"FontSize", u"Typeface", u"Extension", u"CarriageReturnDefinition",
                                         u"PrintMode", u"TopMargin", u"CodeType", u"TextQuality", u"AutoWrap",
                                         u"Condense", u"LinesPerInch"}));
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"PrintQuality"), u"1");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"LinesPerInch"), u"6");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"PaperSize"), u"2");
}

}  // namespace
