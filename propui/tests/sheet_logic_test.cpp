// The sheet's dependent item tables over the C12's capability file.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/capabilities_dll.h"
#include "propui/monitor_link.h"
#include "propui/paired_keyed_list.h"
#include "propui/sheet_logic.h"
#include "propui/tests/propui_fixture.h"

namespace {

using T = SheetLogic::Table;

std::vector<uint16_t> Texts(const KeyedList& list) {
  std::vector<uint16_t> out;
  for (uint16_t i = 0; i < list.GetCount(); ++i) {
    uint16_t text = 0;
    list.GetItemAt(&text, nullptr, i);
    out.push_back(text);
  }
  return out;
}

uint16_t SelectedText(const KeyedList& list) {
  uint16_t text = 0;
  list.GetItemAt(&text, nullptr, list.GetSel());
  return text;
}

void Fill(KeyedList& list, std::initializer_list<uint16_t> texts, uint16_t sel = 0) {
  ASSERT_TRUE(list.Alloc(uint16_t(texts.size())));
  uint16_t i = 0;
  for (uint16_t t : texts) list.SetAt(t, 0, i++);
  list.SetSel(sel);
}

void SelectText(KeyedList& list, uint16_t text) {
  uint16_t index = 0;
  ASSERT_TRUE(list.FindByTextId(text, nullptr, &index)) << text;
  list.SetSel(index);
}

class SheetLogicTest : public propui_test::PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(caps_.OpenCapabilities(u"Office", u"LPT1:"), 1);
    logic_.AttachSheet(&caps_);
  }
  KeyedList& L(T t) { return logic_.table(t); }

  CapabilitiesDll caps_;
  SheetLogic logic_;
};

TEST_F(SheetLogicTest, FillsFromTheCapabilityFile) {
  // All layout rows are offered (flags 0x29F0), in the table's order.
  EXPECT_EQ(Texts(L(T::L1)), (std::vector<uint16_t>{399, 397, 398, 395, 374, 392, 396}));
  EXPECT_EQ(Texts(L(T::L2)), (std::vector<uint16_t>{399, 397, 398, 395, 374, 392}));
  EXPECT_EQ(Texts(L(T::L3)), (std::vector<uint16_t>{399, 397, 398, 395, 392}));
  uint16_t second = 0;
  L(T::L1).GetItemAt(nullptr, &second, 4);
  EXPECT_EQ(second, 3848);
  // Valued paper tables carry name string - 1536; the custom size is 17.
  uint16_t value = 0;
  ASSERT_TRUE(L(T::P1).FindByTextId(SheetLogic::kCustomPaper, &value, nullptr));
  EXPECT_EQ(value, 17);
  ASSERT_TRUE(L(T::P6).GetItemAt(nullptr, &value, 1));
  EXPECT_EQ(value, 0);
  // Media: every record in table order; M2 one (528, 16) per class-512
  // record; M3 the codes with bit 0x400.
  EXPECT_EQ(Texts(L(T::M1)).size(), 13u);
  EXPECT_EQ(Texts(L(T::M1))[1], 523);
  EXPECT_EQ(Texts(L(T::M2)), (std::vector<uint16_t>{528}));
  EXPECT_EQ(Texts(L(T::M3)), (std::vector<uint16_t>{512, 523, 527}));
  // Bins from bit 31 down; B2 without bit 0x2000000.
  EXPECT_EQ(Texts(L(T::B1)), (std::vector<uint16_t>{564, 563}));
  EXPECT_EQ(Texts(L(T::B2)), (std::vector<uint16_t>{564}));
  L(T::B1).GetItemAt(nullptr, &value, 0);
  EXPECT_EQ(value, 4);
  // Constant tables.
  EXPECT_EQ(Texts(L(T::S)), (std::vector<uint16_t>{2511, 2497, 2498, 2499, 2500, 2501, 2502, 2503, 2504, 2505,
                                                   2506, 2507, 2508, 2509, 2510, 2512, 2513, 2514}));
  EXPECT_EQ(Texts(*logic_.OptionTable(3729)), (std::vector<uint16_t>{961, 997, 967}));
  EXPECT_EQ(Texts(*logic_.OptionTable(3731)),
            (std::vector<uint16_t>{961, 996, 994, 999, 992, 993, 971, 995, 990, 974}));
  EXPECT_EQ(logic_.OptionTable(3730)->GetCount(), 9);
  logic_.OptionTable(3729)->GetItemAt(nullptr, &value, 1);
  EXPECT_EQ(value, 282);
  EXPECT_EQ(logic_.OptionTable(3732), nullptr);
}

TEST(SheetLogicLayout, UserInterfaceFlagsChooseTheModes) {
  struct Case {
    uint32_t flags;
    std::vector<uint16_t> l1, l2, l3;
  } cases[] = {
      {8 | 16 | 256, {394}, {}, {}},
      {0, {374, 396}, {374}, {}},
      {16 | 32, {399, 374, 392, 396}, {399, 374, 392}, {399, 392}},
  };
  for (const Case& c : cases) {
    SheetLogic logic;
    logic.FillLayoutTablesFor(c.flags);
    EXPECT_EQ(Texts(logic.table(T::L1)), c.l1) << c.flags;
    EXPECT_EQ(Texts(logic.table(T::L2)), c.l2) << c.flags;
    EXPECT_EQ(Texts(logic.table(T::L3)), c.l3) << c.flags;
  }
  SheetLogic logic;
  logic.FillLayoutTablesFor(8);
  uint16_t second = 0;
  logic.table(T::L1).GetItemAt(nullptr, &second, 0);
  EXPECT_EQ(second, 384);
}

TEST_F(SheetLogicTest, SettingsSelectByTextWithTheDefaultPaperInstead) {
  ASSERT_EQ(CapabilitiesDll::DefaultPaperCode(), 1536);  // letter, country 1
  SHEETSETTINGS s{};
  s.PaperSize = 269;        // name 1549: in P1, not in P6
  s.OutputPaperSize = 7;    // name 1538
  s.PrintModeCode = 8;      // 398
  s.MediaCode = 0x2C0B;     // class 523
  s.PaperSource = 7;        // bin name 564
  s.Duplex = 1;
  logic_.SyncFromSettings(&s);
  EXPECT_EQ(SelectedText(L(T::P1)), 1549);
  EXPECT_EQ(SelectedText(L(T::P6)), 1536);
  EXPECT_EQ(SelectedText(L(T::P7)), 1538);   // the output paper in mode 398
  EXPECT_EQ(SelectedText(L(T::P5)), 1536);   // 395's output is the paper, lacking here
  EXPECT_EQ(SelectedText(L(T::M1)), 523);
  EXPECT_EQ(SelectedText(L(T::M3)), 523);
  EXPECT_EQ(SelectedText(L(T::B1)), 564);
  EXPECT_EQ(SelectedText(L(T::L1)), 398);
  EXPECT_EQ(logic_.PrintModeFor(true, false), 8);

  // Codes no table lists: the default paper, else the initial entries.
  L(T::M1).SetInitial(2);
  L(T::L1).SetInitial(3);
  L(T::P13).SetInitial(1);
  s.PaperSize = 9999;
  s.MediaCode = 0x00FE;
  s.PaperSource = 999;
  s.PrintModeCode = 77;
  logic_.SyncFromSettings(&s);
  EXPECT_EQ(SelectedText(L(T::P1)), 1536);
  EXPECT_EQ(SelectedText(L(T::P12)), 1566);  // no letter in P12: its initial entry
  EXPECT_EQ(L(T::M1).GetSel(), 2);
  EXPECT_EQ(L(T::L1).GetSel(), 3);
  EXPECT_EQ(L(T::B1).GetSel(), 0);
  // P13's initial entry becomes the default paper's; P12 lacks it.
  EXPECT_EQ(L(T::P13).GetInitial(), 0);
  EXPECT_EQ(L(T::P12).GetInitial(), 0);
  SheetLogic unattached;
  unattached.SyncFromSettings(&s);  // empty tables: nothing to select, no fault
  unattached.SyncFromSettings(nullptr);
}

TEST_F(SheetLogicTest, TablesOfTheListItems) {
  EXPECT_EQ(logic_.TableFor(9523, true), &L(T::P10));
  EXPECT_EQ(logic_.TableFor(9523, false), &L(T::P8));
  EXPECT_EQ(logic_.TableFor(9524, true), &L(T::P11));
  EXPECT_EQ(logic_.TableFor(9524, false), &L(T::P9));
  EXPECT_EQ(logic_.TableFor(9563, false), &L(T::M2));
  EXPECT_EQ(logic_.TableFor(9058, false), &L(T::A397));
  EXPECT_EQ(logic_.TableFor(9061, false), &L(T::B2));
  EXPECT_EQ(logic_.TableFor(9245, false), &L(T::S));
  EXPECT_EQ(logic_.TableFor(9050, false), nullptr);
}

TEST_F(SheetLogicTest, AnswersPerMode) {
  // One distinct paper per table; name 1536 + k is system paper kPaper[k].
  const struct {
    T table;
    uint16_t name;
  } papers[] = {{T::P1, 1536}, {T::P2, 1537},  {T::P4, 1538},  {T::P5, 1539},  {T::P6, 1540},
                {T::P7, 1541}, {T::P8, 1542},  {T::P9, 1543},  {T::P10, 1544}, {T::P11, 1545},
                {T::P12, 1546}, {T::P13, 1547}, {T::P14, 1548}, {T::P15, 1549}};
  for (const auto& p : papers) Fill(L(p.table), {p.name});
  const struct {
    uint16_t mode;
    bool flag;
    uint16_t paper;
  } modes[] = {{394, false, 1},  {399, false, 20}, {399, true, 27},  {397, false, 266}, {398, false, 11},
               {395, false, 7},  {374, false, 269}, {392, false, 5}, {396, false, 268}};
  for (const auto& m : modes) EXPECT_EQ(logic_.PaperForMode(m.mode, m.flag), m.paper) << m.mode << m.flag;
  const struct {
    bool flag;
    uint16_t print_mode, paper;
  } outputs[] = {{false, 32, 267}, {true, 8, 13}, {false, 16, 9}, {true, 1, 31}, {false, 2, 263}};
  for (const auto& o : outputs) EXPECT_EQ(logic_.OutputPaperFor(o.flag, o.print_mode), o.paper) << o.print_mode;
  EXPECT_EQ(logic_.CurrentOutputPaper(), 267);

  SelectText(L(T::M1), 513);
  SelectText(L(T::M3), 523);
  const struct {
    uint16_t mode, media;
  } media[] = {{397, 0x2C0B}, {374, 0x2C0B}, {392, 0x0C00}, {394, 1}, {399, 1}, {398, 1}, {395, 1}, {396, 1}};
  for (const auto& m : media) EXPECT_EQ(logic_.MediaForMode(m.mode), m.media) << m.mode;

  SelectText(L(T::B1), 563);
  EXPECT_EQ(logic_.BinFor(392), 7u);
  EXPECT_EQ(logic_.BinFor(394), 4u);

  // The print mode: 394 without the flag; with it L1's mode, or L2's
  // while media class 518 is chosen.
  L(T::L1).SetSel(5);  // 392
  L(T::L2).SetSel(0);  // 399
  EXPECT_EQ(logic_.PrintModeFor(false, false), 0);
  EXPECT_EQ(logic_.PrintModeFor(true, true), 4);
  Fill(L(T::M1), {513, 518}, 1);
  EXPECT_EQ(logic_.PrintModeFor(true, true), 1);
  EXPECT_EQ(logic_.PrintModeFor(true, false), 2);
}

TEST_F(SheetLogicTest, ComparesAndSwapsThePairs) {
  // Letter 2550x3300, legal 2550x4200, executive 2175x3150, A4 2480x3507.
  const struct {
    uint16_t first, second;
    int result, swapped;  // P8 then P9; P11 then P10
  } cases[] = {{1536, 1536, 0, 0}, {1536, 1537, 1, 2}, {1536, 1538, 2, 1}, {1536, 1539, 2, 2}, {1538, 1536, 1, 2}};
  for (const auto& c : cases) {
    Fill(L(T::P8), {c.first});
    Fill(L(T::P9), {c.second});
    Fill(L(T::P10), {c.second});
    Fill(L(T::P11), {c.first});
    EXPECT_EQ(logic_.ComparePapers(false, 0, 0), c.result) << c.first << " " << c.second;
    EXPECT_EQ(logic_.ComparePapers(true, 0, 0), c.swapped) << c.first << " " << c.second;
  }

  Fill(L(T::P8), {1536, 1537, 1538}, 2);
  Fill(L(T::P9), {1536, 1537, 1538}, 0);
  Fill(L(T::P10), {1538, 1536}, 1);
  Fill(L(T::P11), {1537, 1539, 1540}, 2);
  logic_.SwapPairs(true);  // P8's paper to P10, P10's index to P11
  EXPECT_EQ(L(T::P10).GetSel(), 0);
  EXPECT_EQ(L(T::P11).GetSel(), 0);
  L(T::P10).SetSel(1);     // 1536
  L(T::P11).SetSel(0);     // 1537
  logic_.SwapPairs(false);
  EXPECT_EQ(L(T::P8).GetSel(), 0);
  EXPECT_EQ(L(T::P9).GetSel(), 1);
  L(T::P11).SetSel(2);     // 1540: not in P9, which keeps its selection
  logic_.SwapPairs(false);
  EXPECT_EQ(L(T::P9).GetSel(), 1);
}

TEST_F(SheetLogicTest, PairTablesTakeTheSelectedPapers) {
  Fill(L(T::P12), {1536, 1546}, 1);
  Fill(L(T::P13), {1547, 1536}, 0);
  logic_.FillPairTable(397, false);
  EXPECT_EQ(Texts(L(T::A397)), (std::vector<uint16_t>{1546, 1547}));
  Fill(L(T::P10), {1544});
  Fill(L(T::P11), {1545});
  logic_.FillPairTable(399, true);
  EXPECT_EQ(Texts(L(T::A399)), (std::vector<uint16_t>{1544, 1545}));
  Fill(L(T::P6), {1540});
  Fill(L(T::P7), {1541});
  logic_.FillPairTable(392, false);
  EXPECT_EQ(Texts(L(T::A)), (std::vector<uint16_t>{1540, 1541}));
  // Indexes from half the entries on select entry 0.
  PairedKeyedList pairs;
  ASSERT_TRUE(pairs.Alloc(4));
  pairs.SetSel(1);
  EXPECT_EQ(pairs.GetSel(), 1);
  pairs.SetSel(2);
  EXPECT_EQ(pairs.GetSel(), 0);
  EXPECT_EQ(L(T::A397).GetSel(), 0);
  L(T::A397).SetSel(1);
  EXPECT_EQ(L(T::A397).GetSel(), 0);
}

TEST(PairedKeyedList, LinesAreCutTo40Characters) {
  const std::u16string long_name(50, u'x');
  EXPECT_EQ(PairedKeyedList::FormatLine(u"%s on %s", u"Letter", u"A4"), u"Letter on A4");
  EXPECT_EQ(PairedKeyedList::FormatLine(u"%s on %s", long_name, u"A4"), std::u16string(40, u'x'));
  EXPECT_EQ(PairedKeyedList::FormatLine(u"%s 100%% on %s", std::u16string(30, u'y'), u"Ledger"),
            std::u16string(30, u'y') + u" 100% on L");
}

TEST_F(SheetLogicTest, EmulationWords) {
  int16_t words[16] = {};
  words[0] = 2505;
  words[14] = 1539;
  words[15] = 0x100F;  // class 527
  logic_.SyncEmulation(words);
  EXPECT_EQ(logic_.CurrentSymbolSet(), 2505);
  EXPECT_EQ(logic_.CurrentP3(), 1539);
  EXPECT_EQ(logic_.CurrentMedia(), 0x40F);
  L(T::S).SetInitial(1);
  words[0] = 1;
  logic_.SyncEmulation(words);
  EXPECT_EQ(logic_.CurrentSymbolSet(), 2497);
}

}  // namespace

namespace {

TEST_F(SheetLogicTest, PairListShowsOneLinePerPair) {
  MonitorLink link(u"PROPUI", u"CV Brevant C12 Printer");
  ui::HWND box = ui::CreateWindowExW(0, u"ListBox", u"", ui::WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                     nullptr);
  ASSERT_TRUE(box);
  KeyedList& pairs = L(T::A397);
  Fill(pairs, {1538, 1539, 1536, 1538});
  pairs.SetSel(1);
  pairs.FillList(&link, box, 0);
  ASSERT_EQ(ui::SendMessageW(box, ui::LB_GETCOUNT, 0, 0), 2);
  char16_t line[100] = {};
  ui::SendMessageW(box, ui::LB_GETTEXT, 0, reinterpret_cast<ui::LPARAM>(line));
  EXPECT_EQ(std::u16string(line), u"Executive 7.25 x 10.5 in on A4 210 x 297");
  EXPECT_EQ(ui::SendMessageW(box, ui::LB_GETCURSEL, 0, 0), 1);
  ui::SendMessageW(box, ui::LB_SETCURSEL, 0, 0);
  EXPECT_EQ(pairs.ReadSel(box, 0), 1);
  EXPECT_EQ(pairs.GetSel(), 0);
  EXPECT_EQ(pairs.ReadSel(box, 0), 0);
  // The last pair's row is read back; a selection is kept up to the last
  // pair and past it falls to the first.
  ui::SendMessageW(box, ui::LB_SETCURSEL, 1, 0);
  EXPECT_EQ(pairs.ReadSel(box, 0), 1);
  EXPECT_EQ(pairs.GetSel(), 1);
  pairs.SetSel(2);
  EXPECT_EQ(pairs.GetSel(), 0);
  // The read-back takes only the rows of pairs: a row past the last pair,
  // or no row at all, leaves the selection as it was.
  pairs.SetSel(1);
  ui::SendMessageW(box, ui::LB_ADDSTRING, 0, reinterpret_cast<ui::LPARAM>(u"stray"));
  for (int row : {2, -1}) {
    ui::SendMessageW(box, ui::LB_SETCURSEL, ui::WPARAM(row), 0);
    ASSERT_EQ(ui::SendMessageW(box, ui::LB_GETCURSEL, 0, 0), row);
    EXPECT_EQ(pairs.ReadSel(box, 0), 0) << row;
    EXPECT_EQ(pairs.GetSel(), 1) << row;
  }
  ui::DestroyWindow(box);
}

}  // namespace
