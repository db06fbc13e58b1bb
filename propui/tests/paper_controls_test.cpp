// The Setup page's paper list with its custom-size entry and dialog, and
// the poster's scales and tile button.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "monitor/monitor.h"
#include "platform/win/module.h"
#include "platform/win/resource_file.h"
#include "propui/capabilities_dll.h"
#include "propui/feature_linker.h"
#include "propui/mode_panel.h"
#include "propui/paper_controls.h"
#include "propui/sheet_logic.h"
#include "propui/tests/page_dialog.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Joins one page to the capabilities, settings, logic, mode panel and linker that the tests share.
// Members are destroyed in reverse order, so page goes before the settings and capabilities it was
// given pointers to.
class PaperControlsTest : public PropuiTest {
 protected:
  // The paper list set up on the open page, with its custom entry's index
  // and row.
  void OpenWithCustomEntry(PaperSizeCombo& papers, uint16_t* custom, int* row) {
    // Setup has to precede Open, which announces the new window once; a control added later would
    // miss that broadcast.
    papers.Setup(&page, 187, 9052, 436, 0, 1, 1, &linker);
    // The entry's index and its row in the list box are separate numbers: GetValue is compared
    // with the index, while Row and Pick take the row.
    ASSERT_TRUE(papers.FindByTextId(SheetLogic::kCustomPaper, nullptr, custom));
    *row = papers.GetItems()->RowOf(*custom);
    ASSERT_TRUE(page.Open());
  }
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(caps.OpenCapabilities(u"Office", u"LPT1:"), 1);
    ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &propui), win::Status::Ok);
    // Sizes are stored at 300 to the inch: 2550 / 300 = 8.500 and 3300 / 300 = 11.000, the figures
    // the custom entry shows.
    settings.PaperWidthCustom = 2550;
    settings.PaperHeightCustom = 3300;
    settings.Units = 1;
    // Differs from the all-ones value that a reset writes, so the tile test can tell whether one
    // happened.
    settings.OptionBits = 5;
    page.UseCapabilities(&caps);
    page.UseInstance(propui);
    page.UseSettings(&settings);
    logic.AttachSheet(&caps);
    panel.Setup(&page, 187, 9420, 290, 0, 1, 1, nullptr);
    linker.Init(&logic, &panel, nullptr);
  }
  void TearDown() override {
    // The window is destroyed before PROPUI is freed, since the page was given that module as its
    // instance.
    page.Close();
    win::Module::Free(propui);
    PropuiTest::TearDown();
  }
  // Asks for the length first and sizes the string to match. The terminator that CB_GETLBTEXT adds
  // lands on the null a u16string keeps behind its last character. The row must exist: the length
  // of a missing one is CB_ERR, -1, which is no usable size.
  std::u16string Row(int row) {
    std::u16string text(size_t(ui::SendMessageW(page.Item(436), ui::CB_GETLBTEXTLEN, ui::WPARAM(row), 0)), u'\0');
    ui::SendMessageW(page.Item(436), ui::CB_GETLBTEXT, ui::WPARAM(row), reinterpret_cast<ui::LPARAM>(text.data()));
    return text;
  }
  // CB_SETCURSEL sends no notification of its own, so the WM_COMMAND a user's choice would cause
  // is sent by hand. Both sends are synchronous, so the controls have reacted when Pick returns.
  void Pick(int row) {
    ui::SendMessageW(page.Item(436), ui::CB_SETCURSEL, ui::WPARAM(row), 0);
    ui::SendMessageW(page.window(), ui::WM_COMMAND, ui::WPARAM(436 | ui::CBN_SELCHANGE << 16),
                     reinterpret_cast<ui::LPARAM>(page.Item(436)));
  }
  CapabilitiesDll caps;
  win::Module* propui = nullptr;
  SHEETSETTINGS settings{};
  PageDialog page{187};
  SheetLogic logic;
  ModePanel panel;
  FeatureLinker linker;
};

// A printer-resource module in the driver directory whose inch string is
// `units`.
void WriteUnitsModule(const std::string& file, const std::u16string& units) {
  std::vector<uint8_t> text;
  // String resources hold 16-bit units with the low byte first: 'Z', 0x005A, becomes 5A 00.
  for (char16_t c : units) text.push_back(uint8_t(c)), text.push_back(uint8_t(c >> 8));
  win::ResourceWriter r;
  r.Add(win::kRtString, PaperSizeCombo::kInchUnits, text);
  const std::vector<uint8_t> bytes = r.Build();
  std::filesystem::remove(win::DriversDir() / file);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the caller loads it.
  std::ofstream(win::DriversDir() / file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The custom entry keeps up to 30 characters of the unit string.
TEST_F(PaperControlsTest, TheCustomEntryKeepsUpToThirtyCharactersOfTheUnits) {
  PaperSizeCombo papers;
  uint16_t custom = 0;
  int row = -1;
  // An ASSERT inside the helper leaves just the helper; this wrapper stops the test too, before
  // custom and row are used unset.
  ASSERT_NO_FATAL_FAILURE(OpenWithCustomEntry(papers, &custom, &row));
  const struct {
    size_t length;
    const char* file;
    const char16_t* module;
  } rows[] = {{30, "units30.res", u"UNITS30.DLL"}, {31, "units31.res", u"UNITS31.DLL"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    // The Z marks the last character: at length 30 it is the thirtieth and must survive, at 31 it
    // follows thirty u's and must be cut.
    const std::u16string units = std::u16string(r.length - 1, u'u') + u"Z";
    WriteUnitsModule(r.file, units);
    ASSERT_EQ(Monitor::MonUsePrtRes(r.module), 1);
    // The list is refilled after the module is in use, because the entry's text was built with the
    // earlier units.
    papers.Fill(0);
    papers.Fill(1);
    EXPECT_EQ(Row(row), u"Custom (8.500 x 11.000" + units.substr(0, 30) + u")");
    Monitor::MonFreePrtRes();
  }
}

TEST_F(PaperControlsTest, CustomEntryShowsTheSizeAndOpensTheDialog) {
  PaperSizeCombo papers;
  uint16_t custom = 0;
  int row = -1;
  ASSERT_NO_FATAL_FAILURE(OpenWithCustomEntry(papers, &custom, &row));
  EXPECT_EQ(Row(row), u"Custom (8.500 x 11.000 in)");
  // Picked, then cancelled: nothing changes.
  bool shown = false;
  // Queued before the pick because a modal dialog keeps Pick from returning; the callback runs
  // inside the dialog's own loop, notes that it is there and cancels it.
  ui::test::WhenIdle([&] {
    shown = ui::test::ModalDialog() != nullptr;
    ui::test::PressDlgItem(ui::test::ModalDialog(), ui::IDCANCEL);
  });
  int before = page.changes;
  // Picks an ordinary row, 1 or else 2 if the custom entry sits at 1, to measure how many changes
  // a plain pick reports. The count is then compared, not assumed to be one.
  Pick(row == 1 ? 2 : 1);
  const int per_pick = page.changes - before;
  // The callback is still waiting here, which shows that an ordinary row opens no dialog.
  EXPECT_FALSE(shown);
  before = page.changes;
  Pick(row);
  EXPECT_TRUE(shown);
  // Cancelling keeps the custom entry selected; it is the stored size that stays as it was.
  EXPECT_EQ(papers.GetValue(), custom);
  EXPECT_EQ(page.changes - before, per_pick);  // the pick itself, not the dialog
  EXPECT_EQ(Row(row), u"Custom (8.500 x 11.000 in)");
  EXPECT_EQ(settings.PaperWidthCustom, 2550);
  // Picked again, a new width, OK: both change.
  ui::test::WhenIdle([&] {
    ui::HWND w = ui::test::ModalDialog();
    ui::HWND width = ui::GetDlgItem(w, 550);
    // At 300 to the inch 5.000 is stored as 1500. The height is not touched, so the row keeps its
    // 11.000.
    ui::SetWindowTextW(width, u"5.000");
    ui::test::PressDlgItem(w, ui::IDOK);
  });
  const int before_ok = page.changes;
  // Opens the dialog with no new selection message; on return the queued callback has already
  // typed the width and pressed OK.
  papers.HarvestNow();
  EXPECT_EQ(settings.PaperWidthCustom, 1500);
  EXPECT_GT(page.changes, before_ok);
  EXPECT_EQ(Row(row), u"Custom (5.000 x 11.000 in)");
}

// A revert returns the first page's list to the country's default paper;
// a mode page's paired list keeps its own initial entry.
TEST_F(PaperControlsTest, RevertChoosesTheDefaultPaperExceptOnAPairedList) {
  PaperSizeCombo papers;
  papers.Setup(&page, 187, 9052, 436, 0, 1, 1, &linker);
  uint16_t fallback = 0;
  ASSERT_TRUE(papers.FindByTextId(CapabilitiesDll::DefaultPaperCode(), nullptr, &fallback));
  // Any index but the default one will do, so that a revert has something to change: 1 if the
  // default is 0, else 0. Both lists start from it, and the paired one must still hold it
  // afterwards.
  const uint16_t other = fallback == 0 ? 1 : 0;
  papers.SetInitialValue(other);
  papers.Revert();
  EXPECT_EQ(papers.GetValue(), fallback);
  PairedPaperSizeCombo paired;
  paired.Setup(&page, 187, 9052, 436, 0, 1, 1, &linker);
  paired.SetInitialValue(other);
  paired.Revert();
  EXPECT_EQ(paired.GetValue(), other);
}

TEST_F(PaperControlsTest, ScalesLimitedByThePaper) {
  ScaleGroup scale;
  ScaleRadio radios[5];
  scale.Setup(&page, 198, 9480, 0, 0, 1, 1, nullptr);
  scale.SetLogic(&logic);
  // The first four radios stand for 2 x 2 to 5 x 5, so radio i has scale i + 2; the fifth is the
  // doubled page.
  const uint16_t items[5] = {9482, 9483, 9484, 9485, 9481};
  const int16_t ids[5] = {5500, 5501, 5502, 5503, 5504};
  for (int i = 0; i < 5; ++i) radios[i].Setup(&page, 198, items[i], ids[i], 0, 1, 1, uint16_t(770 + i), &scale);
  // Starts at the largest scale, so any limit below 5 forces the selection to move.
  radios[3].SetValue(1);  // 5 x 5
  scale.Normalise();
  const uint16_t largest = scale.LargestScale();
  // With a limit under 2 no square scale would fit, and the id worked out at the end would belong
  // to none of these radios.
  ASSERT_GE(largest, 2);
  scale.RefreshLimits();
  // Radio i may be used if i + 2 <= largest. With a limit of 4, radios 0 to 2 are enabled and
  // radio 3 is not.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(radios[i].IsEnabled() != 0, i + 1 < largest) << ids[i];
  EXPECT_TRUE(radios[4].IsEnabled());
  // The selection drops to the limit itself: 4 gives 5498 + 4 = 5502, the 4 x 4 radio. From 6 on
  // the sum would leave the square scales, so nothing is checked.
  if (largest < 6) {
    EXPECT_EQ(scale.GetCurrent()->GetCtrlId(), 5498 + largest);
  }
}

// The paper as answering a largest scale of 3.
class ThreeScaleGroup : public ScaleGroup {
 public:
  // Overrides the answer that comes from the paper, so the next test has the same limit whatever
  // papers the printer offers.
  uint16_t LargestScale() const override { return 3; }
};

TEST_F(PaperControlsTest, LargestScaleThree) {
  ThreeScaleGroup scale;
  ScaleRadio radios[5];
  scale.Setup(&page, 198, 9480, 0, 0, 1, 1, nullptr);
  const uint16_t items[5] = {9482, 9483, 9484, 9485, 9481};
  const int16_t ids[5] = {5500, 5501, 5502, 5503, 5504};
  for (int i = 0; i < 5; ++i) radios[i].Setup(&page, 198, items[i], ids[i], 0, 1, 1, uint16_t(770 + i), &scale);
  radios[3].SetValue(1);
  scale.Normalise();
  scale.RefreshLimits();
  EXPECT_TRUE(radios[0].IsEnabled() && radios[1].IsEnabled() && radios[4].IsEnabled());
  EXPECT_FALSE(radios[2].IsEnabled() || radios[3].IsEnabled());
  // From 5 x 5 the choice falls to 3 x 3, the largest scale still allowed, not to the first radio.
  EXPECT_EQ(scale.GetCurrent(), &radios[1]);
  scale.Select(&radios[4]);  // the doubled page is below every limit
  scale.RefreshLimits();
  EXPECT_EQ(scale.GetCurrent(), &radios[4]);
  scale.Select(&radios[0]);  // 2 x 2, whose index is the largest scale: kept
  scale.RefreshLimits();
  EXPECT_EQ(scale.GetCurrent(), &radios[0]);
}

TEST_F(PaperControlsTest, TileButtonAndScaleFocusDropTheTiles) {
  ScaleGroup scale;
  ScaleRadio radios[4];
  RadioButton portrait;
  TileButton tiles;
  scale.Setup(&page, 198, 9480, 0, 0, 1, 1, nullptr);
  // The array order differs from the tests above: radio 0 is the doubled page, then come 3 x 3, 2
  // x 2 and 5 x 5. An index here says nothing about the scale.
  radios[0].Setup(&page, 198, 9481, 5504, 0, 1, 1, 793, &scale);
  radios[1].Setup(&page, 198, 9483, 5501, 0, 1, 1, 771, &scale);
  radios[2].Setup(&page, 198, 9482, 5500, 0, 1, 1, 770, &scale);
  radios[3].Setup(&page, 198, 9485, 5503, 0, 1, 1, 773, &scale);
  portrait.Setup(&page, 187, 9021, 400, 0, 1, 1, nullptr);
  tiles.Setup(&page, 198, 9487, 5507, 0, 1, 1);
  tiles.SetLinks(&logic, &scale, &portrait);
  radios[0].SetValue(1);
  scale.Normalise();
  tiles.Revert();
  EXPECT_EQ(settings.OptionBits, 0xFFFFFFFFu);
  // Put back so that the focus checks start from a value a reset would alter.
  settings.OptionBits = 5;
  radios[0].OnSetFocus();  // already current: kept
  EXPECT_EQ(settings.OptionBits, 5u);
  // Focus reaching a radio that is not the current one is enough to reset the bits; no click is
  // needed.
  radios[1].OnSetFocus();
  EXPECT_EQ(settings.OptionBits, 0xFFFFFFFFu);
  // One sheet: 1 x 2 in landscape from portrait, 2 x 1 in portrait else.
  uint32_t first = 0, second = 0;
  uint16_t orientation = 0;
  // Selected afresh, as the focus calls above may have moved the choice.
  scale.Select(&radios[0]);
  portrait.SetValue(1);
  // The answer turns the sheet against the portrait button: set, it gives orientation 2 and a 1 x
  // 2 grid; cleared, orientation 1 and 2 x 1.
  ASSERT_TRUE(tiles.GridFor(&first, &second, &orientation));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(orientation, 2);
  portrait.SetValue(0);
  ASSERT_TRUE(tiles.GridFor(&first, &second, &orientation));
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(orientation, 1);
  // From two on, n by n: the smallest and the largest n.
  for (auto [radio, n] : {std::pair{&radios[2], 2u}, {&radios[1], 3u}, {&radios[3], 5u}}) {
    scale.Select(radio);
    ASSERT_TRUE(tiles.GridFor(&first, &second, &orientation)) << n;
    EXPECT_EQ(first, n);
    EXPECT_EQ(second, n);
  }
}

}  // namespace
