// The document property sheet as a user meets it: opened through
// DrvDocumentProperties with DM_PROMPT, its pages clicked and typed into,
// then OK, Apply or Cancel; what reaches the output device mode.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/ui/common_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/tests/propui_fixture.h"
#include "shim/ui_entries.h"

namespace {

using namespace propui_test;

class DocSheet : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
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
    return props_(nullptr, nullptr, name.c_str(), &out->dmPublic, in ? const_cast<DEVMODEW*>(&in->dmPublic) : nullptr,
                  mode);
  }
  static ui::HWND Page(ui::HWND frame) {
    return reinterpret_cast<ui::HWND>(ui::SendMessageW(frame, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
  }

  win::Module* module_ = nullptr;
  DrvDocumentPropertiesFn props_ = nullptr;
  DrvAdvancedDocumentPropertiesFn advanced_ = nullptr;
};

TEST_F(DocSheet, OkWritesTheOutput) {
  DRIVERDEVMODE in = Defaults(u"Office"), out{};
  std::u16string title;
  const int32_t r = Open(u"Office", &out, &in, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
    title = ui::GetWindowText(frame);
    ui::test::PressDlgItem(frame, ui::IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(title, u"Office Properties - v11.0");
  EXPECT_EQ(out.dmPublic.dmSize, in.dmPublic.dmSize);
}

}  // namespace

namespace {

struct ModelPages {
  uint16_t index;
  const char16_t* model;
  std::vector<uint16_t> pages;
  bool preview;
};

const ModelPages kModels[] = {
    {0, u"CV Brevant B87 Printer", {187, 198, 199, 188, 181}, true},
    {1, u"CV Brevant C10 Printer", {187, 198, 182}, false},
    {2, u"CV Brevant C11 Printer", {187, 198, 199, 188, 181}, true},
    {3, u"QRT VX40 Printer", {5952, 5950, 5951, 188, 184}, true},
    {4, u"CV Brevant C12 Printer", {187, 198, 199, 188, 181}, true},
    {5, u"CV Pellam Printer", {187, 5953}, false},
};

// Every page of every model's sheet, drawn with the preview panel beside
// it where the model has one; the status line speaks of the page.
TEST_F(DocSheet, EveryModelsPagesAreDrawn) {
  const auto dir = testing_support::TestBinDir() / "snapshots";
  std::filesystem::create_directories(dir);
  for (const ModelPages& m : kModels) {
    SCOPED_TRACE(m.index);
    const std::u16string name = u"Model" + std::u16string(1, char16_t(u'0' + m.index));
    AddPrinter(name, u"LPT3:", m.model);
    DRIVERDEVMODE out{};
    size_t tabs = 0;
    bool panel_shown = false;
    std::vector<std::u16string> status;
    const int32_t r = Open(name.c_str(), &out, nullptr, spl::DM_PROMPT | spl::DM_COPY, [&](ui::HWND frame) {
      ui::HWND tab = ui::GetDlgItem(frame, ui::kSheetTabId);
      tabs = size_t(ui::SendMessageW(tab, ui::TCM_GETITEMCOUNT, 0, 0));
      ui::HWND panel = ui::FindWindowW(u"GlimpsePreview", nullptr);
      panel_shown = panel && ui::IsWindowVisible(panel);
      for (size_t i = 0; i < m.pages.size() && i < tabs; ++i) {
        ui::test::SelectTab(frame, int(i));
        status.push_back(ui::GetWindowText(ui::GetDlgItem(Page(frame), 306)));
        std::vector<ui::HWND> windows{frame};
        if (panel) windows.push_back(panel);
        const auto png = dir / ("docprops_" + std::to_string(m.index) + "_" + std::to_string(m.pages[i]) + ".png");
        EXPECT_EQ(ui::SnapshotWindows(windows, png), win::Status::Ok) << png;
      }
      ui::test::PressDlgItem(frame, ui::IDCANCEL);
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(tabs, m.pages.size());
    EXPECT_EQ(panel_shown, m.preview);
    for (size_t i = 0; i < status.size(); ++i)
      EXPECT_FALSE(status[i].empty()) << m.pages[i];
  }
}

}  // namespace
