/*
 * Gives each test a live status dialog to drive by hand. SetUp brings up the monitor layer, then
 * one attached context with its engine link, then the windows; TearDown releases these in the
 * reverse order. Between the two, a test sends messages to the dialog and reads the outcome from
 * the shared context or from the dialog's items.
 */
#pragma once
// A status dialog of the printer "Office" on "LPT1:" under a main window,
// on the scripted engine with real DLGSVC services.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "monitor/monitor.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/resource_search.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/tests/watcher_fixture.h"

namespace watchertest {

class StatusDialog : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(watcher::EmbeddedResources())));
    Monitor::MonInit(nullptr);
    ASSERT_EQ(Monitor::MonUsePrtRes(u"CVB87RES.DLL"), 1);
    context = std::make_unique<PrinterContext>();
    context->Attach(u"Office", u"LPT1:");
    ASSERT_TRUE(context->OpenEngineLink());
    context->statusReading = 1;
    main = ui::CreateWindowExW(0, u"Static", u"", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 500, 190, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    setup.vglClient = Monitor::MonUseMonitor(u"VGL");
    setup.context = context.get();
    setup.contexts = {context.get()};
    // Read in pairs, first and last picture: the tests see 200 when idle and 201 while printing,
    // both from 200 to 203, 204 for an error code with bit 31 set and 205 for one without it.
    setup.ranges = {200, 203, 204, 204, 205, 205, 210, 213, 214, 214, 215, 215};
    dialog = CreateStatusDialog(&setup, main);
    ASSERT_NE(dialog, nullptr);
    ui::ShowWindow(dialog, ui::SW_SHOW);  // the current context's dialog
  }
  void TearDown() override {
    // Null when SetUp stopped early or when a test's own rebuild of the dialog failed.
    if (dialog) ui::DestroyWindow(dialog);
    ui::DestroyWindow(main);
    context->Destroy();
    context.reset();
    Monitor::MonFreeMonitor(setup.vglClient);
    Monitor::MonFreePrtRes();
    Monitor::MonDeInit();
    WatcherTest::TearDown();
  }
  void Ticks(int n) {
    // Sent, not posted, so every tick has been handled on return and no test waits for a real
    // timer.
    for (int i = 0; i < n; ++i) ui::SendMessageW(dialog, ui::WM_TIMER, kTickTimerId, 0);
  }
  std::u16string Item(int id) {
    // Text beyond 255 characters is cut to leave room for the terminator.
    char16_t text[256] = {};
    ui::GetDlgItemTextW(dialog, id, text, 256);
    return text;
  }
  // The main window at the size the monitor gives it, with the dialog in it.
  void Snapshot(const char* name) {
    const ui::SIZE shown = StatusDialogShownSize(dialog, context->previewShown != 0);
    ui::SetWindowPos(main, nullptr, 0, 0, shown.cx, shown.cy, ui::SWP_NOMOVE | ui::SWP_NOZORDER | ui::SWP_NOACTIVATE);
    // Paints now what the new size left invalid, since no message loop runs before the picture is
    // taken.
    ui::UpdateWindow(main);
    ui::RECT box{}, cancel{};
    ui::GetWindowRect(main, &box);
    ui::GetWindowRect(ui::GetDlgItem(dialog, 919), &cancel);
    EXPECT_TRUE(cancel.right <= box.right && cancel.bottom <= box.bottom) << "\"Cancel Printing\" is whole in the picture";
    const auto png = testing_support::TestBinDir() / "snapshots" / (std::string("watcher_status_") + name + ".png");
    std::filesystem::create_directories(png.parent_path());
    EXPECT_EQ(ui::SnapshotWindow(main, png), win::Status::Ok);
  }

  std::unique_ptr<PrinterContext> context;
  // Passed to the dialog by address, so it has to outlive the dialog; a test that changes the
  // contexts destroys the dialog first and creates it anew.
  StatusDialogSetup setup;
  ui::HWND main = nullptr, dialog = nullptr;
};

}  // namespace watchertest
