// The document sheet without windows: its page list, the settings loaded
// into its controls and saved back from them.
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "comsvc/testing/os_version_switch.h"
#include "platform/ui/resources.h"
#include "platform/ui/test_input.h"
#include "platform/win/dialog_template.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/child_controls.h"
#include "propui/buttons.h"
#include "propui/doc_property_sheet.h"
#include "propui/rule_tables.h"
#include "propui/sheet_controls.h"
#include "propui/slider.h"
#include "propui/tests/propui_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace propui_test;

class SheetTables : public PropuiTest {
 protected:
  std::unique_ptr<DocPropertySheet> Make(const char16_t* printer, const char16_t* port,
                                         const std::function<void(SHEETSETTINGS&)>& edit = {}) {
    return MakeSheet(printer, port, edit);
  }
  static int Value(DocPropertySheet& sheet, uint16_t item) { return sheet.Control(item)->GetValue(); }
  // Chooses a radio as the group would: it alone of its group is set.
  static void Choose(DocPropertySheet& sheet, uint16_t item) {
    auto* radio = dynamic_cast<ImageRadio*>(sheet.Control(item));
    ASSERT_TRUE(radio && radio->Group()) << item;
    for (BaseCtrl* m : radio->Group()->Members()) m->SetValue(m == radio ? 1 : 0);
    radio->Group()->Normalise();
  }
};

TEST_F(SheetTables, PagesTitleAndBindings) {
  auto sheet = Make(u"Office", u"LPT1:");
  ASSERT_TRUE(sheet->IsUsable());
  EXPECT_EQ(sheet->Title(), u"CV Brevant C12 Printer - v11.0");
  EXPECT_EQ(sheet->ModelIndex(), 4);
  std::vector<uint16_t> templates;
  for (const SheetPage& page : sheet->Pages()) templates.push_back(page.GetTemplateId());
  EXPECT_EQ(templates, (std::vector<uint16_t>{187, 198, 199, 188, 183}));
  // Every row of the table made the control of its class, bound to its item.
  for (size_t row = 0; row < SheetBindings().size(); ++row) {
    const ControlBinding& b = SheetBindings()[row];
    BaseCtrl* c = sheet->Control(b.item);
    ASSERT_TRUE(c) << b.item;
    if (b.item == 9042) continue;  // bound twice, to the two bin lists
    EXPECT_EQ(c->GetItemId(), b.item);
    EXPECT_EQ(c->GetCtrlId(), b.ctrl) << b.item;
  }
  // Seven controls per page.
  for (uint16_t i = 0; i < sheet->Pages().size(); ++i)
    for (uint16_t item : {9121, 9120, 9125, 9124, 9122, 9123, 9126})
      EXPECT_TRUE(sheet->PageControl(item, i)) << item << " on " << i;
  EXPECT_FALSE(sheet->PageControl(9121, uint16_t(sheet->Pages().size())));
}

TEST_F(SheetTables, WhatIsShownDependsOnTheSettingsAndTheModel) {
  auto sheet = Make(u"Office", u"LPT1:");
  EXPECT_TRUE(sheet->Control(9406)->IsVisible());   // print mode 0: the text list
  EXPECT_FALSE(sheet->Control(9403)->IsVisible());
  EXPECT_FALSE(sheet->Control(9422)->IsVisible());  // the C12 has the preview panel
  EXPECT_FALSE(sheet->PageControl(9126, 0)->IsVisible());  // no program number
  EXPECT_TRUE(sheet->Control(9146)->IsVisible());   // option words of the network: value3 0x0E
  auto fit = Make(u"Office", u"LPT1:", [](SHEETSETTINGS& s) { s.PrintModeCode = 2, s.ProgramNumber = 3; });
  EXPECT_FALSE(fit->Control(9406)->IsVisible());
  EXPECT_TRUE(fit->Control(9403)->IsVisible());
  EXPECT_TRUE(fit->PageControl(9126, 1)->IsVisible());
  AddPrinter(u"Plain", u"LPT3:", u"CV Pellam Printer");
  auto pellam = Make(u"Plain", u"LPT3:");
  EXPECT_TRUE(pellam->Control(9422)->IsVisible());  // no preview panel
  EXPECT_FALSE(pellam->Control(9146)->IsVisible());
  EXPECT_FALSE(pellam->Control(9146)->IsEnabled());
  EXPECT_EQ(pellam->GetUIFlags() & 0x2000, 0u);
}

TEST_F(SheetTables, CollateFollowsTheCopies) {
  for (auto [copies, collate] : {std::pair{1, 0}, {2, 1}}) {
    auto sheet = Make(u"Office", u"LPT1:");
    sheet->Control(9440)->SetValue(1);
    sheet->Control(9111)->SetValue(copies);
    sheet->SaveToSettings();
    EXPECT_EQ(sheet->Current().Flag9440, 1u);
    EXPECT_EQ(sheet->Current().Collate, collate) << copies;
  }
  auto sheet = Make(u"Office", u"LPT1:", [](SHEETSETTINGS& s) { s.Collate = 1, s.Copies = 1; });
  EXPECT_EQ(Value(*sheet, 9440), 1);  // loaded from dmCollate alone
  sheet->Control(9440)->SetValue(0);
  sheet->SaveToSettings();
  EXPECT_EQ(sheet->Current().Flag9440, 0u);
  EXPECT_EQ(sheet->Current().Collate, 0);
}

TEST_F(SheetTables, EveryLayoutModeBothWays) {
  const struct {
    uint16_t code;
    uint32_t flag9441;
    int32_t duplex;
    uint16_t radio;
  } rows[] = {
      {0, 0, 1, 9401}, {2, 0, 1, 9410}, {32, 0, 1, 9411}, {8, 0, 1, 9412},
      {16, 0, 1, 9413}, {0, 0, 3, 9414}, {4, 0, 1, 9415}, {0, 1, 1, 9416},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.radio);
    auto sheet = Make(u"Office", u"LPT1:", [&](SHEETSETTINGS& s) {
      s.PrintModeCode = r.code, s.Flag9441 = r.flag9441, s.Duplex = r.duplex;
    });
    EXPECT_EQ(Value(*sheet, r.radio), 1);
    const auto* modes = dynamic_cast<RadioGroup*>(sheet->Control(9400));
    EXPECT_EQ(modes->GetCurrent(), sheet->Control(r.radio));
    sheet->SaveToSettings();
    EXPECT_EQ(sheet->Current().PrintModeCode, r.code);
    EXPECT_EQ(sheet->Current().Flag9441, r.flag9441);
    EXPECT_EQ(sheet->Current().Duplex, r.duplex);
  }
}

TEST_F(SheetTables, BookletChoicesBothWays) {
  const struct {
    uint16_t loaded;
    uint16_t radio;
    int cover;
    uint16_t saved;
  } rows[] = {{0, 9551, 0, 0}, {1, 9553, 0, 1}, {2, 9552, 0, 2}, {3, 9551, 1, 3},
              {4, 9553, 1, 4}, {5, 9552, 1, 5}, {6, 9551, 0, 0}, {40, 9551, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.loaded);
    auto sheet = Make(u"Office", u"LPT1:", [&](SHEETSETTINGS& s) { s.Choice9550 = r.loaded; });
    EXPECT_EQ(Value(*sheet, r.radio), 1);
    EXPECT_EQ(Value(*sheet, 9555), r.cover);
    sheet->SaveToSettings();
    EXPECT_EQ(sheet->Current().Choice9550, r.saved);
  }
}

// The copies and lines-per-inch boxes hold their ranges, ends included;
// the ink slider takes positions 0 to 4 and loads only a level within them.
TEST_F(SheetTables, NumberBoxesAndTheInkSliderKeepTheirRanges) {
  auto sheet = Make(u"Office", u"LPT1:");
  const struct {
    uint16_t item;
    int lowest, highest;
  } boxes[] = {{9111, 1, 999}, {9112, 1, 999}, {9266, 6, 8}, {9267, 6, 8}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.item);
    BaseCtrl* box = sheet->Control(b.item);
    for (auto [set, kept] : {std::pair{b.lowest - 1, b.lowest}, {b.lowest, b.lowest}, {b.highest, b.highest},
                             {b.highest + 1, b.highest}}) {
      box->SetValue(set);
      EXPECT_EQ(box->GetValue(), kept) << set;
    }
  }
  auto* ink = dynamic_cast<SliderCtrl*>(sheet->Control(10024));
  ASSERT_TRUE(ink);
  for (auto [set, kept] : {std::pair{4, 4}, {5, 4}, {0, 0}, {-1, 0}}) {
    ink->SetPos(int16_t(set));
    EXPECT_EQ(ink->GetValue(), kept) << set;
  }
  const struct {
    uint16_t loaded;
    int shown;
    uint16_t saved;
  } levels[] = {{0, 0, 0}, {4, 4, 4}, {3, 3, 3}, {5, 0, 0}};  // 5 leaves the slider where it stood
  for (const auto& r : levels) {
    SCOPED_TRACE(r.loaded);
    auto loaded = Make(u"Office", u"LPT1:", [&](SHEETSETTINGS& s) { s.Level10024 = r.loaded; });
    EXPECT_EQ(Value(*loaded, 10024), r.shown);
    loaded->SaveToSettings();
    EXPECT_EQ(loaded->Current().Level10024, r.saved);
  }
}

TEST_F(SheetTables, ScalesBothWays) {
  const struct {
    uint16_t loaded;
    uint16_t radio;
    uint16_t saved;
  } rows[] = {{2, 9482, 2}, {3, 9483, 3}, {4, 9484, 4}, {5, 9485, 5}, {0, 9482, 2}, {9, 9482, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.loaded);
    auto sheet = Make(u"Office", u"LPT1:", [&](SHEETSETTINGS& s) { s.ScaleFactor = r.loaded; });
    EXPECT_EQ(Value(*sheet, r.radio), 1);
    sheet->SaveToSettings();
    EXPECT_EQ(sheet->Current().ScaleFactor, r.saved);
  }
}

// The doubled page: scale 6, the tiles kept to their low bits, and the
// poster's code by whether the output paper holds the document's.
TEST_F(SheetTables, DoubledPageComparesThePapers) {
  const struct {
    int32_t paper;
    uint16_t output, code;
  } rows[] = {{1, 1, 256}, {1, 5, 256}, {5, 1, 512}};  // Letter, Legal
  for (const auto& r : rows) {
    SCOPED_TRACE(r.paper * 100 + r.output);
    auto sheet = Make(u"Office", u"LPT1:", [&](SHEETSETTINGS& s) {
      s.PrintModeCode = 512, s.ScaleFactor = 6, s.PaperSize = r.paper, s.OutputPaperSize = r.output;
      s.OptionBits = 0xFF;
    });
    EXPECT_EQ(Value(*sheet, 9481), 1);
    sheet->SaveToSettings();
    EXPECT_EQ(sheet->Current().ScaleFactor, 6);
    EXPECT_EQ(sheet->Current().OptionBits, 3u);
    EXPECT_EQ(sheet->Current().PaperSize, r.paper);
    EXPECT_EQ(sheet->Current().OutputPaperSize, r.output);
    EXPECT_EQ(sheet->Current().PrintModeCode, r.code);
  }
}

// Plain printing on a paper too large to print whole takes the doubled
// page, one-sided. No model lists such a paper for plain printing, so the
// plain list is given one here.
TEST_F(SheetTables, SpecialPaperForcesTheDoubledPage) {
  auto sheet = Make(u"Wide", u"LPT2:", [](SHEETSETTINGS& s) { s.OptionBits = 0x1F; });
  KeyedList& plain = sheet->Logic().table(SheetLogic::P1);
  ASSERT_TRUE(plain.Alloc(1));
  plain.SetAt(1568, 0, 0);  // C size, 17 x 22 in
  plain.SetSel(0);
  sheet->SaveToSettings();
  EXPECT_EQ(sheet->Current().PaperSize, 24);
  EXPECT_EQ(sheet->Current().ScaleFactor, 6);
  EXPECT_EQ(sheet->Current().OptionBits, 3u);
  EXPECT_EQ(sheet->Current().Duplex, 1);
  EXPECT_EQ(Value(*sheet, 9481), 1);
  EXPECT_EQ(Value(*sheet, 9482), 0);
  EXPECT_EQ(Value(*sheet, 9464), 1);
}

// A printer whose model has no capability file: no pages, nothing bound.
TEST_F(SheetTables, NoCapabilitiesNoPages) {
  AddPrinter(u"Nameless", u"LPT3:", u"No Such Printer");
  auto sheet = Make(u"Nameless", u"LPT3:");
  EXPECT_TRUE(sheet->Pages().empty());
  EXPECT_FALSE(sheet->IsUsable());
  EXPECT_EQ(sheet->Control(9420)->GetItemId(), 0);  // nothing bound
  EXPECT_EQ(sheet->Run(), 2);
}

// Shown on its own, the sheet goes to the old shell's tab dialog on OS
// code 310 and to the common controls' property sheet otherwise.
TEST_F(SheetTables, StandaloneSheetByShell) {
  // The older shell knows a printer by its model's name.
  constexpr char16_t kModel[] = u"CV Brevant C12 Printer";
  AddPrinter(kModel, u"LPT3:", kModel);
  for (auto [os, tab_dialog] : {std::pair{1, true}, {3, false}}) {
    SCOPED_TRACE(os);
    CSSetOSVersionForTest(os);
    auto sheet = Make(kModel, u"LPT3:");
    ASSERT_TRUE(sheet->IsUsable());
    int tab = -1, comctl = -1;
    std::u16string caption;
    ui::test::WhenIdle([&] {
      tab = win::Module::LoadCount(u"TABDLG.DLL");
      comctl = win::Module::LoadCount(u"COMCTL32.DLL");
      caption = ui::GetWindowText(ui::test::ModalDialog());
      ui::test::PressDlgItem(ui::test::ModalDialog(), ui::IDOK);
    });
    EXPECT_EQ(sheet->Run(), 1);
    EXPECT_EQ(tab, tab_dialog ? 1 : 0);
    EXPECT_EQ(comctl, tab_dialog ? 0 : 1);
    EXPECT_EQ(caption, u"CV Brevant C12 Printer - v11.0");
    EXPECT_EQ(sheet->GetResult(), 1);
    EXPECT_EQ(win::Module::LoadCount(u"TABDLG.DLL") + win::Module::LoadCount(u"COMCTL32.DLL"), 0);
  }
}

// Every control the sheet binds is an item of one of the pages that can
// hold it.
TEST_F(SheetTables, EveryBoundControlIsOnAPage) {
  win::Module* respack = nullptr;
  ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack), win::Status::Ok);
  std::set<int> ids;
  for (uint16_t page : {187, 198, 199, 188, 181, 182, 183, 184, 5950, 5951, 5952, 5953}) {
    win::DialogTemplate t;
    ASSERT_EQ(win::DecodeDialogTemplate(ui::FindDialogTemplate(respack, ui::MAKEINTRESOURCEW(page)), &t),
              win::Status::Ok)
        << page;
    for (const auto& control : t.controls) ids.insert(control.id);
  }
  win::Module::Free(respack);
  for (const ControlBinding& b : SheetBindings())
    EXPECT_TRUE(!b.ctrl || ids.count(b.ctrl)) << b.item << " / " << b.ctrl;
  for (int ctrl : {306, 320, 5651, 309, 241, 53, 5820}) EXPECT_TRUE(ids.count(ctrl)) << ctrl;
}

// The status line: a hint, or the layout mode's caption with the small
// picture of what the mode shows when there is no preview panel.
TEST_F(SheetTables, StatusLineOfAPage) {
  AddPrinter(u"Basic", u"LPT3:", u"CV Brevant C10 Printer");
  auto sheet = Make(u"Basic", u"LPT3:");
  auto* text = dynamic_cast<LabelCtrl*>(sheet->PageControl(9121, 0));
  auto* image = dynamic_cast<ImageCtrl*>(sheet->PageControl(9125, 0));
  ASSERT_TRUE(text && image);
  const struct {
    uint16_t radio, mode, small;
  } rows[] = {{9412, 398, 0x30A}, {9413, 395, 0x307}, {9411, 397, 0x30E}, {9415, 392, 0x310},
              {9414, 374, 0x311}, {9416, 396, 0x30F}, {9410, 399, 0x2B2}, {9401, 394, 0x2B2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    Choose(*sheet, r.radio);
    sheet->ShowHint(0);
    EXPECT_EQ(text->GetTextId(), ModeCaptionId(r.mode));
    EXPECT_EQ(image->ImageId(), r.small);
  }
  sheet->ShowHint(3848);
  EXPECT_EQ(text->GetTextId(), 3848);
  EXPECT_EQ(image->ImageId(), 633);
  // With the preview panel the mode's own picture is beside the sheet.
  auto office = Make(u"Office", u"LPT1:");
  office->ShowHint(0);
  EXPECT_EQ(dynamic_cast<ImageCtrl*>(office->PageControl(9125, 0))->ImageId(), 635);
}

// Models 24 and 289 print every layout but fit to page, poster and pages
// per sheet as a one-sided poster of the document's paper on paper 3 (24)
// or 8 (289): a B87 capability file planted with those model indexes.
TEST_F(SheetTables, ModelIndexes24And289PrintOtherLayoutsAsAPoster) {
  const fs::path file = win::DriversDir() / "MODCAP1.CVC";
  auto original = win::ReadFile(file);
  ASSERT_TRUE(original);
  AddPrinter(u"Desk", u"LPT3:", u"CV Brevant B87 Printer");
  const struct {
    uint32_t index;
    uint16_t code, duplex;  // the layout the settings hold
    bool switched;
    uint16_t output;
  } rows[] = {{24, 0, 2, true, 3},    // two-sided (374)
              {289, 0, 1, true, 8},   // normal (394)
              {24, 32, 1, true, 3},   // booklet (397)
              {24, 8, 1, false, 0},   // poster (398)
              {289, 1, 1, false, 0},  // fit to page (399)
              {24, 16, 1, false, 0},  // pages per sheet (395)
              {23, 0, 2, false, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.index << " / " << r.code << " / " << r.duplex);
    std::string planted = *original;
    for (int b = 0; b < 4; ++b) planted[52 + 240 + b] = char(r.index >> (8 * b));
    fs::remove(file);
    ASSERT_TRUE(win::Ok(win::WriteFileAtomic(file, planted)));
    VPCapCacheEnd();
    SHEETSETTINGS given{};
    auto sheet = Make(u"Desk", u"LPT3:", [&](SHEETSETTINGS& s) {
      s.PrintModeCode = r.code, s.Duplex = int16_t(r.duplex), s.ScaleFactor = 3, s.OptionBits = 0x1FF;
      s.OutputPaperSize = 1;
      given = s;
    });
    ASSERT_EQ(sheet->ModelIndex(), r.index);
    const SHEETSETTINGS& now = *sheet->GetSettings();
    if (r.switched) {
      EXPECT_EQ(now.PrintModeCode, 512);
      EXPECT_EQ(now.ScaleFactor, 6);
      EXPECT_EQ(now.OptionBits, 0x1FFu & 3);
      EXPECT_EQ(now.Duplex, 1);
      EXPECT_EQ(now.OutputPaperSize, r.output);
    } else {
      EXPECT_EQ(now.PrintModeCode, given.PrintModeCode);
      EXPECT_EQ(now.ScaleFactor, given.ScaleFactor);
      EXPECT_EQ(now.Duplex, given.Duplex);
      EXPECT_EQ(now.OutputPaperSize, given.OutputPaperSize);
    }
  }
}

}  // namespace
