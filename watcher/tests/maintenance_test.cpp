// The maintenance sequences as traces: scripted dialog endings and control
// answers in, the control steps, dialogs, tasks and errors out.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/common/settings_store.h"
#include "monitor/monitor.h"
#include "platform/win/registry.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/sequence_dialog.h"
#include "watcher/lib/vp_link.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// What every step of the sequence did, and the answers to give.
struct Script {
  // Steps append here as they happen, so control steps, dialogs, tasks and errors share one
  // ordered list.
  Trace trace;
  std::map<char, int32_t> answers;  // by control letter; 0 otherwise
};
// A function-local static, because MakeStepEncapsulator is a plain function and has no fixture to
// reach. It outlives each test, so SetUp has to reset it.
Script& Steps() {
  static Script script;
  return script;
}

// Notes each control step as "<letter>(<value>)" and answers from the script.
class StepEncapsulator : public watchertest::ScriptedEncapsulator {
 public:
  using ScriptedEncapsulator::ScriptedEncapsulator;
  // The two strings are ignored, so a trace shows only the letter and the value. Returning the
  // scripted answer is what lets a test make one particular step fail.
  int32_t ControlPrinter(uint32_t letter, uint32_t value, const char16_t*, const char16_t*) override {
    char text[32];
    // The value arrives unsigned and is printed signed, so an offset of -60 reads "g(-60)" and not
    // "g(4294967236)". The longest result, a letter with an eleven-character number in brackets,
    // fits the buffer easily.
    std::snprintf(text, sizeof text, "%c(%d)", static_cast<char>(letter), static_cast<int32_t>(value));
    Steps().trace.push_back(text);
    // A lookup with find leaves the script's answers unchanged when a letter has none.
    const auto it = Steps().answers.find(static_cast<char>(letter));
    return it == Steps().answers.end() ? 0 : it->second;
  }
};

// Gives the caller a new StepEncapsulator through `out` and returns 0, whatever printer is asked
// for.
int32_t MakeStepEncapsulator(DeviceEncapsulator** out, PrinterCaps*, const char16_t*, const char16_t*) {
  *out = new StepEncapsulator(vptest::ActiveLog());
  return 0;
}

// Traces name a dialog by its template number, so two kinds that share a template look alike
// there; a test that must tell them apart checks the text or lines as well.
uint16_t Template(SequenceKind kind) { return SequenceTableEntry(kind).templ; }

class Maintenance : public watchertest::WatcherTest {
 protected:
  // The script is cleared and the factory swapped before the engine link opens, so nothing from an
  // earlier test leaks in and encapsulators made from then on note their steps. The lock index is
  // assigned last, once the context is attached.
  void SetUp() override {
    WatcherTest::SetUp();
    Steps() = {};
    previous_ = SetEncapsulatorFactory(MakeStepEncapsulator);
    Monitor::MonInit(nullptr);
    context.Attach(u"Office", u"LPT1:");
    context.statusDialog = reinterpret_cast<ui::HWND>(uintptr_t{0x11});
    ASSERT_TRUE(context.OpenEngineLink());
    ASSERT_TRUE(locks.AssignIndex(context));
  }
  // Undoes SetUp in reverse: the context goes first, while the monitor is still up and the
  // step-noting factory is still in place.
  void TearDown() override {
    context.Destroy();
    Monitor::MonDeInit();
    SetEncapsulatorFactory(previous_);
    WatcherTest::TearDown();
  }
  // Runs the command with the dialogs ending as `endings` say, in order (a
  // dialog past them ends with 2); the alignment choices pick the given ids.
  Trace Run(uint32_t command, std::deque<uint32_t> endings, std::vector<int> choices = {}) {
    // A new object for each run, so the hooks can capture this call's parameters by reference;
    // state that carries over between runs lives in the fixture's context, model and locks.
    MaintenanceSequences s(context, model, context.statusDialog, &locks);
    MaintenanceHooks& h = s.hooks();
    h.dialog = [&](SequenceKind kind, const SequenceRun& run) {
      Steps().trace.push_back("dlg" + std::to_string(Template(kind)));
      // Text and lines are copied into the fixture because the test looks at them after the run
      // has ended.
      if (kind == SequenceKind::Message && run.text) shown = run.text;
      if (kind == SequenceKind::CablePassed || kind == SequenceKind::CableFailed) lines = run.lines;
      // The choices are applied at every dialog, not just the alignment one. The id's range picks
      // the axis: 1410 gives Y 12 * 1410 - 16980 = -60, 1431 gives X 60, and 1432 gives Z -5. Y
      // and X move in steps of 12, Z in steps of 1.
      for (int id : choices) {
        if (id <= 1420) context.alignY = 12 * id - 16980;
        else if (id <= 1431) context.alignX = 12 * id - 17112;
        else context.alignZ = id - 1437;
      }
      const uint32_t end = endings.empty() ? 2 : endings.front();
      if (!endings.empty()) endings.pop_front();
      return end;
    };
    h.error = [](uint16_t line) { Steps().trace.push_back("error(" + std::to_string(line) + ")"); };
    // No task is started: the code is noted and success reported, and the wait hooks below return
    // at once.
    h.startTask = [](uint16_t code) {
      Steps().trace.push_back("task(" + std::to_string(code) + ")");
      return true;
    };
    h.waitTask = [] {};
    h.wait = [](uint32_t) {};
    h.cableTest = [this](const char16_t*, const char16_t*) { return cable; };
    // Run returns true even when the user cancels or a step fails, so failures have to be read
    // from the trace.
    EXPECT_TRUE(s.Run(command));
    // Takes the trace and leaves an empty one, so several runs in one test don't add up.
    return std::exchange(Steps().trace, {});
  }

  PrinterContext context;
  PortLockTable locks{1, {TakePortAt, ReleasePortAt}};
  MaintenanceModel model;
  // Read when the cable hook is called, so a test sets it before Run.
  int32_t cable = 0;
  std::u16string shown;
  std::vector<std::u16string> lines;

 private:
  EncapsulatorFactory previous_ = nullptr;
};

struct Case {
  const char* name;
  // In the table, clean 1 is cleaning A and 3 is cleaning B, while 2 gives no sequence; align 2 is
  // alignment A and 3 is alignment B.
  uint16_t clean, align;
  // For alignment A, selects dialog 174 with task 118 and adds the 'i' step for Z; otherwise
  // dialog 172 and task 116 are used.
  bool third;
  std::map<char, int32_t> answers;
  std::deque<uint32_t> endings;
  std::vector<int> choices;
  uint32_t command;
  Trace trace;
};

// A '}' that succeeds is always paired with a closing '~', even after a cancel or a failing step.
// When '}' itself fails there is no '~', only the error.
TEST_F(Maintenance, SequencesFollowTheDialogsAndTheAnswers) {
  // Failing answers have bit 15 set: 0x8000, 0x8001, 0xFFFF and -1. Alignment B sends both offsets
  // in one 's' value, Y in the high word and X in the low: ids 1420 and 1421 give 60 and -60, so
  // 60 << 16 | 0xFFC4, where 0xFFC4 is -60 in 16 bits.
  const Case cases[] = {
      {"cleaning A cancelled at 165 still ends maintenance", 1, 0, false, {}, {1400, 2}, {}, kCmdClean,
       {"dlg164", "}(0)", "n(120)", "m(0)", "dlg165", "~(0)"}},
      {"cleaning A through all steps", 1, 0, false, {}, {1400, 1401, 1402, 2}, {}, kCmdClean2,
       {"dlg164", "}(0)", "n(120)", "m(0)", "dlg165", "e(122)", "m(0)", "dlg166", "f(124)", "m(0)", "dlg167",
        "~(0)"}},
      {"cleaning B stops at a failing 'e'", 3, 0, false, {{'e', 0x8000}}, {1400, 1401}, {}, kCmdClean,
       {"dlg164", "}(0)", "m(0)", "n(127)", "o(0)", "dlg165", "m(0)", "e(127)", "~(0)"}},
      {"a failing '}' shows the error", 1, 0, false, {{'}', 0xFFFF}}, {1400}, {}, kCmdClean,
       {"dlg164", "}(0)", "error(338)"}},
      {"a failing '~' in cleaning B", 3, 0, false, {{'~', -1}}, {1400, 2}, {}, kCmdClean,
       {"dlg164", "}(0)", "m(0)", "n(127)", "o(0)", "dlg165", "~(0)", "error(454)"}},
      {"cleaning not begun", 1, 0, false, {}, {2}, {}, kCmdClean, {"dlg164"}},
      {"no cleaning variant", 2, 0, false, {}, {}, {}, kCmdClean, {}},
      {"alignment A with template 174", 0, 2, true, {}, {1409, 955, 1}, {1410, 1431, 1432}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "task(118)", "o(0)", "dlg174", "g(-60)", "h(60)", "i(-5)", "m(0)", "task(117)",
        "o(0)", "dlg173", "~(0)"}},
      {"alignment A with template 172", 0, 2, false, {}, {1409, 955, 1}, {1415, 1421}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "task(116)", "o(0)", "dlg172", "g(0)", "h(-60)", "m(0)", "task(117)", "o(0)",
        "dlg173", "~(0)"}},
      {"alignment A: a failing 'h' ends it", 0, 2, false, {{'h', 0x8001}}, {1409, 955}, {1415, 1421}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "task(116)", "o(0)", "dlg172", "g(0)", "h(-60)", "~(0)"}},
      {"alignment A: a failing end shows its error", 0, 2, false, {{'~', 0x8000}}, {1409}, {}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "task(116)", "o(0)", "dlg172", "~(0)", "error(646)"}},
      {"alignment B cancelled at 172 ends well", 0, 3, false, {}, {1409, 2}, {}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "v(125)", "o(0)", "dlg172", "~(0)"}},
      {"alignment B sets Y high and X low", 0, 3, false, {}, {1409, 955, 1}, {1420, 1421}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "v(125)", "o(0)", "dlg172", "s(" + std::to_string(60 << 16 | 0xFFC4) + ")",
        "m(0)", "v(126)", "o(0)", "dlg173", "~(0)"}},
      {"alignment B: a failing 'v'", 0, 3, false, {{'v', 0x8000}}, {1409}, {}, kCmdAlign,
       {"dlg171", "}(0)", "m(0)", "v(125)", "o(0)", "error(859)", "~(0)"}},
      {"1211 only marks the sequence", 1, 2, false, {}, {}, {}, kCmdSequenceOnly, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.cleanVariant = c.clean;
    model.alignVariant = c.align;
    model.alignThirdGroup = c.third;
    // Neither value is a multiple of 12, so no choice can produce them for X or Y; a step that
    // sent a stale offset would show in the trace.
    context.alignX = -959, context.alignY = -951, context.alignZ = -951;
    context.sequence = 0;
    // A successful run keeps the port lock, and all cases share one context.
    locks.Release(context, true);  // each case takes the port afresh
    Steps().answers = c.answers;
    EXPECT_EQ(Run(c.command, c.endings, c.choices), c.trace);
    // Holds for every case, including those that show no dialog at all.
    EXPECT_EQ(context.sequence, 1u);
  }
}

TEST_F(Maintenance, AfterAFailedSequenceTheNextTakesThePortAgain) {
  model.cleanVariant = 1;
  Steps().answers = {{'}', 0xFFFF}};
  EXPECT_EQ(Run(kCmdClean, {1400}), (Trace{"dlg164", "}(0)", "error(338)"}));
  // The failed '}' leaves the lock not obtained, which is why the second run sends '}' again.
  EXPECT_EQ(context.lockObtained, 0u);
  Steps().answers = {};
  EXPECT_EQ(Run(kCmdClean, {1400, 2}), (Trace{"dlg164", "}(0)", "n(120)", "m(0)", "dlg165", "~(0)"}));
  EXPECT_EQ(context.lockObtained, 1u);
  // The lock is still held after the sequence ends, and the table agrees with the context about
  // who owns it.
  EXPECT_EQ(locks.Slots()[static_cast<size_t>(context.lockIndex)].owner, &context);
}

TEST_F(Maintenance, TheTestPageCodeFollowsTheDefaultPaper) {
  model.testPageBase = 300;
  // The paper setting has not been written yet, so the code is the base itself; A4 adds 1, giving
  // 301.
  EXPECT_EQ(Run(kCmdTestPage, {1}), (Trace{"dlg162", "task(300)"}));  // Letter
  win::Registry::SetValue(u"HKEY_CURRENT_USER", u"Control Panel\\International", u"iPaperSize",
                          win::RegValue::Text(u"9"));
  EXPECT_EQ(Run(kCmdTestPage2, {1}), (Trace{"dlg162", "task(301)"}));  // A4
  // Ending the dialog with 2 starts no task.
  EXPECT_EQ(Run(kCmdTestPage, {2}), (Trace{"dlg162"}));
}

TEST_F(Maintenance, BidiSwitchesStoreTheSettingAndTurnStatusReportingOn) {
  int32_t status = 0;
  EXPECT_EQ(Run(kCmdBidiOn, {1}), (Trace{"dlg162", "task(2112)"}));
  EXPECT_EQ(DriverSettings(&status, u"Common").RetrieveWord(u"Bidi"), 1);
  EXPECT_EQ(Run(kCmdBidiOff, {2}), (Trace{"dlg162"}));
  // The cancelled switch must leave the stored 1 alone. Each check builds its own DriverSettings
  // to read the value back.
  EXPECT_EQ(DriverSettings(&status, u"Common").RetrieveWord(u"Bidi"), 1);
  // Switching off stores 0 but starts no task, unlike switching on.
  EXPECT_EQ(Run(kCmdBidiOff, {1}), (Trace{"dlg162"}));
  EXPECT_EQ(DriverSettings(&status, u"Common").RetrieveWord(u"Bidi"), 0);
}

TEST_F(Maintenance, TheCableTestShowsPassFailOrThatNoTesterIsThere) {
  // The scripted cable hook returns only a result, so the details behind it are written to the ini
  // here: CableTest 2 reads as a one-way cable and 1 as two-way.
  WriteWatcherIniWord(u"LPT1:", u"Office", u"CableTest", 2);
  WriteWatcherIniWord(u"LPT1:", u"Office", u"ECPPort", 1);
  cable = 0;
  EXPECT_EQ(Run(kCmdCableTest, {1, 1}), (Trace{"dlg162", "dlg179"}));
  EXPECT_EQ(lines, (std::vector<std::u16string>{
                       u"Port: LPT1:", u"Cable: Passed, with a cable that is not made for two-way communication.",
                       u"Port mode: ECP (fast, two-way)"}));
  WriteWatcherIniWord(u"LPT1:", u"Office", u"CableTest", 1);
  WriteWatcherIniWord(u"LPT1:", u"Office", u"ECPPort", 0);
  EXPECT_EQ(Run(kCmdCableTest, {1, 1}), (Trace{"dlg162", "dlg179"}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], u"Cable: Passed: the cable carries data both ways.");
  // Without ECP only the prefix and the difference from the ECP text are checked, not the exact
  // mode named.
  EXPECT_EQ(lines[2].substr(0, 11), u"Port mode: ");
  EXPECT_NE(lines[2], u"Port mode: ECP (fast, two-way)");
  cable = -3;
  EXPECT_EQ(Run(kCmdCableTest, {1, 1}), (Trace{"dlg162", "dlg179"}));
  // A failed test reports no port mode, so there are two lines. The template is 179 as for a pass,
  // and only the text tells them apart.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(u"did not answer"), std::u16string::npos);
  cable = kCableTestMissing;
  // A missing tester goes to the message dialog, so the result is in `shown`; `lines` still holds
  // the previous run's text.
  EXPECT_EQ(Run(kCmdCableTest, {1, 1}), (Trace{"dlg162", "dlg180"}));
  EXPECT_NE(shown.find(u"not available"), std::u16string::npos);
}

}  // namespace
