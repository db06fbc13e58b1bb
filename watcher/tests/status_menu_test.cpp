// The printer-resource menu's commands at the status dialog, and the
// information dialogs that codes with bit 30 open.
#include <gtest/gtest.h>

#include <string>

#include "monitor/info_dlg.h"
#include "monitor/info_dlgs.h"
#include "platform/ui/menu.h"
#include "platform/ui/test_input.h"
#include "watcher/lib/status_menu.h"
#include "watcher/tests/status_dialog_fixture.h"

namespace {

using watchertest::StatusDialog;

TEST(StatusMenu, CodesOfTheErrorAndDialogCommands) {
  const struct {
    int command;
    uint32_t code;
  } errors[] = {{3000, 0x10000000}, {3001, 0x12000001}, {3002, 0x11000010}, {3003, 0x22000024},
                {3004, 0x11000040}, {3010, 0x11000046}, {3011, 0x14006747}, {3012, 0x14007A48},
                {3013, 0x23006020}, {3014, 0x10340060}, {3015, 0x10340065}, {3016, 0x10340078},
                {3017, 0x10180068}, {3018, 0x20117C79}, {3024, 0x20117C7F}, {3025, 0x10000084}};
  for (const auto& e : errors) EXPECT_EQ(MenuErrorCode(e.command), e.code) << e.command;
  EXPECT_FALSE(MenuErrorCode(2999));
  EXPECT_FALSE(MenuErrorCode(3026));

  const struct {
    int command;
    uint32_t code;
  } dialogs[] = {{4000, 0xC0102005}, {4001, 0xC0200000}, {4003, 0xC0400000}, {4008, 0xC0900000},
                 {4009, 0xC1000000}, {4010, 0xC0C00000}, {4013, 0xC0F00000}, {4015, 0xC1200000},
                 {4016, 0xC1300000}};
  for (const auto& d : dialogs) EXPECT_EQ(MenuDialogCode(d.command), d.code) << d.command;
  EXPECT_FALSE(MenuDialogCode(4014)) << "the preview notice";
  EXPECT_FALSE(MenuDialogCode(4017));
}

class StatusMenuCommands : public StatusDialog {
 protected:
  void SetUp() override {
    StatusDialog::SetUp();
    AddPrinter(u"Desk", u"LPT2:", u"CV Brevant B87 Printer");
    menu = ui::CreateMenu();
    for (int id : {1999, 2001, 2063, 2064, 3003, 4003, 4014, 4017}) ui::AppendMenuW(menu, ui::MF_STRING, id, u"Test item");
    ui::SetMenu(main, menu);
  }
  void Command(int id) { ui::SendMessageW(dialog, ui::WM_COMMAND, static_cast<ui::WPARAM>(id), 0); }
  bool Checked(int id) { return (ui::GetMenuState(menu, static_cast<ui::UINT>(id), ui::MF_BYCOMMAND) & ui::MF_CHECKED) != 0; }
  ui::HMENU menu = nullptr;
};

// An event's command shows its code from the capability file, or says that
// the event has none.
TEST_F(StatusMenuCommands, EventCommandsShowTheEventsCodeOrNoError) {
  context->Attach(u"Desk", u"LPT2:");  // a printer of a model with a capability file
  ui::test::ClearScript();
  Command(2001);
  EXPECT_TRUE(Checked(2001));
  EXPECT_NE(context->errorDialog, nullptr) << "event 1 has a code: the error display shows it";
  Command(2063);
  const auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"No Error - Test item");
  EXPECT_EQ(boxes[0].caption, u"Desk");
  // Next to the event range: no event, nothing checked or shown.
  for (int id : {1999, 2064}) {
    Command(id);
    EXPECT_FALSE(Checked(id)) << id;
  }
  EXPECT_EQ(ui::test::MessageBoxLog().size(), 1u);
}

TEST_F(StatusMenuCommands, ErrorDialogPreviewAndJobDoneCommands) {
  Command(3003);
  EXPECT_TRUE(Checked(3003));
  EXPECT_NE(context->errorDialog, nullptr);

  // A modal dialog code: the billboard picker runs until it is answered.
  ui::HWND modal = nullptr;
  ui::test::WhenIdle([&] { modal = ui::test::ModalDialog(); });
  Command(4003);
  EXPECT_TRUE(Checked(4003));
  EXPECT_NE(modal, nullptr);
  EXPECT_NE(dynamic_cast<BillboardDlgProc*>(InfoDlgProc::GetDlgProc(setup.vglClient)), nullptr);

  // The preview notice: a message box that the preview's start closes.
  Command(4014);
  ASSERT_NE(context->messageBox, nullptr);
  ui::SendMessageW(dialog, kWmPreviewStarts, 0, 0);
  EXPECT_EQ(context->messageBox, nullptr);
  EXPECT_FALSE(InfoDlgProc::GetDlgProc(context->previewClient)->IsDialogBoxRunning());
  ui::SendMessageW(dialog, kWmPreviewJob, 0, 0);
  EXPECT_NE(context->messageBox, nullptr) << "GFXDRV's notice opens the same box";

  Command(4017);
  EXPECT_NE(context->jobNotifyDialog, nullptr);
  EXPECT_NE(context->jobTimeText[0], 0);

  EXPECT_EQ(ui::SendMessageW(dialog, ui::WM_COMMAND, 5000, 0), 0) << "not a command of the dialog";
}

// A code with bit 30 from the job opens its information dialog once; the
// printer being fine again closes it.
TEST_F(StatusMenuCommands, ADialogCodeOpensItsInformationDialogOnce) {
  ui::SendMessageW(dialog, kWmJobCode, 7, 0x40200000);
  auto* info = InfoDlgProc::GetDlgProc(context->errorClient);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->IsDialogBoxRunning());
  EXPECT_EQ(context->devState.eventError, 0u) << "a dialog code is no status code";
  EXPECT_EQ(context->jobId, 7);
  EXPECT_EQ(context->eventSource, 2);
  ui::SendMessageW(dialog, kWmJobCode, 7, 0x40200000);
  EXPECT_EQ(InfoDlgProc::GetDlgProc(context->errorClient), info) << "the same code opens no second dialog";

  Ticks(4);  // the printer reports nothing: source 2 closes the dialogs
  EXPECT_FALSE(info->IsDialogBoxRunning());
  EXPECT_EQ(context->infoDialog, nullptr);
}

}  // namespace
