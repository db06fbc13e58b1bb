// The document sheet's controls and its settings: initial values, loading
// from and saving into the working settings, the option pages' words and
// the emulation page.
#include "comsvc/cs_system.h"
#include "propui/doc_property_sheet.h"
#include "propui/mode_panel.h"
#include "propui/option_words.h"
#include "propui/print_mode_group.h"
#include "propui/sheet_controls.h"

namespace {

// The layout-mode radios in the order of their mode ids.
struct ModeItem {
  // The mode is an id as ModeFromCode answers it, and the item is the radio that stands for it.
  uint16_t mode, item;
};
constexpr ModeItem kModeItems[] = {{374, 9414}, {392, 9415}, {394, 9401}, {395, 9413},
                                   {396, 9416}, {397, 9411}, {398, 9412}, {399, 9410}};

// A null member and a control that is not an ImageRadio both give null, so callers need only one
// test.
RadioGroup* GroupOf(BaseCtrl* member) {
  auto* radio = dynamic_cast<ImageRadio*>(member);
  return radio ? radio->Group() : nullptr;
}

}  // namespace

// The returned function holds this sheet's pointer, so it must not be kept beyond the sheet's
// life.
ControlFinder DocPropertySheet::Finder() const {
  return [this](uint16_t item) { return Control(item); };
}

// A control the sheet lacks reads as not set. In SaveToSettings the chained choices then fall
// through to their last value.
bool DocPropertySheet::Checked(uint16_t item) const {
  const BaseCtrl* c = Control(item);
  return c && c->GetValue() == 1;
}

// Unlike SelectMember this leaves the other members of a group alone, so it suits check boxes
// rather than radios.
void DocPropertySheet::SetChecked(uint16_t item, bool on) {
  if (BaseCtrl* c = Control(item)) {
    c->SetValue(on ? 1 : 0);
    c->Refresh();
  }
}

// Makes the item the only set member of its group (the group is not told).
bool DocPropertySheet::SelectMember(uint16_t item) {
  // An item without a control, or one outside a group, returns false before any value is touched.
  BaseCtrl* member = Control(item);
  RadioGroup* group = GroupOf(member);
  if (!group) return false;
  // Writing all members clears whatever was set before. Callers follow with RefreshGroup, since
  // the group itself still holds its old choice.
  for (BaseCtrl* m : group->Members()) m->SetValue(m == member ? 1 : 0);
  return true;
}

// The group takes its members' values again and shows them.
void DocPropertySheet::RefreshGroup(uint16_t item) {
  // This takes the group's own item, not a member's: 9020 after selecting 9021 or 9022.
  auto* group = dynamic_cast<RadioGroup*>(Control(item));
  if (!group) return;
  // The group settles its values first, so that the members are redrawn with the final ones.
  group->Normalise();
  for (BaseCtrl* m : group->Members()) m->Refresh();
  group->Refresh();
}

// Without a group or a current radio the answer is 0. SaveToSettings passes that on, and the
// logic's tables for it are P1, M1 and B1.
uint16_t DocPropertySheet::ChosenLayoutMode() const {
  const auto* modes = dynamic_cast<const RadioGroup*>(Control(9400));
  return modes && modes->GetCurrent() ? PrintModeGroup::ModeOf(modes->GetCurrent()) : 0;
}

// Controls that were not created are skipped, so this runs on whatever set of pages the sheet has.
int DocPropertySheet::LoadControls() {
  static constexpr uint16_t kSet[] = {9021, 9001, 10021, 9081, 9401, 9464, 9482, 9501, 9551, 9242, 9247, 9261,
                                      9264, 9281, 9284, 9287, 9301, 9304, 9307, 9362, 9201, 9143, 9146, 9152,
                                      9154, 9162, 9446, 9520, 9144, 9148, 9149, 9156, 9157, 9163, 9164, 9165};
  static constexpr uint16_t kClear[] = {9022, 9003, 9005, 10020, 9082, 9410, 9411, 9412, 9413, 9414, 9415, 9416,
                                        9462, 9463, 9483, 9484, 9485, 9481, 9502, 9503, 9504, 9552, 9553, 9556,
                                        9243, 9248, 9262, 9265, 9282, 9285, 9288, 9302, 9305, 9308, 9361, 9363,
                                        9202, 9203, 9141, 9142, 9147, 9151, 9155, 9161, 9084, 9100, 9440, 9441,
                                        9442, 9555};
  for (uint16_t item : kSet)
    if (BaseCtrl* c = Control(item)) c->SetInitialValue(1);
  for (uint16_t item : kClear)
    if (BaseCtrl* c = Control(item)) c->SetInitialValue(0);
  // These items hold numbers rather than on or off.
  const struct {
    uint16_t item;
    int value;
  } numbers[] = {{10024, 2}, {9111, 1}, {9112, 1}, {9266, 6}, {9267, 6}};
  for (const auto& n : numbers)
    if (BaseCtrl* c = Control(n.item)) c->SetInitialValue(n.value);
  // The status items occur once per page under the same ids, so they are looked up with the page
  // index.
  for (uint16_t i = 0; i < pages_.size(); ++i)
    for (uint16_t item : {kStatusText, kStatusImage, kLogo})
      if (BaseCtrl* c = PageControl(item, i)) c->SetInitialValue(0);
  return 1;
}

// Answers -1 if an option page fails to load, but carries on with the rest. Each choice is made in
// two steps, SelectMember and then RefreshGroup, and the second is what makes the group follow.
int DocPropertySheet::LoadFromSettings() {
  if (!controls_) return 1;
  // The initial values go in first, so that the settings are laid over them. A Level10024 above 4,
  // for one, is skipped below and leaves its control as set up here.
  LoadControls();
  SHEETSETTINGS& s = current_;
  logic_.SyncFromSettings(&s);
  SelectMember(s.Orientation == 1 ? 9021 : 9022);
  RefreshGroup(9020);
  // An index other than 0 or 2 shows 9001, which saves as 1.
  SelectMember(s.QualityIndex == 0 ? 9003 : s.QualityIndex == 2 ? 9005 : 9001);
  RefreshGroup(9000);
  SelectMember(s.Choice9080 ? 9082 : 9081);
  RefreshGroup(9080);
  // Any non-zero value shows 10021, and saving writes that back as 2.
  SelectMember(s.Choice10020 ? 10021 : 10020);
  RefreshGroup(10001);
  if (s.Level10024 <= 4) Control(10024)->SetValue(s.Level10024);
  SetChecked(9084, s.Flag9084 == 1);
  SetChecked(9100, s.ICMMethod == 2);
  Control(9111)->SetValue(s.Copies);
  // The value is read back from 9111 rather than taken from the settings, so that both controls
  // agree even if 9111 adjusted it.
  Control(9112)->SetValue(Control(9111)->GetValue());

  int answer = 1;
  // The zeroed array has one slot more than is asked for. The loop ends at the first 0 or after
  // ten ids.
  uint16_t ids[11] = {};
  caps_.GetUITemplates(ids, 10);
  for (int i = 0; i < 10 && ids[i]; ++i)
    if (IsOptionPage(ids[i]) && LoadOptionWords(ids[i], Finder()) < 0) answer = -1;
  for (uint16_t group : {9140, 9145, 9150, 9153, 9160}) RefreshGroup(group);

  // The flag keeps the tick when Collate could not be stored: with one copy saving writes Flag9440
  // 1 and Collate 0, and the box still loads ticked.
  SetChecked(9440, s.Flag9440 != 0 || s.Collate == 1);
  // Media class 518 excludes this choice; saving applies the same rule.
  SetChecked(9441, s.Flag9441 != 0 && CapabilitiesDll::MediaClass(s.MediaCode) != 518);
  SetChecked(9442, s.Flag9442 != 0);
  SelectMember(s.Duplex == 3 ? 9462 : s.Duplex == 2 ? 9463 : 9464);
  RefreshGroup(9460);

  // SyncFromSettings derives the mode from the same three settings, so the radios and the item
  // tables agree.
  const uint16_t mode = CapabilitiesDll::ModeFromCode(s.PrintModeCode, s.Flag9441 != 0, s.Duplex != 1);
  uint16_t mode_item = 9401;
  // A mode without a row keeps 9401, the radio of 394. Mode 397 gives 9411.
  for (const ModeItem& m : kModeItems)
    if (m.mode == mode) mode_item = m.item;
  SelectMember(mode_item);
  // The panel takes the mode first, so that the group's own following
  // finds it there and leaves the loaded quality alone.
  if (auto* panel = dynamic_cast<ModePanel*>(Control(9420)))
    panel->SetModeQuiet(PrintModeGroup::ModeOf(Control(mode_item)));
  RefreshGroup(9400);

  SelectMember(s.PagesPerSheet == 2 ? 9502 : s.PagesPerSheet == 3 ? 9503 : s.PagesPerSheet == 4 ? 9504 : 9501);
  RefreshGroup(9500);
  const uint16_t scale = s.ScaleFactor;
  SelectMember(scale == 3 ? 9483 : scale == 4 ? 9484 : scale == 5 ? 9485 : scale == 6 ? 9481 : 9482);
  RefreshGroup(9480);
  // Choice9550 packs two answers: which of three radios is set, and whether 9555 is ticked, which
  // adds 3. Choice 4 selects 9553 with the tick, and saving turns that back into 4. Values above 5
  // fall back to 9551 without it.
  static constexpr uint16_t kBinding[6] = {9551, 9553, 9552, 9551, 9553, 9552};
  const uint16_t choice = s.Choice9550;
  SelectMember(choice <= 5 ? kBinding[choice] : 9551);
  SetChecked(9555, choice >= 3 && choice <= 5);
  RefreshGroup(9550);
  SetChecked(9556, s.Flag9556 != 0);
  SetChecked(9520, s.PrintModeCode == 1);

  // With a radio chosen, the items 9403 and 9053 are shown again; without one the panel has to
  // apply its own mode.
  if (auto* modes = dynamic_cast<RadioGroup*>(Control(9400)); modes && modes->GetCurrent()) {
    Control(9403)->Refresh();
    Control(9053)->Refresh();
  } else if (auto* panel = dynamic_cast<ModePanel*>(Control(9420))) {
    panel->ApplyState(panel->GetMode(), 0);
  }
  const uint16_t code = s.PrintModeCode;
  if ((code == 1 || code == 2 || code == 16) && s.Duplex != 1) Control(9440)->Enable(0);
  return answer;
}

// This is more than a read of the controls: the last rule can move radios. OnUpdate calls it too,
// so it runs on changes and not just on apply.
int DocPropertySheet::SaveToSettings() {
  if (!controls_) return 1;
  SHEETSETTINGS& s = current_;
  const uint16_t c = ChosenLayoutMode();
  const bool b = Checked(9520);
  // The code must be set before OutputPaperFor, which picks its table by it.
  s.PrintModeCode = CapabilitiesDll::CodeFromMode(c, b);
  s.PaperSize = logic_.PaperForMode(c, b);
  s.MediaCode = logic_.MediaForMode(c);
  s.PaperSource = int32_t(logic_.BinFor(c));
  s.OutputPaperSize = logic_.OutputPaperFor(b, s.PrintModeCode);

  s.Orientation = Checked(9021) ? 1 : 2;
  s.QualityIndex = Checked(9003) ? 0 : Checked(9005) ? 2 : 1;
  s.Choice9080 = Checked(9081) ? 0 : 1;
  s.Choice10020 = Checked(10020) ? 0 : 2;
  if (const int level = Control(10024)->GetValue(); level >= 0 && level <= 4) s.Level10024 = uint16_t(level);
  s.Flag9084 = Checked(9084);
  s.ICMMethod = Checked(9100) ? 2 : 1;
  s.Copies = Control(9111)->GetValue();

  s.Flag9440 = Checked(9440) ? 1 : 0;
  // Collating needs more than one copy, so Copies has to be stored before this.
  s.Collate = Checked(9440) && s.Copies > 1 ? 1 : 0;
  // The media code tested is the one just derived from the layout mode, not the one that was
  // loaded.
  s.Flag9441 = Checked(9441) && CapabilitiesDll::MediaClass(s.MediaCode) != 518 ? 1 : 0;
  s.Flag9442 = Checked(9442) ? 1 : 0;
  s.Duplex = Checked(9462) ? 3 : Checked(9463) ? 2 : 1;
  s.PagesPerSheet = Checked(9504) ? 4 : Checked(9503) ? 3 : Checked(9502) ? 2 : 1;

  if (Checked(9481)) {
    s.ScaleFactor = 6;
    // Keeps the two lowest bits and clears the others: 14 becomes 2.
    s.OptionBits &= 3;
    // For these codes the result depends on how the two papers compare, so ComparePaperFit
    // supplies the code to store.
    if (s.PrintModeCode == 8 || s.PrintModeCode == 256 || s.PrintModeCode == 512)
      s.PrintModeCode = caps_.ComparePaperFit(CapabilitiesDll::ConvertPaper(6, uint16_t(s.PaperSize)),
                                              CapabilitiesDll::ConvertPaper(6, s.OutputPaperSize));
  } else {
    s.ScaleFactor = Checked(9485) ? 5 : Checked(9484) ? 4 : Checked(9483) ? 3 : 2;
  }

  const bool cover = Checked(9555);
  // The inverse of kBinding: the radio gives 0, 1 or 2 and the tick in 9555 adds 3.
  s.Choice9550 = Checked(9551) ? (cover ? 3 : 0) : Checked(9552) ? (cover ? 5 : 2) : Checked(9553) ? (cover ? 4 : 1) : 0;

  // The mode is worked out again because the code may have been replaced above.
  const uint16_t mode = CapabilitiesDll::ModeFromCode(s.PrintModeCode, s.Flag9441 != 0, s.Duplex != 1);
  if (mode == 394 && CapabilitiesDll::IsSpecialPaper(CapabilitiesDll::ConvertPaper(9, uint16_t(s.PaperSize)))) {
    s.ScaleFactor = 6;
    s.OptionBits &= 3;
    s.Duplex = 1;
    // The radios are moved along with the settings, otherwise the next save would read the old
    // choices back.
    SelectMember(9464);
    RefreshGroup(9460);
    SelectMember(9481);
    RefreshGroup(9480);
  }
  s.Flag9556 = Checked(9556) ? 1 : 0;
  return 1;
}

// A failing page does not stop the others from being saved; it just turns the answer to -1.
int DocPropertySheet::SaveOptions() {
  int answer = 1;
  uint16_t ids[11] = {};
  caps_.GetUITemplates(ids, 10);
  for (int i = 0; i < 10 && ids[i]; ++i)
    if (IsOptionPage(ids[i]) && SaveOptionWords(ids[i], Finder()) < 0) answer = -1;
  return answer;
}

void DocPropertySheet::LoadEmulationPage() {
  if (!controls_) return;
  EmulationSettings values{};
  ReadEmulationSettings(&values);
  logic_.SyncEmulation(values.words);
  LoadEmulationControls(values, Finder());
  for (uint16_t group : {9241, 9246, 9260, 9263, 9280, 9283, 9286, 9300, 9303, 9306, 9200, 9360}) RefreshGroup(group);
  // 9267 repeats the value that 9266 was loaded with.
  Control(9267)->SetValue(Control(9266)->GetValue());
}

void DocPropertySheet::SaveEmulationPage() {
  if (!controls_) return;
  EmulationSettings values{};
  // The stored values are read first, so that words not set below go back unchanged.
  ReadEmulationSettings(&values);
  SaveEmulationControls(&values, Finder());
  // These three words come from the tables' selections and are written after the controls' values,
  // so the selections win. The paper word holds a name string id, not a system paper number.
  values.words[EmulationSettings::kPaperSize] = int16_t(logic_.CurrentP3());
  values.words[EmulationSettings::kPaperType] = int16_t(logic_.CurrentMedia());
  values.words[EmulationSettings::kSymbolSet] = int16_t(logic_.CurrentSymbolSet());
  WriteEmulationSettings(values);
}
