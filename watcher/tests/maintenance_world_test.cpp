// The sequences against what lies outside them: the cable tester CABLECHK,
// the print assistant's window, and the message dialog a device ID shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comsvc/cis_store.h"
#include "engine/common/settings_store.h"
#include "monitor/monitor.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/ini_file.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/respack_text.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

// Runs the cable test and device ID sequences and checks which dialogs they raise. The fixture
// stores the handle of a window it owns in the driver settings under the model's name, and that
// window's procedure counts each kAssistantNotice in g_notices. Cable() swaps the sequences'
// dialogs for a recorder, while the device ID test leaves the real modal dialog in place and
// closes it from an idle action queued beforehand.
int g_notices = 0;
ui::LRESULT AssistantProc(ui::HWND h, ui::UINT m, ui::WPARAM w, ui::LPARAM l) {
  if (m == kAssistantNotice) ++g_notices;
  return ui::DefWindowProcW(h, m, w, l);
}

class MaintenanceWorld : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    ASSERT_TRUE(win::Ok(win::SetProgramResources(watcher::EmbeddedResources())));
    Monitor::MonInit(nullptr);
    // The counter is a global and outlives the fixture object, so each test has to start it from
    // zero.
    g_notices = 0;
    context.Attach(u"Office", u"LPT1:");
    model.modelName = u"Brevant 600";
    ui::WNDCLASSW wc;
    wc.lpfnWndProc = &AssistantProc;
    wc.lpszClassName = u"AssistantStandIn";
    ui::RegisterClassW(&wc);
    assistant = ui::CreateWindowExW(0, u"AssistantStandIn", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    int32_t status = 0;
    // The value name must equal model.modelName, set above.
    DriverSettings(&status, u"MateHandle").StoreDWord(u"Brevant 600", ui::HwndToValue(assistant));
  }
  // The window goes before its class, since a class with a living window can't be unregistered.
  void TearDown() override {
    ui::test::ClearScript();
    ui::DestroyWindow(assistant);
    ui::UnregisterClassW(u"AssistantStandIn", nullptr);
    context.Destroy();
    Monitor::MonDeInit();
    WatcherTest::TearDown();
  }
  void Pump() {
    ui::MSG m;
    while (ui::PeekMessageW(&m, assistant, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
  }
  // Runs the cable test with the real tester; the dialogs that came up.
  std::vector<SequenceKind> Cable() {
    MaintenanceSequences s(context, model, nullptr, nullptr);
    std::vector<SequenceKind> shown;
    s.hooks().dialog = [&](SequenceKind kind, const SequenceRun& run) {
      shown.push_back(kind);
      if (run.text) text = run.text;
      return 1u;
    };
    s.Run(kCmdCableTest);
    // A posted notice reaches AssistantProc only when dispatched, so the queue is emptied before
    // the caller reads g_notices.
    Pump();
    return shown;
  }
  PrinterContext context;
  MaintenanceModel model;
  ui::HWND assistant = nullptr;
  std::u16string text;
};

TEST_F(MaintenanceWorld, TheCableTesterPassesFailsOrIsMissing) {
  using K = SequenceKind;
  EXPECT_EQ(Cable(), (std::vector<K>{K::CableTest, K::CablePassed}));
  EXPECT_EQ(g_notices, 1);
  win::ProfileSet(win::ProfilePath(u"CABLECHK.INI"), u"Cable", u"LPT1", u"unplugged");
  EXPECT_EQ(Cable(), (std::vector<K>{K::CableTest, K::CableFailed}));
  EXPECT_EQ(SequenceTableEntry(K::CableFailed).help_link, 97);
  EXPECT_EQ(SequenceTableEntry(K::CablePassed).help_link, 31);
  // The INI file still says "unplugged", so a Message here instead of CableFailed shows that the
  // missing tester decided the outcome.
  std::filesystem::remove(win::DriversDir() / "libcablechk.so");
  EXPECT_EQ(Cable(), (std::vector<K>{K::CableTest, K::Message}));
  EXPECT_EQ(text, RespackText(3419));
  EXPECT_EQ(g_notices, 1);  // only the passed test told the assistant
}

TEST_F(MaintenanceWorld, ADeviceIdIsShownInTheMessageDialog) {
  context.OpenEngineLink();
  CISErr err = kCISOk;
  CrossInstanceStore(&err, u"Office,LPT1:", kCISPrivate, u"WATCHER.INI")
      .StoreStr(u"DeviceID", u"MFG:Brevant;DESCRIPTION:CV Brevant 600;REV:3.1;VSTATUS:$0,B20418;");
  MaintenanceSequences s(context, model, nullptr, nullptr);
  bool seen = false;
  // Queued before Run, which does not return while the modal dialog is open.
  ui::test::WhenIdle([&] {
    ui::HWND d = ui::test::ModalDialog();
    ASSERT_NE(d, nullptr);
    seen = true;
    const auto png = testing_support::TestBinDir() / "snapshots" / "watcher_device_id.png";
    std::filesystem::create_directories(png.parent_path());
    // Only the writing of the picture is checked, not its content.
    EXPECT_EQ(ui::SnapshotWindow(d, png), win::Status::Ok);
    ui::test::PressDlgItem(d, 1);
  });
  s.Run(kCmdDeviceId);
  // Catches a run in which no dialog came up and the checks above were skipped.
  EXPECT_TRUE(seen);
}

}  // namespace
