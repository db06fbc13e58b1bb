#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "engine/common/settings_store.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "tools/jobmate/assistant.h"
#include "tools/jobmate/lib/instance_table.h"

namespace {

constexpr const char16_t* kC10 = u"CV Brevant C10 Printer";

class AssistantTest : public testing_support::RootTest {
 protected:
  // The capability objects are cached per process: each root reads its own.
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    ui::test::ClearScript();
  }
  void TearDown() override {
    ui::test::ClearScript();
    VPCapCacheEnd();
    RootTest::TearDown();
  }

  static void Install(const std::u16string& model) {
    ASSERT_TRUE(win::Ok(win::Registry::SetValue(
        u"HKEY_LOCAL_MACHINE",
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\" + model,
        u"Driver", win::RegValue::Text(u"KGRAPH.DLL"))));
  }
  static void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& model) {
    std::vector<uint8_t> data;
    for (char16_t ch : model + u'\0') data.push_back(uint8_t(ch)), data.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({name, port, model, {}, {{u"Printer Model Name", spl::REG_SZ, data}}}), 0u);
  }
  static std::u16string Text(ui::HWND dialog, int id) { return ui::GetWindowText(ui::GetDlgItem(dialog, id)); }
  // The control's own visibility, whether or not its page is shown.
  static bool Visible(ui::HWND dialog, int id) {
    ui::HWND c = ui::GetDlgItem(dialog, id);
    return c && (ui::GetWindowLongW(c, ui::GWL_STYLE) & ui::WS_VISIBLE);
  }
  static std::filesystem::path Snapshot(const std::string& name) {
    const auto dir = testing_support::TestBinDir() / "snapshots";
    std::filesystem::create_directories(dir);
    return dir / name;
  }
  // The C10's assistant for the printer "Office", shown on its
  // troubleshooting page; null when it does not show.
  static ui::HWND ShowTroubleshooting(Assistant& assistant) {
    Install(kC10);
    AddPrinter(u"Office", u"LPT1:", kC10);
    if (assistant.Start(kC10) != Assistant::Outcome::kShown) return nullptr;
    return assistant.Sheet()->Troubleshooting()->hwnd();
  }
  static void WriteWatcherIni(const std::u16string& section, const char16_t* key, const std::u16string& value) {
    CISErr err = 0;
    CrossInstanceStore store(&err, section.c_str(), 3, u"WATCHER.INI");
    ASSERT_EQ(err, 0);
    ASSERT_EQ(store.StoreStr(key, value.c_str()), 0);
  }
};

TEST_F(AssistantTest, KindFiveRecordsGivePagesCaptionsAndHiddenTopics) {
  Install(kC10);
  AddPrinter(u"Office", u"LPT1:", kC10);
  Assistant assistant;
  ASSERT_EQ(assistant.Start(u"/i CV Brevant C10 Printer"), Assistant::Outcome::kShown);
  AssistantSheet* sheet = assistant.Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(ui::IsIconic(sheet->hwnd()));
  EXPECT_EQ(ui::GetWindowText(sheet->hwnd()), u"CV Brevant C10 Printer Print Assistant - v11.0");
  char16_t class_name[64] = {};
  ui::GetClassNameW(sheet->hwnd(), class_name, 64);
  EXPECT_EQ(std::u16string(class_name), kAssistantClass);
  EXPECT_EQ(ui::FindWindowW(kAssistantClass, nullptr), sheet->hwnd()) << "the status monitor finds it by class";

  ASSERT_EQ(sheet->PageCount(), 4u);
  const uint16_t ids[] = {3012, 3011, 3010, 3013};
  const char16_t* captions[] = {u"Printing", u"Maintenance", u"Solving Problems", u"More Information"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sheet->Pages()[i]->PageId(), ids[i]);
    EXPECT_EQ(sheet->Pages()[i]->caption(), captions[i]);
  }
  // The printing page has five topics: the last two labels and the eighth
  // topic's button are hidden, and its status controls too (flags 0).
  sheet->Activate(0);
  const ui::HWND printing = sheet->Pages()[0]->hwnd();
  EXPECT_EQ(Text(printing, 3120), u"Print on both sides of the paper");
  EXPECT_TRUE(Visible(printing, 3134));
  EXPECT_FALSE(Visible(printing, 3125));
  EXPECT_FALSE(Visible(printing, 3135));
  EXPECT_FALSE(Visible(printing, 3137));
  EXPECT_FALSE(Visible(printing, 3021));
  EXPECT_TRUE(Visible(printing, 3026));
  EXPECT_EQ(Text(printing, 3016), u"Click a topic to learn how to print on different papers and in different layouts.");
  // The troubleshooting page shows its status controls (flags 1); one
  // printer entry keeps the list hidden.
  const ui::HWND trouble = sheet->Pages()[2]->hwnd();
  EXPECT_TRUE(Visible(trouble, 3021));
  EXPECT_FALSE(Visible(trouble, 3026));
  EXPECT_FALSE(Visible(trouble, AssistantPage::kList));

  // The instance is registered: the window under "MateHandle" and a slot.
  CISErr err = 0;
  CrossInstanceStore handles(&err, u"MateHandle", 0);
  EXPECT_EQ(handles.RetrieveDWord(kC10), ui::HwndToValue(sheet->hwnd()));
  AssistantInstances table;
  const int slot = table.Find(1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(table.Read(slot).window, ui::HwndToValue(sheet->hwnd()));

  // A second start for the model only asks the first one forward.
  Assistant second;
  EXPECT_EQ(second.Start(u"CV Brevant C10 Printer"), Assistant::Outcome::kForwarded);
  EXPECT_EQ(second.Sheet(), nullptr);
  EXPECT_EQ(table.Read(slot).request, 1u);

  // Closing removes the registration and keeps no position of a minimised
  // sheet.
  ui::DestroyWindow(sheet->hwnd());
  EXPECT_EQ(handles.RetrieveDWord(kC10), 0u);
  EXPECT_EQ(table.Find(1), -1);
  EXPECT_EQ(table.Count(), 0);
  const ui::POINT at = SavedSheetPosition();
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 100);
}

TEST_F(AssistantTest, AnUnknownModelFallsBackToTheFirstInstalledOne) {
  Install(u"CV Pellam Printer");
  Install(kC10);
  AddPrinter(u"Office", u"LPT1:", kC10);
  Assistant assistant;
  ASSERT_EQ(assistant.Start(u"Some Other Printer"), Assistant::Outcome::kShown);
  EXPECT_EQ(assistant.PrinterText(), u"CV Pellam Printer");
  EXPECT_EQ(assistant.Model(), 5);
  EXPECT_FALSE(ui::IsIconic(assistant.Sheet()->hwnd()));
  // The sheet's position is kept for the next start.
  ui::MoveWindow(assistant.Sheet()->hwnd(), 140, 60, 400, 300, ui::TRUE);
  ui::DestroyWindow(assistant.Sheet()->hwnd());
  const ui::POINT at = SavedSheetPosition();
  EXPECT_EQ(at.x, 140);
  EXPECT_EQ(at.y, 60);
}

TEST_F(AssistantTest, APrinterOnAFilePortShowsTheFileMessageForStatusTopics) {
  Install(kC10);
  AddPrinter(u"Office", u"LPT1:", kC10);
  AddPrinter(u"Archive", u"FILE:", kC10);
  int32_t status = 0;
  {
    DriverSettings saved(&status, u"Jobmate");
    saved.StoreStr(u"Printer", u"Archive");
    saved.StoreStr(u"Port", u"FILE");
  }
  Assistant assistant;
  ASSERT_EQ(assistant.Start(kC10), Assistant::Outcome::kShown);
  AssistantPage* trouble = assistant.Sheet()->Troubleshooting();
  ASSERT_NE(trouble, nullptr);
  EXPECT_TRUE(Visible(trouble->hwnd(), AssistantPage::kList)) << "two printers";
  EXPECT_EQ(trouble->SelectedPrinter(), u"Archive");
  EXPECT_EQ(trouble->SelectedPort(), u"FILE");
  ui::test::AnswerMessageBoxes({ui::IDOK});
  trouble->RunTopic(1);  // link 151, pen alignment
  const auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kC10);
  EXPECT_NE(boxes[0].text.find(u"prints to a file"), std::u16string::npos);
  EXPECT_TRUE(boxes[0].type & ui::MB_ICONEXCLAMATION);
}

TEST_F(AssistantTest, TheStatusMonitorsRefreshLightsAndClearsIndicators) {
  Install(kC10);
  AddPrinter(u"Office", u"LPT1:", kC10);
  Assistant assistant;
  ASSERT_EQ(assistant.Start(kC10), Assistant::Outcome::kShown);
  AssistantPage* trouble = assistant.Sheet()->Troubleshooting();
  ASSERT_NE(trouble, nullptr);
  // No cable test passed yet, bidirectional by default: topic 0 is marked.
  EXPECT_TRUE(trouble->IndicatorsLit()[0]);
  EXPECT_FALSE(trouble->IndicatorsLit()[1]);

  WriteWatcherIni(u"Office,LPT1", u"DeviceID", u"MFG:CV;CMD:SCP;VSTATUS:$HB0$NC0,ff,DN,IDLE,CUT,A0,C0;");
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1", u"Office", u"CableTest", 2), 0);
  const ui::HWND window = ui::FindWindowW(kAssistantClass, nullptr);
  ASSERT_EQ(window, assistant.Sheet()->hwnd());
  ui::SendMessageW(window, kRefreshStatusMessage, 0, 0);
  EXPECT_FALSE(trouble->IndicatorsLit()[0]) << "the cable test passed";
  EXPECT_TRUE(trouble->IndicatorsLit()[1]) << "the pens need aligning";
  assistant.Sheet()->Activate(2);
  EXPECT_TRUE(win::Ok(ui::SnapshotWindow(window, Snapshot("jobmate_page_3010.png"))));
  // One printer: nothing to choose, the page names it where the list stands.
  EXPECT_FALSE(Visible(trouble->hwnd(), AssistantPage::kList));
  EXPECT_TRUE(Visible(trouble->hwnd(), 3024));
  EXPECT_EQ(Text(trouble->hwnd(), 3024), u"Office, LPT1");

  // After an alignment the status monitor writes the new device ID.
  WriteWatcherIni(u"Office,LPT1", u"DeviceID", u"MFG:CV;CMD:SCP;VSTATUS:$HB0$NC0,ff,DN,IDLE,CUT,K0,C0;");
  ui::SendMessageW(window, kRefreshStatusMessage, 0, 0);
  EXPECT_FALSE(trouble->IndicatorsLit()[1]);

  // A device ID is read into 256 characters: what lies beyond counts not,
  // the 256th still does.
  WriteWatcherIni(u"Office,LPT1", u"DeviceID", std::u16string(250, u'x') + u"VSTATUS:,,,,,A0");
  ui::SendMessageW(window, kRefreshStatusMessage, 0, 0);
  EXPECT_FALSE(trouble->IndicatorsLit()[1]);
  WriteWatcherIni(u"Office,LPT1", u"DeviceID", std::u16string(241, u'x') + u"VSTATUS:,,,,,A0");
  ui::SendMessageW(window, kRefreshStatusMessage, 0, 0);
  EXPECT_TRUE(trouble->IndicatorsLit()[1]);
}

// The pages' light grey background and the topic buttons' cursor.
TEST_F(AssistantTest, PagesAreLightGreyAndTopicsShowTheirCursor) {
  Assistant assistant;
  const ui::HWND page = ShowTroubleshooting(assistant);
  ASSERT_NE(page, nullptr);
  for (ui::UINT msg : {ui::WM_CTLCOLORDLG, ui::WM_CTLCOLORSTATIC}) {
    const auto brush = reinterpret_cast<ui::HBRUSH>(ui::SendMessageW(page, msg, 0, reinterpret_cast<ui::LPARAM>(page)));
    ui::LOGBRUSH lb{};
    ASSERT_NE(brush, nullptr) << msg;
    ASSERT_NE(ui::GetObjectW(brush, sizeof lb, &lb), 0) << msg;
    EXPECT_EQ(lb.lbColor, 0xC0C0C0u) << msg;
  }
  ui::SetCursor(nullptr);
  const ui::HWND topic = ui::GetDlgItem(page, AssistantPage::kFirstLabel);
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(ui::SendMessageW(page, ui::WM_SETCURSOR, reinterpret_cast<ui::WPARAM>(topic), 1), ui::TRUE);
  // The topic cursor is RESPACK's cursor 3107.
  CSModule respack = nullptr;
  ASSERT_EQ(CSLoadLibrary(u"RESPACK.DLL", &respack), 0);
  const ui::HCURSOR hand = ui::LoadCursorW(respack, ui::MAKEINTRESOURCEW(3107));
  CSFreeLibrary(respack);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(ui::SetCursor(nullptr), hand);
  // Elsewhere the cursor is left to the window.
  EXPECT_EQ(ui::SendMessageW(page, ui::WM_SETCURSOR, reinterpret_cast<ui::WPARAM>(page), 1), ui::FALSE);
  EXPECT_EQ(ui::SetCursor(nullptr), nullptr);
}

// A topic's label is drawn from the side of its picture.
TEST_F(AssistantTest, TopicLabelsStartAtTheSideOfTheirPicture) {
  Assistant assistant;
  const ui::HWND page = ShowTroubleshooting(assistant);
  ASSERT_NE(page, nullptr);
  const ui::HWND label = ui::GetDlgItem(page, AssistantPage::kFirstLabel);
  const ui::HWND picture = ui::GetDlgItem(page, AssistantPage::kFirstImage);
  ASSERT_TRUE(label && picture);
  ASSERT_FALSE(ui::GetWindowText(label).empty());
  ui::RECT r{};
  ui::GetClientRect(label, &r);
  // The first and last columns of the label's text as drawn.
  auto inked = [&] {
    const ui::HDC screen = ui::GetDC(nullptr);
    const ui::HDC dc = ui::CreateCompatibleDC(screen);
    const ui::HBITMAP bitmap = ui::CreateCompatibleBitmap(screen, r.right, r.bottom);
    ui::ReleaseDC(nullptr, screen);
    const ui::HGDIOBJ old = ui::SelectObject(dc, bitmap);
    ui::DRAWITEMSTRUCT item;
    item.CtlType = ui::ODT_BUTTON, item.CtlID = AssistantPage::kFirstLabel, item.hwndItem = label, item.hDC = dc;
    item.rcItem = r;
    ui::SendMessageW(page, ui::WM_DRAWITEM, AssistantPage::kFirstLabel, reinterpret_cast<ui::LPARAM>(&item));
    const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
    std::pair<int, int> span{r.right, -1};
    for (int x = 0; x < r.right; ++x)
      for (int y = 0; y < r.bottom; ++y)
        if (ui::GetPixel(dc, x, y) != face) span = {std::min(span.first, x), std::max(span.second, x)};
    ui::SelectObject(dc, old);
    ui::DeleteObject(bitmap);
    ui::DeleteDC(dc);
    return span;
  };
  const auto left = inked();
  ASSERT_GE(left.second, left.first) << "the text is drawn";
  EXPECT_LT(left.first, 8) << "the picture lies left: the text starts at the left";
  // The picture moved right of the label: the text ends at the right.
  ui::RECT at{};
  ui::GetWindowRect(picture, &at);
  ui::MoveWindow(picture, 4000, 0, at.right - at.left, at.bottom - at.top, ui::FALSE);
  const auto right = inked();
  EXPECT_GT(right.second, r.right - 8);
  EXPECT_GT(right.first, left.first) << r.right << "x" << r.bottom << " left " << left.first << "-" << left.second << " right " << right.first << "-" << right.second;
}

// The troubleshooting page's list: one entry per printer of the model and
// port, none of another model, the default printer's entry chosen and shown
// in the list's field; the page's topics then speak of that printer.
TEST_F(AssistantTest, ThePrinterListOffersEachPrinterAndPortWithTheDefaultChosen) {
  Install(kC10);
  AddPrinter(u"Office", u"LPT1:", kC10);
  AddPrinter(u"Pool", u"LPT2:,LPT3:", kC10);
  AddPrinter(u"Studio", u"LPT1:", u"CV Brevant C12 Printer");
  ASSERT_EQ(CISWriteProfileString(u"windows", u"device", u"Pool,CV Brevant C10 Printer,LPT3:"), 0);
  Assistant assistant;
  ASSERT_EQ(assistant.Start(kC10), Assistant::Outcome::kShown);
  AssistantPage* trouble = assistant.Sheet()->Troubleshooting();
  ASSERT_NE(trouble, nullptr);
  assistant.Sheet()->Activate(2);
  const ui::HWND page = trouble->hwnd();
  const ui::HWND list = ui::GetDlgItem(page, AssistantPage::kList);
  ASSERT_TRUE(ui::IsWindowVisible(list));
  EXPECT_FALSE(Visible(page, 3024)) << "the list stands in its place";
  std::vector<std::u16string> entries;
  for (int i = 0; i < int(ui::SendMessageW(list, ui::CB_GETCOUNT, 0, 0)); ++i) {
    char16_t text[128] = {};
    ui::SendMessageW(list, ui::CB_GETLBTEXT, ui::WPARAM(i), reinterpret_cast<ui::LPARAM>(text));
    entries.push_back(text);
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Office, LPT1", u"Pool, LPT2", u"Pool, LPT3"}));
  EXPECT_EQ(ui::GetWindowText(list), u"Pool, LPT3") << "the default printer's entry is chosen";
  EXPECT_EQ(trouble->SelectedPrinter(), u"Pool");
  EXPECT_EQ(trouble->SelectedPort(), u"LPT3");
  EXPECT_TRUE(win::Ok(ui::SnapshotWindow(assistant.Sheet()->hwnd(), Snapshot("jobmate_page_3010_list.png"))));

  // Another entry chosen by the user is the one the topics then use.
  for (int i = 0; i < int(entries.size()); ++i) {
    char16_t text[128] = {};
    ui::SendMessageW(list, ui::CB_GETLBTEXT, ui::WPARAM(i), reinterpret_cast<ui::LPARAM>(text));
    if (std::u16string(text) == u"Office, LPT1") ui::test::Choose(list, i);
  }
  EXPECT_EQ(ui::GetWindowText(list), u"Office, LPT1");
  EXPECT_EQ(trouble->SelectedPrinter(), u"Office");
  EXPECT_EQ(trouble->SelectedPort(), u"LPT1");
}

TEST_F(AssistantTest, SnapshotsOfEveryPage) {
  Install(kC10);
  AddPrinter(u"Office", u"LPT1:", kC10);
  AddPrinter(u"Pool", u"LPT2:,LPT3:", kC10);
  Assistant assistant;
  ASSERT_EQ(assistant.Start(kC10), Assistant::Outcome::kShown);
  AssistantSheet* sheet = assistant.Sheet();
  AssistantPage* trouble = sheet->Troubleshooting();
  ASSERT_NE(trouble, nullptr);
  EXPECT_TRUE(Visible(trouble->hwnd(), AssistantPage::kList));
  EXPECT_EQ(ui::SendDlgItemMessageW(trouble->hwnd(), AssistantPage::kList, ui::CB_GETCOUNT, 0, 0), 3);
  for (size_t i = 0; i < sheet->PageCount(); ++i) {
    if (sheet->Pages()[i]->Troubleshooting()) continue;  // shot with its indicators above
    sheet->Activate(int(i));
    const std::string name = "jobmate_page_" + std::to_string(sheet->Pages()[i]->PageId()) + ".png";
    EXPECT_TRUE(win::Ok(ui::SnapshotWindow(sheet->hwnd(), Snapshot(name)))) << name;
  }
}

}  // namespace
