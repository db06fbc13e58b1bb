// The status monitor program runs the maintenance sequences on its status
// dialogs' commands: each printer's own, with the model's facts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "monitor/vp_cap.h"
#include "platform/ui/dialog.h"
#include "platform/win/text.h"
#include "watcher/lib/maintenance_model.h"
#include "watcher/lib/printer_context.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

using namespace ui;
using watchertest::kModel;

// The encapsulators are made by a plain factory function, which cannot capture a test's own list,
// so the steps go to this one shared list. It outlives each test and has to be cleared between
// them.
std::vector<std::string>& Controls() {
  static std::vector<std::string> controls;
  return controls;
}

// Notes each control step as "<port> <letter>(<value>) <resource file>".
class ControlEncapsulator : public watchertest::ScriptedEncapsulator {
 public:
  using ScriptedEncapsulator::ScriptedEncapsulator;
  // Records the step and reports success without calling the base class. A null port or text is
  // noted as empty, so a step reads like "LPT1: n(120) CVB87RES.DLL".
  int32_t ControlPrinter(uint32_t letter, uint32_t value, const char16_t* port, const char16_t* text) override {
    char step[32];
    std::snprintf(step, sizeof step, " %c(%u) ", static_cast<char>(letter), value);
    Controls().push_back(win::ToUtf8(port ? port : u"") + step + win::ToUtf8(text ? text : u""));
    return 0;
  }
};

// Ignores the capabilities and names it is given, since ControlPrinter receives the port and
// resource file with each step.
int32_t MakeControlEncapsulator(DeviceEncapsulator** out, PrinterCaps*, const char16_t*, const char16_t*) {
  *out = new ControlEncapsulator(vptest::ActiveLog());
  return 0;
}

class StatusSequences : public watchertest::MonitorAppTest {
 protected:
  void SetUp() override {
    MonitorAppTest::SetUp();
    Controls().clear();
    // Must follow the base's SetUp, which installs a factory of its own: this one then replaces
    // it, and the returned one is kept for TearDown.
    previous_ = SetEncapsulatorFactory(MakeControlEncapsulator);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the base's factory goes last.
    SetEncapsulatorFactory(previous_);
    MonitorAppTest::TearDown();
  }

 private:
  EncapsulatorFactory previous_ = nullptr;
};

TEST_F(StatusSequences, EachStatusDialogRunsItsOwnPrintersSequence) {
  AddPrinter(u"Desk 2", u"LPT2:", kModel);
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  ASSERT_EQ(State().contexts.size(), 2u);
  // The second printer goes first, so a sequence that took the first context instead of the
  // dialog's own would show up as the wrong port.
  for (size_t k : {1u, 0u}) {
    PrinterContext& c = State().contexts[k];
    const std::string port = win::ToUtf8(c.portName);
    // Cleaning variant A: go on at its start, cancel at its second step.
    test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), 1400); });
    // Both answers are queued before the command is sent, because the modal dialogs run inside
    // SendMessageW and the test cannot act until it returns.
    test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), IDCANCEL); });
    // Drops steps noted during start-up or by the other printer's pass, so the list below holds
    // this command's steps alone.
    Controls().clear();
    SendMessageW(c.statusDialog, WM_COMMAND, 1200, 0);
    EXPECT_EQ(Controls(), (std::vector<std::string>{port + " }(0) CVB87RES.DLL", port + " n(120) CVB87RES.DLL",
                                                    port + " m(0) CVB87RES.DLL", port + " ~(0) CVB87RES.DLL"}));
    EXPECT_EQ(c.sequence, 0u) << "the command's end clears the request";
    EXPECT_EQ(c.activity, 0u) << "and resets the job display";
  }
}

// What the status dialog is sent, seen in front of its own procedure.
struct ResetSpy {
  // A window procedure is a plain function without an object, so the count and the previous
  // procedure are kept in function statics.
  static int& Resets() {
    static int resets = 0;
    return resets;
  }
  static WNDPROC& Previous() {
    static WNDPROC previous = nullptr;
    return previous;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The message is counted and still passed on, so the dialog does its real reset.
    if (m == kWmEngineGone) ++Resets();
    return CallWindowProcW(Previous(), w, m, wp, lp);
  }
};

TEST_F(StatusSequences, TheTestPagesEndResetsTheDialogAsWhenTheEnginesPrinterGoes) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  PrinterContext& c = Current();
  // The hooks of the current printer's sequence are replaced so that the command runs straight
  // through: each dialog is answered with 1, a task is noted instead of started, and the waits
  // return at once.
  MaintenanceHooks& h = State().sequences[State().current]->hooks();
  std::vector<uint16_t> tasks;
  h.dialog = [](SequenceKind, const SequenceRun&) { return 1u; };
  h.startTask = [&tasks](uint16_t code) {
    tasks.push_back(code);
    return true;
  };
  h.waitTask = [] {};
  h.wait = [](uint32_t) {};
  ResetSpy::Resets() = 0;
  // Put in after start-up, so only messages from the command are counted. The returned procedure
  // is stored before the next message is sent, as the spy needs it to pass messages on.
  ResetSpy::Previous() =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c.statusDialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ResetSpy::Proc)));
  SendMessageW(c.statusDialog, WM_COMMAND, 1201, 0);
  EXPECT_EQ(tasks, (std::vector<uint16_t>{0x82}));  // Letter, the default paper
  EXPECT_EQ(ResetSpy::Resets(), 1);
  // The dialog gets its own procedure back before TearDown, so its later messages no longer pass
  // through the spy.
  SetWindowLongPtrW(c.statusDialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ResetSpy::Previous()));
}

TEST_F(StatusSequences, TheModelsFactsComeFromItsResourcesAndCapabilities) {
  ASSERT_TRUE(Start(u"LPT1:,Desk"));
  const MaintenanceModel b87 = SequenceModel(State());
  EXPECT_EQ(b87.resourceFile, u"CVB87RES.DLL");
  EXPECT_EQ(b87.modelName, kModel);
  EXPECT_EQ(b87.modelIndex, static_cast<int16_t>(State().modelIndex));
  // The same number as the task noted for Letter in the test above, so Letter's page sits at the
  // base itself.
  EXPECT_EQ(b87.testPageBase, 0x82);
  EXPECT_EQ(b87.alignVariant, 2);
  EXPECT_EQ(b87.cleanVariant, 1);
  EXPECT_FALSE(b87.alignThirdGroup);
  // A model whose page flags ask for the third alignment group.
  MonitorState c12;
  // Filling the capabilities is enough for this check: no program is started and no printer is
  // added for this model.
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(c12.caps, u"CV Brevant C12 Printer", u""), 0);
  EXPECT_TRUE(SequenceModel(c12).alignThirdGroup);
}

}  // namespace
