// The document property sheet as a user meets it: opened through
// DrvDocumentProperties with DM_PROMPT, its pages clicked and typed into,
// then OK, Apply or Cancel; what reaches the output device mode.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "comsvc/cis_store.h"
#include "platform/png/png_reader.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/common_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/testing/drawn_picture.h"
#include "platform/ui/testing/fit_check.h"
#include "platform/ui/window.h"
#include "platform/win/ini_file.h"
#include "platform/win/module.h"
#include "monitor/vp_cap.h"
#include "propui/rule_tables.h"
#include "propui/sheet_controls.h"
#include "propui/tests/propui_fixture.h"
#include "shim/ui_entries.h"

namespace {

using namespace propui_test;
using namespace fit_check;

constexpr char16_t kProgram[] = u"Writer";

class DocSheet : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    win::SetMainModuleBaseNameForTest(kProgram);
    ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &module_), win::Status::Ok);
    props_ = reinterpret_cast<DrvDocumentPropertiesFn>(module_->Ordinal(kOrdinalDocumentProperties));
    advanced_ = reinterpret_cast<DrvAdvancedDocumentPropertiesFn>(module_->Ordinal(kOrdinalAdvancedDocumentProperties));
    ASSERT_TRUE(props_ && advanced_);
  }
  void TearDown() override {
    win::Module::Free(module_);
    PropuiTest::TearDown();
  }
  // Runs the sheet with `act` done on the frame once it shows.
  int32_t Open(const char16_t* printer, DRIVERDEVMODE* out, const DRIVERDEVMODE* in, uint32_t mode,
               std::function<void(ui::HWND frame)> act) {
    ui::test::WhenIdle([act] { act(ui::test::ModalDialog()); });
    std::u16string name = printer;
    return props_(nullptr, nullptr, name.data(), &out->dmPublic, in ? const_cast<DEVMODEW*>(&in->dmPublic) : nullptr,
                  mode);
  }
  // What OK without a change gives: the program's name, and the bin and
  // output paper the lists show (the defaults 15 and 3 are neither a bin
  // nor a paper of this model), as the settings are written back.
  static DRIVERDEVMODE Untouched(const DRIVERDEVMODE& in) {
    DRIVERDEVMODE dm = in;
    const std::u16string program = kProgram;
    std::fill(std::begin(dm.ProgramName), std::end(dm.ProgramName), u'\0');
    std::copy(program.begin(), program.end(), dm.ProgramName);
    dm.dmPublic.dmDefaultSource = 0;
    dm.PaperSource = 7;      // Automatic
    dm.OutputPaperSize = 1;  // Letter, the document's paper
    dm.PrintableHeight = dm.PaperHeight;
    dm.PrintableWidth = dm.PaperWidth;
    return dm;
  }
  static ui::HWND Page(ui::HWND frame) {
    return reinterpret_cast<ui::HWND>(ui::SendMessageW(frame, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
  }

  win::Module* module_ = nullptr;
  DrvDocumentPropertiesFn props_ = nullptr;
  DrvAdvancedDocumentPropertiesFn advanced_ = nullptr;
};

}  // namespace

namespace {

struct ModelPages {
  uint16_t index;
  const char16_t* model;
  std::vector<uint16_t> pages;
  bool preview;
  size_t modes;  // the layout modes its Layout page offers
};

const ModelPages kModels[] = {
    {0, u"CV Brevant B87 Printer", {187, 198, 199, 188, 181}, true, 8},
    {1, u"CV Brevant C10 Printer", {187, 198, 182}, false, 8},
    {2, u"CV Brevant C11 Printer", {187, 198, 199, 188, 181}, true, 8},
    {3, u"QRT VX40 Printer", {5952, 5950, 5951, 188, 184}, true, 8},
    {4, u"CV Brevant C12 Printer", {187, 198, 199, 188, 183}, true, 8},
    {5, u"CV Pellam Printer", {187, 5953}, false, 0},
};

// The layout mode of each radio of the Layout page, 5767 to 5774.
constexpr uint16_t kModeOfRadio[8] = {394, 399, 397, 398, 395, 374, 392, 396};

// The texts the status line of a page may show: every item's hint, the
// layout modes' captions, the Advanced page's line and the hints of the
// media, paper and bin entries.
std::vector<uint16_t> StatusTexts() {
  std::vector<uint16_t> ids{4704};
  for (const HelpRow& row : kHelpTable)
    if (row.text) ids.push_back(row.text);
  for (uint16_t mode : kModeColumns) ids.push_back(ModeCaptionId(mode));
  for (uint16_t id = 2336; id < 2432; ++id) ids.push_back(id);
  return ids;
}

// The pictures each owner-drawn item of the pages may show at their own
// size: those its binding names, every layout picture on the mode picture
// and each two-sided choice on the two-sided picture. (The pictures beside
// the mirror and reverse-order boxes are drawn shrunk to their row.)
std::map<int, std::vector<uint16_t>> PicturesOfItems() {
  std::map<int, std::vector<uint16_t>> out;
  for (const ControlBinding& b : SheetBindings()) {
    using C = CtrlClass;
    if (b.cls == C::kDualImageRadio || b.cls == C::kLinkedDualImageRadio) out[b.ctrl] = {b.a, b.b};
    if (b.cls == C::kImage || b.cls == C::kModePicture || b.cls == C::kPanelImage || b.cls == C::kPictureRadio)
      out[b.ctrl] = {b.a};
  }
  out[299] = {690, 697, 688, 693, 694, 691, 689, 681, 774, 685, 686, 687, 770, 771, 772, 773, 793, 791, 792, 682, 683, 684};
  out[376] = {682, 683, 684};
  // The status pictures: the marks, and the small layout pictures shown
  // without the preview panel.
  out[5651] = {633, 634, 635, 636, 775, 776, 777, 778, 779, 780, 781, 782, 783, 784, 785, 786, 787, 788, 789, 790};
  out[309] = {712};
  return out;
}

// Every page of every model's sheet as the user sees it, the Layout page in
// each of its layout modes, drawn with the preview panel beside it where
// the model has one; nothing on them is cut off or hidden by another
// control, and every status text fits the status line.
TEST_F(DocSheet, EveryModelsPagesAreDrawnWithNothingCutOff) {
  const auto dir = testing_support::TestBinDir() / "snapshots";
  std::filesystem::create_directories(dir);
  win::Module* respack = nullptr;
  ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack), win::Status::Ok);
  const std::vector<uint16_t> status_texts = StatusTexts();
  for (const ModelPages& m : kModels) {
    SCOPED_TRACE(m.index);
    const std::u16string name = u"Model" + std::u16string(1, char16_t(u'0' + m.index));
    AddPrinter(name, u"LPT3:", m.model);
    DRIVERDEVMODE out{};
    size_t tabs = 0;
    bool panel_shown = false;
    std::vector<std::u16string> status;
    std::vector<std::string> misfits;
    std::vector<uint16_t> modes_drawn;
    const int32_t r = Open(name.c_str(), &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
      ui::HWND tab = ui::GetDlgItem(frame, ui::kSheetTabId);
      tabs = size_t(ui::SendMessageW(tab, ui::TCM_GETITEMCOUNT, 0, 0));
      ui::HWND panel = ui::FindWindowW(u"GlimpsePreview", nullptr);
      panel_shown = panel && ui::IsWindowVisible(panel);
      std::vector<ui::HWND> windows{frame};
      if (panel) windows.push_back(panel);
      auto check = [&](ui::HWND page, const std::string& where) {
        std::vector<std::string> found = Misfits(page);
        for (const auto& [ctrl, pictures] : PicturesOfItems()) CheckPictures(page, ctrl, pictures, module_, &found);
        for (const std::string& misfit : found) misfits.push_back(where + ": " + misfit);
      };
      for (size_t i = 0; i < m.pages.size() && i < tabs; ++i) {
        ui::test::SelectTab(frame, int(i));
        ui::HWND page = Page(frame);
        const std::string where = "page " + std::to_string(m.pages[i]);
        ui::HWND line = ui::GetDlgItem(page, 306);
        status.push_back(ui::GetWindowText(line));
        ui::RECT box{};
        ui::GetClientRect(line, &box);
        for (uint16_t id : status_texts) {
          char16_t text[512] = {};
          if (ui::LoadStringW(respack, id, text, 512) && !StaticTextFits(line, text, box.right, box.bottom))
            misfits.push_back(where + ": the status text " + std::to_string(id) + " does not fit");
        }
        check(page, where);
        EXPECT_EQ(ui::SnapshotWindows(windows, dir / ("docprops_" + std::to_string(m.index) + "_" +
                                                      std::to_string(m.pages[i]) + ".png")),
                  win::Status::Ok);
        if (m.pages[i] != 198 && m.pages[i] != 5950) continue;
        for (int radio = 5767; radio <= 5774; ++radio) {
          ui::HWND button = ui::GetDlgItem(page, radio);
          if (!button || !ui::IsWindowVisible(button) || !ui::IsWindowEnabled(button)) continue;
          ui::test::Click(button, 2, 2);
          const uint16_t mode = kModeOfRadio[radio - 5767];
          modes_drawn.push_back(mode);
          check(page, "layout " + std::to_string(mode));
          // The layout-mode list never reads another mode than the one chosen.
          ui::HWND list = ui::GetDlgItem(page, 297);
          char16_t caption[128] = {};
          ui::LoadStringW(respack, mode, caption, 128);
          if (ui::IsWindowVisible(list) && ui::GetWindowText(list) != caption)
            misfits.push_back("layout " + std::to_string(mode) + ": the mode list reads \"" +
                              win::ToUtf8(ui::GetWindowText(list)) + "\"");
          EXPECT_EQ(ui::SnapshotWindows(windows, dir / ("layout_" + std::to_string(m.index) + "_" +
                                                        std::to_string(mode) + ".png")),
                    win::Status::Ok);
        }
      }
      ui::test::PressDlgItem(frame, ui::IDCANCEL);
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(tabs, m.pages.size());
    EXPECT_EQ(panel_shown, m.preview);
    for (size_t i = 0; i < status.size(); ++i)
      EXPECT_FALSE(status[i].empty()) << m.pages[i];
    EXPECT_EQ(modes_drawn.size(), m.modes) << testing::PrintToString(modes_drawn);
    for (const std::string& misfit : misfits) ADD_FAILURE() << misfit;
  }
  win::Module::Free(respack);
}
}  // namespace

namespace {

// The entry of a combo box whose text starts with `text`; -1 for none.
int EntryOf(ui::HWND combo, std::u16string_view text) {
  const int count = int(ui::SendMessageW(combo, ui::CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char16_t buffer[128] = {};
    ui::SendMessageW(combo, ui::CB_GETLBTEXT, ui::WPARAM(i), reinterpret_cast<ui::LPARAM>(buffer));
    if (std::u16string_view(buffer).starts_with(text)) return i;
  }
  return -1;
}

void ClickItem(ui::HWND page, int id) { ui::test::Click(ui::GetDlgItem(page, id), 2, 2); }

// The Layout page's radio of a layout mode.
enum : int { kFit = 5768, kBooklet = 5769, kPoster = 5770, kPerSheet = 5771, kTwoSided = 5772, kBanner = 5773,
             kMirror = 5774 };

ui::HWND OnLayout(ui::HWND frame, int mode) {
  ui::test::SelectTab(frame, 1);
  ui::HWND page = reinterpret_cast<ui::HWND>(ui::SendMessageW(frame, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
  ClickItem(page, mode);
  return page;
}

// A user's round: landscape, three copies collated, heavy paper, best
// quality, a poster of 3 x 3 sheets, OK. The heavy paper is taken before
// the quality, since a media brings its own default quality; the poster
// clears collating (one page on many sheets).
TEST_F(DocSheet, ScriptedChoicesReachTheOutput) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  int media_entry = -1;
  bool caption_greyed = false;
  const int32_t r = Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
    ui::HWND page = Page(frame);
    ClickItem(page, 401);  // landscape
    ui::HWND copies = ui::GetDlgItem(page, 312);
    ui::SetFocus(copies);
    ui::SendMessageW(copies, ui::EM_SETSEL, 0, -1);
    ui::test::Type(copies, u"3");
    ClickItem(page, 310);  // collate
    ui::HWND media = ui::GetDlgItem(page, 305);
    media_entry = EntryOf(media, u"Heavy paper");
    ui::test::Choose(media, media_entry);
    ClickItem(page, 371);  // best
    ClickItem(OnLayout(frame, kPoster), 5501);  // 3 x 3
    caption_greyed = !ui::IsWindowEnabled(ui::GetDlgItem(page, 369));
    ui::test::PressDlgItem(frame, ui::IDOK);
  });
  ASSERT_EQ(r, 1);
  ASSERT_GE(media_entry, 0);
  EXPECT_TRUE(caption_greyed);  // the poster cannot collate: box and caption disabled
  DRIVERDEVMODE expected = Untouched(in);
  expected.dmPublic.dmOrientation = 2;
  expected.QualityIndex = 0;
  expected.dmPublic.dmCopies = 3;
  expected.MediaCode = 0x2C0B;
  expected.PaperSource = 4;  // the photo bin of a 0x2000 media
  expected.PrintModeCode = 8;
  expected.ScaleFactor = 3;
  EXPECT_EQ(Bytes(out), Bytes(expected)) << Differences(Bytes(out), Bytes(expected));
}

// More rounds, each from the printer's own settings to OK.
TEST_F(DocSheet, EachLayoutReachesTheOutput) {
  struct Round {
    const char* name;
    std::function<void(ui::HWND frame)> act;
    std::function<void(DRIVERDEVMODE&)> expect;
  };
  const Round rounds[] = {
      {"nothing", [](ui::HWND) {}, [](DRIVERDEVMODE&) {}},
      {"custom size",
       [](ui::HWND frame) {
         ui::test::WhenIdle([] {
           ui::HWND dialog = ui::test::ModalDialog();
           ui::SetWindowTextW(ui::GetDlgItem(dialog, 550), u"5.000");
           ui::SetWindowTextW(ui::GetDlgItem(dialog, 551), u"7.000");
           ui::test::PressDlgItem(dialog, ui::IDOK);
         });
         ui::HWND papers = ui::GetDlgItem(Page(frame), 436);
         ui::test::Choose(papers, EntryOf(papers, u"Custom"));
       },
       [](DRIVERDEVMODE& dm) {
         dm.dmPublic.dmPaperSize = 273;
         dm.PaperWidth = dm.PrintableWidth = 1500;
         dm.PaperHeight = dm.PrintableHeight = 2100;
       }},
      {"pages per sheet", [](ui::HWND frame) { ClickItem(OnLayout(frame, kPerSheet), 5601); },
       [](DRIVERDEVMODE& dm) { dm.PrintModeCode = 16, dm.PagesPerSheet = 2; }},
      {"booklet", [](ui::HWND frame) { ClickItem(OnLayout(frame, kBooklet), 4202); },
       // A booklet's page is half its Letter sheet: Statement.
       [](DRIVERDEVMODE& dm) { dm.PrintModeCode = 32, dm.Choice9550 = 2, dm.dmPublic.dmPaperSize = 6; }},
      {"banner", [](ui::HWND frame) { OnLayout(frame, kBanner); }, [](DRIVERDEVMODE& dm) { dm.PrintModeCode = 4; }},
      {"mirror", [](ui::HWND frame) { OnLayout(frame, kMirror); }, [](DRIVERDEVMODE& dm) { dm.Flag9441 = 1; }},
      {"two-sided", [](ui::HWND frame) { ClickItem(OnLayout(frame, kTwoSided), 264); },
       [](DRIVERDEVMODE& dm) { dm.dmPublic.dmDuplex = 3; }},
      {"fit to page", [](ui::HWND frame) { OnLayout(frame, kFit); }, [](DRIVERDEVMODE& dm) { dm.PrintModeCode = 2; }},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    DRIVERDEVMODE in = Defaults(u"Office"), out{};
    const int32_t r = Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
      round.act(frame);
      ui::test::PressDlgItem(frame, ui::IDOK);
    });
    ASSERT_EQ(r, 1);
    DRIVERDEVMODE expected = Untouched(in);
    round.expect(expected);
    EXPECT_EQ(Bytes(out), Bytes(expected)) << Differences(Bytes(out), Bytes(expected));
  }
}

// Cancel writes nothing; Apply then Cancel keeps what was applied; the
// advanced call answers 1 for OK and 0 for Cancel.
TEST_F(DocSheet, CancelApplyAndTheAdvancedCall) {
  DRIVERDEVMODE in = Defaults(u"Office"), out;
  std::memset(&out, 0xAB, sizeof out);
  const DRIVERDEVMODE untouched_out = out;
  std::u16string caption;
  EXPECT_EQ(Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY,
                 [&](ui::HWND frame) {
                   caption = ui::GetWindowText(frame);
                   ClickItem(Page(frame), 401);
                   ui::test::PressDlgItem(frame, ui::IDCANCEL);
                 }),
            2);
  EXPECT_EQ(caption, u"Office Properties - v11.0");
  EXPECT_EQ(Bytes(out), Bytes(untouched_out));

  EXPECT_EQ(Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY,
                 [&](ui::HWND frame) {
                   ClickItem(Page(frame), 401);
                   ui::test::PressDlgItem(frame, ui::kSheetApplyId);
                   ClickItem(Page(frame), 400);  // back to portrait, not applied
                   ui::test::PressDlgItem(frame, ui::IDCANCEL);
                 }),
            1);
  DRIVERDEVMODE expected = Untouched(in);
  expected.dmPublic.dmOrientation = 2;
  EXPECT_EQ(Bytes(out), Bytes(expected)) << Differences(Bytes(out), Bytes(expected));

  std::u16string office = u"Office";
  ui::test::WhenIdle([] { ui::test::PressDlgItem(ui::test::ModalDialog(), ui::IDOK); });
  EXPECT_EQ(advanced_(nullptr, nullptr, office.data(), &out.dmPublic, &in.dmPublic), 1);
  ui::test::WhenIdle([] { ui::test::PressDlgItem(ui::test::ModalDialog(), ui::IDCANCEL); });
  EXPECT_EQ(advanced_(nullptr, nullptr, office.data(), &out.dmPublic, &in.dmPublic), 0);
}

// Defaults brings the page's controls back to their first values.
TEST_F(DocSheet, DefaultsRestoresTheInitialValues) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  in.dmPublic.dmOrientation = 2;
  in.QualityIndex = 0;
  ASSERT_EQ(Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY,
                 [&](ui::HWND frame) {
                   ClickItem(Page(frame), 372);  // draft
                   ui::test::PressDlgItem(Page(frame), 241);
                   ui::test::PressDlgItem(frame, ui::IDOK);
                 }),
            1);
  DRIVERDEVMODE expected = Untouched(in);
  expected.dmPublic.dmOrientation = 1;
  expected.QualityIndex = 1;
  EXPECT_EQ(Bytes(out), Bytes(expected)) << Differences(Bytes(out), Bytes(expected));
}

// Without the right to change them the settings are shown after the error;
// clicks and keys change nothing, OK, Cancel and Help still work.
TEST_F(DocSheet, NoPermission) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  std::u16string error_title, error_text;
  ui::test::WhenIdle([&] {
    ui::HWND dialog = ui::test::ModalDialog();
    error_title = ui::GetWindowText(dialog);
    for (ui::HWND c = ui::GetWindow(dialog, ui::GW_CHILD); c; c = ui::GetWindow(c, ui::GW_HWNDNEXT))
      error_text += ui::GetWindowText(c);
    ui::test::PressDlgItem(dialog, ui::IDOK);
  });
  size_t help_calls = 0;
  const int32_t r = Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY | spl::DM_NOPERMISSION, [&](ui::HWND frame) {
    ui::HWND page = Page(frame);
    ClickItem(page, 401);
    ClickItem(page, 371);
    ui::HWND copies = ui::GetDlgItem(page, 312);
    ui::test::Type(copies, u"7");
    ui::test::Key(copies, ui::VK_TAB);
    ui::test::PressDlgItem(frame, ui::kSheetHelpId);
    help_calls = ui::RecordedHelpCalls().size();
    ui::test::PressDlgItem(frame, ui::IDOK);
  });
  EXPECT_NE(error_text.find(u"permission"), std::u16string::npos) << std::string(error_text.begin(), error_text.end());
  EXPECT_NE((error_title + error_text).find(u"No Permission"), std::u16string::npos);
  EXPECT_NE(error_title.find(u"CV Brevant C12 Printer"), std::u16string::npos);
  EXPECT_EQ(help_calls, 1u);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Bytes(out), Bytes(Untouched(in))) << Differences(Bytes(out), Bytes(Untouched(in)));
}

// Without the common property-sheet library nothing can be shown.
TEST_F(DocSheet, NoCommonPropertySheetLibrary) {
  // A printer without capabilities first: no pages, so the sheet refuses.
  AddPrinter(u"Nameless", u"LPT3:", u"No Such Printer");
  std::u16string nameless = u"Nameless";
  DRIVERDEVMODE none{};
  EXPECT_EQ(props_(nullptr, nullptr, nameless.data(), &none.dmPublic, nullptr, spl::DM_PROMPT | spl::DM_COPY), -1);
  std::filesystem::remove(root() / "drivers" / "libcompstui.so");
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  std::u16string office = u"Office";
  EXPECT_EQ(props_(nullptr, nullptr, office.data(), &out.dmPublic, &in.dmPublic, spl::DM_PROMPT | spl::DM_COPY), -1);
  EXPECT_EQ(advanced_(nullptr, nullptr, office.data(), &out.dmPublic, &in.dmPublic), 0);
}

// Applying on a page that is not the current one still gives the result.
TEST_F(DocSheet, ApplyOnAnotherPageStillCounts) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  const int32_t r = Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
    ui::HWND setup = Page(frame);
    ClickItem(setup, 401);
    ui::test::SelectTab(frame, 1);
    ui::PSHNOTIFY n;
    n.hdr.hwndFrom = frame;
    n.hdr.code = ui::PSN_APPLY;
    ui::SendMessageW(setup, ui::WM_NOTIFY, 0, reinterpret_cast<ui::LPARAM>(&n));
    ui::test::PressDlgItem(frame, ui::IDCANCEL);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(out.dmPublic.dmOrientation, 2);
}

// Help of a page opens its topic; after the sheet has gone no window keeps
// a procedure of the library and every module the sheet loaded is free.
TEST_F(DocSheet, HelpAndWhatTheSheetLeavesBehind) {
  const std::u16string modules[] = {u"PRNCORE.DLL", u"PREVDRAW.DLL", u"compstui.dll", u"RESPACK.DLL",
                                    u"COMCTL32.DLL", u"TABDLG.DLL"};
  std::vector<int> before;
  for (const auto& m : modules) before.push_back(win::Module::LoadCount(m));
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  ui::HWND frame_seen = nullptr, panel_seen = nullptr;
  std::vector<ui::HelpCall> help;
  ASSERT_EQ(Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY,
                 [&](ui::HWND frame) {
                   frame_seen = frame;
                   panel_seen = ui::FindWindowW(u"GlimpsePreview", nullptr);
                   ui::test::SelectTab(frame, 1);
                   ui::test::PressDlgItem(frame, ui::kSheetHelpId);
                   help = ui::RecordedHelpCalls();
                   ui::test::PressDlgItem(frame, ui::IDOK);
                 }),
            1);
  ASSERT_EQ(help.size(), 1u);
  uint16_t topic = 0, text = 0;
  ASSERT_TRUE(HelpIdForControl(198, &topic, &text));
  EXPECT_EQ(help[0].data, topic);
  EXPECT_TRUE(panel_seen);
  EXPECT_FALSE(ui::IsWindow(frame_seen));
  EXPECT_FALSE(ui::IsWindow(panel_seen));
  ui::WNDCLASSW wc;
  EXPECT_FALSE(ui::GetClassInfoW(nullptr, u"GlimpsePreview", &wc));
  for (size_t i = 0; i < std::size(modules); ++i)
    EXPECT_EQ(win::Module::LoadCount(modules[i]), before[i]) << std::string(modules[i].begin(), modules[i].end());
}

// The Advanced page's values go to "GFXDRV.INI" and the option page's to
// the settings section "Common" when the sheet is accepted.
TEST_F(DocSheet, EmulationAndOptionPagesAreSaved) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  ASSERT_EQ(Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY,
                 [&](ui::HWND frame) {
                   ui::test::SelectTab(frame, 3);  // Advanced
                   ClickItem(Page(frame), 5763);   // letter quality
                   ClickItem(Page(frame), 1000);   // carriage return and line feed
                   ui::test::SelectTab(frame, 4);  // Options (183)
                   ClickItem(Page(frame), 791);    // the first "Options" choice
                   ClickItem(Page(frame), 793);    // the first check box, cleared
                   ui::test::PressDlgItem(frame, ui::IDOK);
                 }),
            1);
  const auto ini = win::ProfilePath(u"GFXDRV.INI");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"PrintQuality"), u"2");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"CarriageReturnDefinition"), u"1");
  EXPECT_EQ(win::ProfileGet(ini, u"PERSEMUL", u"LinesPerInch"), u"6");
  CISErr err = 0;
  CrossInstanceStore store(&err, u"Common", 0);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(store.RetrieveWord(u"Options"), 1);
  EXPECT_EQ(store.RetrieveWord(u"NDryTime"), 0);
  EXPECT_EQ(store.RetrieveWord(u"NBidi"), 1);
}

// The sheet protocol refuses records it cannot use.
TEST_F(DocSheet, ProtocolRefusesBadRecords) {
  auto sheets = reinterpret_cast<ui::PFNPROPSHEETUI>(module_->Ordinal(kOrdinalDocumentPropertySheets));
  ASSERT_TRUE(sheets);
  ui::PROPSHEETUI_INFO info;
  for (ui::WORD reason : {0, 1, 2, 3, 7}) {
    info.Reason = reason;
    EXPECT_EQ(sheets(&info, 0), -1) << reason;  // no header
  }
  std::u16string office = u"Office";
  spl::DOCUMENTPROPERTYHEADER header;
  header.pszPrinterName = office.data();
  info.lParamInit = reinterpret_cast<ui::LPARAM>(&header);
  info.Reason = 7;
  EXPECT_EQ(sheets(&info, 0), -1);
  info.Reason = ui::PROPSHEETUI_REASON_SET_RESULT;
  EXPECT_EQ(sheets(&info, 0), -1);  // no sheet yet
  info.Reason = ui::PROPSHEETUI_REASON_GET_INFO_HEADER;
  ui::PROPSHEETUI_INFO_HEADER head;
  EXPECT_EQ(sheets(&info, reinterpret_cast<ui::LPARAM>(&head)), 1);
  EXPECT_EQ(head.Flags, ui::PSUIHDRF_PROPTITLE);
  EXPECT_EQ(std::u16string(head.pTitle), u"Office");
  EXPECT_EQ(head.IconID, 0u);
  info.Reason = ui::PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(sheets(&info, 0), 1);
}

// Looking at every page changes nothing, also where a page's first control
// is a radio that is not the chosen one.
TEST_F(DocSheet, VisitingThePagesChangesNothing) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  in.Choice9080 = 1;  // manual colour: the Features page starts on "automatic"
  bool apply_enabled = true;
  ASSERT_EQ(Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY,
                 [&](ui::HWND frame) {
                   for (int tab = 4; tab >= 0; --tab) ui::test::SelectTab(frame, tab);
                   apply_enabled = ui::IsWindowEnabled(ui::GetDlgItem(frame, ui::kSheetApplyId));
                   ui::test::PressDlgItem(frame, ui::IDOK);
                 }),
            1);
  EXPECT_FALSE(apply_enabled);
  EXPECT_EQ(Bytes(out), Bytes(Untouched(in))) << Differences(Bytes(out), Bytes(Untouched(in)));
}

}  // namespace

namespace {

// The pixels of a window as a person sees it, read back from its snapshot.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  ui::COLORREF At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return ui::COLORREF(p[0] | p[1] << 8 | p[2] << 16);
  }
};

Picture Snapshot(ui::HWND window, const std::filesystem::path& png) {
  Picture pic;
  if (ui::SnapshotWindow(window, png) != win::Status::Ok) return pic;
  pngio::PngReader reader;
  if (!reader.Open(png, pngio::PngReader::Format::kRgb)) return pic;
  pic.width = int(reader.width()), pic.height = int(reader.height());
  pic.rgb.resize(reader.row_bytes() * reader.height());
  for (int y = 0; y < pic.height; ++y) reader.ReadRow(&pic.rgb[reader.row_bytes() * y]);
  return pic;
}

// What the status picture box of a page shows wrongly: a red mark (the
// error picture) beside a text that only describes, or a picture cut off by
// the box (one that reaches the box's edge).
std::vector<std::string> StatusPictureFaults(ui::HWND frame, ui::HWND page, const std::filesystem::path& png) {
  std::vector<std::string> out;
  const Picture pic = Snapshot(frame, png);
  ui::RECT f{}, box{};
  ui::GetWindowRect(frame, &f);
  ui::GetWindowRect(ui::GetDlgItem(page, 5651), &box);
  ui::OffsetRect(&box, -f.left, -f.top);
  if (pic.rgb.empty() || box.left < 0 || box.top < 0 || box.right > pic.width || box.bottom > pic.height)
    return {"no snapshot of the status picture"};
  const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
  bool red = false, at_edge = false, empty = true;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const ui::COLORREF c = pic.At(x, y);
      if (c == face) continue;
      empty = false;
      red |= (c & 0xFF) >= 160 && ((c >> 8) & 0xFF) <= 96 && ((c >> 16) & 0xFF) <= 96;
      at_edge |= x == box.left || x == box.right - 1 || y == box.top || y == box.bottom - 1;
    }
  if (red) out.push_back("a red error mark");
  if (at_edge) out.push_back("a picture cut off by its box");
  if (empty) out.push_back("no picture");
  return out;
}

// The status line of every page, on a fresh sheet and after Booklet is
// chosen: the text of the mode in force (the Advanced page's own line
// there), beside an information picture that is whole in its box.
TEST_F(DocSheet, EveryPagesStatusLineShowsTheModeInForce) {
  win::Module* respack = nullptr;
  ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack), win::Status::Ok);
  auto text = [&](uint16_t id) {
    char16_t buffer[512] = {};
    return id && ui::LoadStringW(respack, id, buffer, 512) ? std::u16string(buffer) : std::u16string();
  };
  const auto png = testing_support::TestBinDir() / "snapshots" / "status_line.png";
  std::filesystem::create_directories(png.parent_path());
  for (const ModelPages& m : kModels) {
    SCOPED_TRACE(m.index);
    const std::u16string name = u"Model" + std::u16string(1, char16_t(u'0' + m.index));
    AddPrinter(name, u"LPT3:", m.model);
    DRIVERDEVMODE out{};
    std::vector<std::string> faults;
    Open(name.c_str(), &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
      auto visit = [&](uint16_t mode) {
        for (size_t i = 0; i < m.pages.size(); ++i) {
          ui::test::SelectTab(frame, int(i));
          ui::HWND page = Page(frame);
          ui::SendMessageW(page, ui::WM_MOUSEMOVE, 0, 0);  // the pointer on a blank spot of the page
          const std::string where = "mode " + std::to_string(mode) + ", page " + std::to_string(m.pages[i]);
          const std::u16string expected =
              m.pages[i] == 188 ? text(4704) : text(ModeCaptionId(mode));
          if (ui::GetWindowText(ui::GetDlgItem(page, 306)) != expected)
            faults.push_back(where + ": \"" + win::ToUtf8(ui::GetWindowText(ui::GetDlgItem(page, 306))) + "\"");
          for (const std::string& fault : StatusPictureFaults(frame, page, png))
            faults.push_back(where + ": " + fault);
        }
      };
      visit(394);
      if (m.modes) {
        OnLayout(frame, kBooklet);
        visit(397);
      }
      ui::test::PressDlgItem(frame, ui::IDCANCEL);
    });
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }
  win::Module::Free(respack);
}

}  // namespace

namespace {

// The text nearest under a control and overlapping it across: its caption.
std::u16string CaptionUnder(ui::HWND page, int id) {
  auto rect = [&](ui::HWND w) {
    ui::RECT r{};
    ui::GetWindowRect(w, &r);
    return r;
  };
  const ui::RECT b = rect(ui::GetDlgItem(page, id));
  std::u16string caption;
  int nearest = 1 << 30;
  for (ui::HWND w = ui::GetWindow(page, ui::GW_CHILD); w; w = ui::GetWindow(w, ui::GW_HWNDNEXT)) {
    const ui::RECT t = rect(w);
    const int centre = int(t.left + t.right) / 2;
    if (ui::IsWindowVisible(w) && t.top >= b.bottom && t.top - b.bottom < nearest && centre > b.left && centre < b.right)
      nearest = int(t.top - b.bottom), caption = ui::GetWindowText(w);
  }
  return caption;
}

// The quality buttons of the Setup page, drawn in colour and with "Print in
// grayscale" checked: each icon shows as many drops as its caption's
// quality asks (three for the best).
TEST_F(DocSheet, QualityIconsShowTheDropsTheirCaptionsName) {
  DRIVERDEVMODE out{};
  std::vector<std::string> faults;
  const auto dir = testing_support::TestBinDir() / "snapshots";
  const int32_t r = Open(u"Office", &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
    for (bool grey : {false, true}) {
      if (grey) {
        ui::test::SelectTab(frame, 2);
        ClickItem(Page(frame), 332);
        ui::test::SelectTab(frame, 0);
      }
      ui::HWND page = Page(frame);
      for (int id : {370, 371, 372}) {
        const std::u16string caption = CaptionUnder(page, id);
        const auto shot = drawn_picture::Snap(
            ui::GetDlgItem(page, id), dir / ("sheet_quality_" + std::to_string(id) + (grey ? "_grey" : "") + ".png"));
        const ui::RECT middle{shot.width / 2 - 15, shot.height / 2 - 11, shot.width / 2 + 15, shot.height / 2 + 11};
        const int drops = drawn_picture::CountMarks(shot, middle);
        const int wanted = drawn_picture::DropsForCaption(caption);
        if (wanted < 0 || drops != wanted)
          faults.push_back(std::string(grey ? "grey " : "colour ") + std::to_string(id) + " \"" +
                           win::ToUtf8(caption) + "\": " + std::to_string(drops) + " drops");
      }
    }
    ui::test::PressDlgItem(frame, ui::IDCANCEL);
  });
  EXPECT_EQ(r, 2);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// The quality button drawn pressed (its frame sunk: a dark left edge); 0
// when none or several are.
int PressedQuality(ui::HWND page, const std::filesystem::path& dir) {
  int pressed = 0, count = 0;
  for (int id : {370, 371, 372}) {
    const auto shot = drawn_picture::Snap(ui::GetDlgItem(page, id), dir / ("pressed_" + std::to_string(id) + ".png"));
    if (shot.width > 0 && drawn_picture::Luma(shot.at(0, shot.height / 2)) < 100) pressed = id, ++count;
  }
  return count == 1 ? pressed : 0;
}

// The preview panel's lines read what the sheet shows after each choice:
// the copies typed (before the box is left), the quality button drawn
// pressed (371 best, 370 normal, 372 draft), the paper type the list shows,
// and in the Banner layout the paper the layout brings.
TEST_F(DocSheet, ThePreviewPanelReadsWhatTheSheetShows) {
  DRIVERDEVMODE out{};
  std::vector<std::string> faults;
  const auto dir = testing_support::TestBinDir() / "snapshots";
  std::vector<int> pressed;
  const int32_t r = Open(u"Office", &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
    ui::HWND setup = Page(frame);
    ui::HWND panel = ui::FindWindowW(u"GlimpsePreview", nullptr);
    ASSERT_TRUE(panel);
    ui::HWND lines = ui::GetDlgItem(panel, 5906);
    int step = 0;
    auto reads = [&](const std::u16string& media, const std::string& after) {
      const int button = PressedQuality(setup, dir);
      pressed.push_back(button);
      const std::u16string quality = button == 371 ? u"best" : button == 372 ? u"draft" : u"normal";
      const std::u16string wanted = u"Copies: " + ui::GetWindowText(ui::GetDlgItem(setup, 312)) +
                                    u"\nQuality: " + quality + u"\nMedia: " + media;
      const auto shot = drawn_picture::Snap(lines, dir / ("preview_lines_" + std::to_string(++step) + ".png"));
      if (!button || !drawn_picture::ShowsText(shot, lines, wanted, ui::GetSysColor(ui::COLOR_BTNFACE)))
        faults.push_back("after " + after + " the panel does not read \"" + win::ToUtf8(wanted) + "\"");
    };
    auto media = [&] { return ui::GetWindowText(ui::GetDlgItem(setup, 305)); };
    reads(media(), "opening");
    ui::HWND types = ui::GetDlgItem(setup, 305);
    ui::test::Choose(types, EntryOf(types, u"Plain"));
    reads(media(), "Plain paper");
    for (int button : {371, 372, 370}) {
      ClickItem(setup, button);
      reads(media(), "quality button " + std::to_string(button));
    }
    ui::HWND copies = ui::GetDlgItem(setup, 312);
    ui::SetFocus(copies);
    ui::SendMessageW(copies, ui::EM_SETSEL, 0, -1);
    ui::test::Type(copies, u"2");
    reads(media(), "typing 2 copies");
    ui::test::Choose(types, EntryOf(types, u"Transparency"));
    reads(media(), "Transparency");
    // A banner prints on the paper its layout brings, as the paper type
    // list then says.
    OnLayout(frame, kBanner);
    ui::test::SelectTab(frame, 0);
    EXPECT_EQ(media().substr(0, 12), u"Banner paper");
    reads(media(), "Banner");
    ui::test::PressDlgItem(frame, ui::IDCANCEL);
  });
  EXPECT_EQ(r, 2);
  // Each button clicked was the one drawn pressed.
  EXPECT_EQ(std::vector<int>(pressed.begin() + 2, pressed.begin() + 5), (std::vector<int>{371, 372, 370}));
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// Choosing a paper type or a paper source puts that entry's hint on the
// status line, whichever entry was shown before.
TEST_F(DocSheet, ThePaperTypeAndSourceHintsNameTheChosenEntry) {
  DRIVERDEVMODE out{};
  std::vector<std::string> faults;
  const int32_t r = Open(u"Office", &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
    ui::HWND page = Page(frame);
    for (int id : {305, 510}) {
      ui::HWND list = ui::GetDlgItem(page, id);
      const int count = int(ui::SendMessageW(list, ui::CB_GETCOUNT, 0, 0));
      ASSERT_GE(count, 2) << id;
      std::vector<int> order;
      for (int i = 1; i < count; ++i) order.push_back(i);
      order.push_back(0);
      for (int i : order) {
        ui::test::Choose(list, i);
        const std::u16string entry = ui::GetWindowText(list);
        const std::u16string hint = ui::GetWindowText(ui::GetDlgItem(page, 306));
        if (!hint.starts_with(entry + u":"))
          faults.push_back("\"" + win::ToUtf8(entry) + "\" shows \"" + win::ToUtf8(hint) + "\"");
      }
    }
    ui::test::PressDlgItem(frame, ui::IDCANCEL);
  });
  EXPECT_EQ(r, 2);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// Each page opens with the hint of the control that has the focus on it
// (a paper source on the Setup page names the entry it shows), or with the
// page's own line, never with another page's: the layout mode's caption
// shows only on the page that chooses the mode, also on the pages first
// opened after Mirror image is chosen there.
TEST_F(DocSheet, EachPageOpensWithItsFocusedControlsHintNeverAnotherPages) {
  win::Module* respack = nullptr;
  ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack), win::Status::Ok);
  std::vector<std::u16string> captions;
  for (uint16_t mode : kModeColumns) {
    char16_t text[512] = {};
    if (ui::LoadStringW(respack, ModeCaptionId(mode), text, 512)) captions.push_back(text);
  }
  for (const ModelPages& m : kModels) {
    SCOPED_TRACE(m.index);
    const std::u16string name = u"Model" + std::u16string(1, char16_t(u'0' + m.index));
    AddPrinter(name, u"LPT3:", m.model);
    DRIVERDEVMODE out{};
    std::vector<std::string> faults;
    Open(name.c_str(), &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
      auto visit = [&](const std::string& when, size_t i) {
        ui::test::SelectTab(frame, int(i));
        ui::HWND page = Page(frame);
        const std::u16string line = ui::GetWindowText(ui::GetDlgItem(page, 306));
        const std::string where = when + ", page " + std::to_string(m.pages[i]) + ": \"" + win::ToUtf8(line) + "\"";
        const bool layout_page = m.pages[i] == 198 || m.pages[i] == 5950;
        if (!layout_page && std::find(captions.begin(), captions.end(), line) != captions.end())
          faults.push_back(where + " is the layout mode's caption");
        ui::HWND source = ui::GetDlgItem(page, 510);
        if (i == 0 && ui::GetFocus() == source && !line.starts_with(ui::GetWindowText(source) + u":"))
          faults.push_back(where + " does not name the paper source shown");
      };
      visit("opened", 0);
      if (m.modes) OnLayout(frame, kMirror);
      for (size_t i = 1; i < m.pages.size(); ++i) visit(m.modes ? "after Mirror image" : "opened", i);
      ui::test::PressDlgItem(frame, ui::IDCANCEL);
    });
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }
  win::Module::Free(respack);
}

// EconoFast, the draft quality, is not offered on a media that replaces
// draft with a quality of its own (bit 0x4 of the word at byte 6 of its
// record, the rule the job summary follows): its picture is greyed (none of
// its colours) and so is its caption; on any other media both are offered.
TEST_F(DocSheet, EconoFastAndItsCaptionAreGreyedWhereTheMediaPrintsNoDraft) {
  win::Module* respack = nullptr;
  ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack), win::Status::Ok);
  const auto dir = testing_support::TestBinDir() / "snapshots";
  for (const ModelPages& m : kModels) {
    SCOPED_TRACE(m.index);
    const std::u16string name = u"Model" + std::u16string(1, char16_t(u'0' + m.index));
    AddPrinter(name, u"LPT3:", m.model);
    VPCapabilities* caps = nullptr;
    ASSERT_EQ(VPCapabilities::VPCapGetPointer(caps, name.c_str(), u"LPT3:"), 0);
    GPDPARAMS p{6, 0, 0, 0};
    ASSERT_EQ(caps->GetPrinterDataStats(&p), 0);
    std::vector<uint8_t> records(p.size);
    ASSERT_EQ(caps->GetPrtData(&p, records.data(), p.size), 0);
    DRIVERDEVMODE out{};
    std::vector<std::string> faults;
    int greyed = 0, offered = 0;
    Open(name.c_str(), &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
      ui::HWND page = Page(frame);
      ui::HWND types = ui::GetDlgItem(page, 305);
      for (size_t at = 0; at + 20 <= records.size(); at += 20) {
        char16_t type[128] = {};
        ui::LoadStringW(respack, 512 + records[at], type, 128);
        const int entry = EntryOf(types, type);
        if (entry < 0) continue;  // a media the list does not offer
        if (ui::GetWindowText(types) != type) ui::test::Choose(types, entry);
        const bool draft = (records[at + 6] & 0x4) == 0;
        const auto shot = drawn_picture::Snap(ui::GetDlgItem(page, 372), dir / ("econofast_" + std::to_string(m.index) +
                                                                               "_" + std::to_string(records[at]) + ".png"));
        int coloured = 0;
        for (int y = 0; y < shot.height; ++y)
          for (int x = 0; x < shot.width; ++x) {
            const ui::COLORREF c = shot.at(x, y);
            coloured += (c & 0xFF) != ((c >> 8) & 0xFF) || ((c >> 8) & 0xFF) != (c >> 16);
          }
        const bool button = ui::IsWindowEnabled(ui::GetDlgItem(page, 372)) != 0;
        const bool caption = ui::IsWindowEnabled(ui::GetDlgItem(page, 352)) != 0;
        if (button != draft || caption != draft || (coloured > 0) != draft)
          faults.push_back(win::ToUtf8(type) + ": button " + (button ? "offered" : "greyed") + ", caption " +
                           (caption ? "offered" : "greyed") + ", " + std::to_string(coloured) + " coloured pixels");
        ++(draft ? offered : greyed);
      }
      ui::test::PressDlgItem(frame, ui::IDCANCEL);
    });
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    EXPECT_GT(greyed, 0) << "every model has a media that prints no draft";
    EXPECT_GT(offered, 0);
  }
  win::Module::Free(respack);
}

}  // namespace
