// WATCHTSK: its command line, its steps and its reports to the caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/message_pump.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/watchtsk/lib/control_task.h"

namespace {

// The path and the lower-case name must not disturb the cut, which starts at the first blank after
// the name.
TEST(TaskFields, AreCutFromTheTextAfterTheProgramName) {
  TaskFields f = ParseTaskFields(u"c:\\drv\\watchtsk.exe res,3,LPT1:,Office,4097,2112,1");
  EXPECT_EQ(f.resource, u"res");
  EXPECT_EQ(f.model, u"3");
  EXPECT_EQ(f.port, u"LPT1:");
  EXPECT_EQ(f.printer, u"Office");
  EXPECT_EQ(f.window, 4097u);
  EXPECT_EQ(f.code, 2112);
  EXPECT_EQ(f.flag, 1u);
  EXPECT_TRUE(f.numbers);
  // The seventh field keeps the rest.
  EXPECT_EQ(ParseTaskFields(u"WATCHTSK a,b,c,d,1,2,3,4").flag, 0u);
  struct Row {
    const char16_t* line;
    bool numbers;
  };
  // 70000 and 65536 are decimal but exceed 0xFFFF, so they fail as "x2" does; 65535 is the highest
  // code that passes.
  for (const Row& r : {Row{u"OTHER a,1,LPT1:,P,1,2,0", false}, Row{u"WATCHTSK.EXE", false},
                       Row{u"WATCHTSK a,1,LPT1:,P,win,2,0", false}, Row{u"WATCHTSK a,1,LPT1:,P,1,x2,0", false},
                       Row{u"WATCHTSK a,1,LPT1:,P,1,70000,0", false}, Row{u"WATCHTSK a,1,LPT1:,P,1,2,0", true},
                       Row{u"WATCHTSK a,1,LPT1:,P,1,65535,0", true}, Row{u"WATCHTSK a,1,LPT1:,P,1,65536,0", false}}) {
    SCOPED_TRACE(win::ToUtf8(r.line));
    f = ParseTaskFields(r.line);
    EXPECT_EQ(f.numbers, r.numbers);
    // Of these rows only "WATCHTSK.EXE" has no comma, so it alone has its printer checked.
    if (!r.numbers && std::u16string(r.line).find(u',') == std::u16string::npos) {
      EXPECT_TRUE(f.printer.empty());
    }
  }
  // Only the first 256 characters are examined: a long printer name is cut
  // and the fields after it are gone.
  f = ParseTaskFields(u"WATCHTSK r,1,LPT1:," + std::u16string(300, u'P') + u",1,2,0");
  // "r,1,LPT1:," takes 10 of the 256 characters, which leaves 246 for the name; window and code
  // are then empty and not numbers.
  EXPECT_EQ(f.printer.size(), 256u - 10u);
  EXPECT_FALSE(f.numbers);
}

// Runs the monitor inside the test root: the root is set up first and torn down last, so MonDeInit
// still has it.
class ControlTask : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    Monitor::MonInit(nullptr);
  }
  void TearDown() override {
    Monitor::MonDeInit();
    RootTest::TearDown();
  }
  // Steps answered from a table by code; every call noted as "code(value)".
  TaskHooks Scripted(std::vector<std::pair<uint32_t, int32_t>> answers) {
    // The hooks hold `this`, so they must not outlive the fixture; the answers are copied into the
    // step hook.
    TaskHooks h;
    h.step = [this, answers](uint32_t code, uint32_t value) {
      calls.push_back(std::to_string(code) + "(" + std::to_string(value) + ")");
      // The first pair with the code wins, and a code without a pair is answered with 0.
      for (const auto& [c, a] : answers)
        if (c == code) return a;
      return 0;
    };
    h.show_error = [this] { calls.push_back("error"); };
    return h;
  }
  // Steps and error displays share this one list, so a comparison also proves their order.
  std::vector<std::string> calls;
};

TEST_F(ControlTask, StepsFollowTheFlagAndTheAnswers) {
  struct Row {
    uint16_t code;
    uint32_t flag;
    std::vector<std::pair<uint32_t, int32_t>> answers;
    std::vector<std::string> calls;
    bool success;
  };
  // With the flag set, the answer to 113 picks the value of 106: 0 turns 2100 into 2104, 1 leaves
  // it. Without the flag 121 and 113 are not called, so the third row's answer goes unused. A
  // failing 122 stops nothing, while a failing 109 or 106 shows the error and skips what follows.
  // A failing 111 shows the error too, but the run still counts as a success. 0x8001 and 0xFFFF
  // are failures although positive as int32_t.
  const Row rows[] = {
      {2100, 1, {}, {"122(0)", "121(0)", "113(21)", "109(0)", "106(2104)", "111(0)"}, true},
      {2100, 1, {{113, 1}}, {"122(0)", "121(0)", "113(21)", "109(0)", "106(2100)", "111(0)"}, true},
      {2100, 0, {{113, 0}}, {"122(0)", "109(0)", "106(2100)", "111(0)"}, true},
      {116, 0, {{122, -1}}, {"122(0)", "109(0)", "106(116)", "111(0)"}, true},
      {116, 0, {{109, 0x8001}}, {"122(0)", "109(0)", "error"}, false},
      {116, 0, {{106, -5}}, {"122(0)", "109(0)", "106(116)", "error"}, false},
      {116, 0, {{111, 0xFFFF}}, {"122(0)", "109(0)", "106(116)", "111(0)", "error"}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.code << " flag " << r.flag);
    calls.clear();
    TaskFields f;
    f.code = r.code;
    f.flag = r.flag;
    // No line was parsed here, so the mark has to be set by hand; it starts out false.
    f.numbers = true;
    EXPECT_EQ(RunTaskSteps(f, Scripted(r.answers)), r.success);
    EXPECT_EQ(calls, r.calls);
  }
}

// The program's own error display: DLGSVC's error dialog, which tells on a
// Ctrl+click where the error came from.
TEST_F(ControlTask, AFailedStepShowsTheTasksErrorWithItsLineAndCode) {
  TaskHooks h = Scripted({{106, -5}});
  // With the hook empty the task puts up its own dialog, the one examined here.
  h.show_error = nullptr;
  // Has to be arranged before the run: the dialog is modal, so RunTaskSteps returns only after
  // something has closed it. The Ctrl+click comes first, while the dialog is still there to take
  // it.
  ui::test::WhenIdle([] {
    const ui::HWND dlg = ui::test::ModalDialog();
    ui::test::Click(dlg, 3, 3, ui::MK_CONTROL);
    ui::test::PressDlgItem(dlg, ui::IDCANCEL);
  });
  TaskFields f;
  f.code = 116;
  f.numbers = true;
  EXPECT_FALSE(RunTaskSteps(f, h));
  const auto boxes = ui::test::MessageBoxLog();
  // Stops the test here when no box was logged, as boxes[0] would not exist.
  ASSERT_EQ(boxes.size(), 1u) << "the error dialog came";
  EXPECT_EQ(boxes[0].text, u"File: ../cvkthrd, line: 384, error code 0x14126221");
}

// The caller's window: notes the reports in the order they come.
std::vector<std::pair<uint32_t, uint32_t>>& Reports() {
  // Static because CallerProc is a plain function without access to the fixture. It outlives each
  // test, so SetUp empties it.
  static std::vector<std::pair<uint32_t, uint32_t>> reports;
  return reports;
}
// Notes just the two task messages, each with its WPARAM cut to 32 bits; these too go on to the
// default procedure.
ui::LRESULT CallerProc(ui::HWND h, ui::UINT m, ui::WPARAM w, ui::LPARAM l) {
  if (m == kTaskOutcomeMsg || m == kTaskEndedMsg) Reports().push_back({m, static_cast<uint32_t>(w)});
  return ui::DefWindowProcW(h, m, w, l);
}

// Adds a real window to the fixture, so that reports travel as messages and not through a hook.
class TaskReports : public ControlTask {
 protected:
  void SetUp() override {
    ControlTask::SetUp();
    Reports().clear();
    ui::WNDCLASSW wc;
    wc.lpfnWndProc = &CallerProc;
    wc.lpszClassName = u"TaskCaller";
    ui::RegisterClassW(&wc);
    caller = ui::CreateWindowExW(0, u"TaskCaller", u"caller", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The window goes before its class, which is in use as long as the window exists.
    ui::DestroyWindow(caller);
    ui::UnregisterClassW(u"TaskCaller", nullptr);
    ControlTask::TearDown();
  }
  // Puts the window's value in as decimal text, the form Decimal accepts; Line(u"LPT1:", 2112)
  // ends in ",2112,0".
  std::u16string Line(const char16_t* port, uint16_t code) {
    return u"WATCHTSK.EXE res,1," + std::u16string(port) + u",Office," +
           win::FromUtf8(std::to_string(ui::HwndToValue(caller))) + u"," + win::FromUtf8(std::to_string(code)) +
           u",0";
  }
  // Reports wait in the queue until dispatched to CallerProc. This returns as soon as the queue is
  // empty, so call it after the task has returned.
  void Drain() {
    ui::MSG m;
    while (ui::PeekMessageW(&m, caller, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
  }
  ui::HWND caller = nullptr;
};

TEST_F(TaskReports, Code2112SendsTheOutcomeBeforeTheEnd) {
  EXPECT_EQ(RunControlTask(Line(u"LPT1:", 2112), Scripted({})), 0);
  Drain();
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{kTaskOutcomeMsg, 1}, {kTaskEndedMsg, 0}}));
  // Without this the reports of code 2112 would still stand before those of 116, which sends the
  // end message alone.
  Reports().clear();
  RunControlTask(Line(u"LPT1:", 116), Scripted({}));
  Drain();
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{kTaskEndedMsg, 0}}));
}

TEST_F(TaskReports, ASerialPortFailsOnceWithTheErrorAndReportsFailure) {
  int errors = 0;
  // No step answers are scripted here; only the error display is replaced, so that it can be
  // counted.
  TaskHooks h;
  h.show_error = [&errors] { ++errors; };
  RunControlTask(Line(u"COM1:", 2112), h);
  Drain();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{kTaskOutcomeMsg, 0}, {kTaskEndedMsg, 0}}));
}

TEST_F(TaskReports, WithoutAnArgumentEveryStepFails) {
  // A line without a blank gives the default fields, with `numbers` false, and ControlStep then
  // answers kNoPrinterStatus.
  TaskFields f = ParseTaskFields(u"WATCHTSK.EXE");
  EXPECT_EQ(ControlStep(f, 109, 0), kNoPrinterStatus);
  int errors = 0;
  TaskHooks h;
  h.show_error = [&errors] { ++errors; };
  EXPECT_FALSE(RunTaskSteps(f, h));
  EXPECT_EQ(errors, 1);
}

// The program in a process of its own reports to a window of this one.
TEST_F(TaskReports, TheProgramReportsToTheCallerInAnotherProcess) {
  const std::string arg = "res,1,COM1:,Office," + std::to_string(ui::HwndToValue(caller)) + ",2112,0";
  const auto program = testing_support::BuildDriversDir() / "watchtsk";
  std::unique_ptr<win::Process> child;
  ASSERT_TRUE(win::Ok(win::Process::Start(program, {"WATCHTSK.EXE", arg}, &child)));
  const win::Deadline bound = win::Deadline::RealTime(20000);
  // The reports arrive only while this thread pumps messages. If fewer than two come within 20
  // seconds the loop ends and the comparison fails, so the test cannot hang.
  while (Reports().size() < 2 && !bound.Passed())
    if (!win::DispatchPendingMessage(true)) win::Sleep(5);
  EXPECT_EQ(Reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{kTaskOutcomeMsg, 0}, {kTaskEndedMsg, 0}}));
  // The sequence failed (no printer "Office"): the exit says so too.
  EXPECT_EQ(child->Wait(10000), 1);
  const testing_support::ProgramRun help = testing_support::RunProgram(program.string(), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: watchtsk"), std::string::npos);
  // An unknown option ends main while it reads its arguments, before any step runs.
  EXPECT_EQ(testing_support::RunProgram(program.string(), {"--bogus"}).exit_code, 2);
  // Fields missing: named, the steps fail as designed, and the exit says so.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"garbage"}, {"res,1,COM1:,Office"}}) {
    // None of these has the six commas main counts, so it runs the task all the same but returns 2
    // in place of the task's status.
    const testing_support::ProgramRun bad = testing_support::RunProgram(program.string(), args, 512, 20000);
    EXPECT_EQ(bad.exit_code, 2) << bad.err;
    EXPECT_NE(bad.err.find("is not RES,MODEL,PORT,PRINTER,WINDOW,CODE,FLAG"), std::string::npos) << bad.err;
  }
}

// A caller that made a report file for its window hears there what the
// task says (the status monitor hands it to the start that asked for the
// task); one that made none hears it on the task's own streams.
TEST_F(TaskReports, WhatTheProgramSaysGoesToTheCallersReportFileWhenItMadeOne) {
  const uint32_t window = ui::HwndToValue(caller);
  const std::string arg = "res,1,COM1:,Office," + std::to_string(window) + ",116,0";
  const auto program = testing_support::BuildDriversDir() / "watchtsk";
  const std::string failed = "watchtsk: \"" + arg + "\": sequence 116 failed: no printer \"Office\" is installed\n";
  // Run before the report file exists, so the sentence has to appear on standard error.
  const testing_support::ProgramRun plain = testing_support::RunProgram(program, {arg}, 512, 20000);
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_NE(plain.err.find(failed), std::string::npos) << plain.err;
  const std::filesystem::path file = CallerReportFile(window);
  EXPECT_EQ(file, win::RunDir() / "task-report" / std::to_string(window));
  // An empty file is enough to redirect the next run's words, so it must not be made before the
  // plain run.
  std::ofstream(file).flush();
  const testing_support::ProgramRun reported = testing_support::RunProgram(program, {arg}, 512, 20000);
  EXPECT_EQ(reported.exit_code, 1);
  EXPECT_EQ(reported.err.find("failed"), std::string::npos) << reported.err;
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text that went to standard error before now follows "2" and a tab, and the line "0", tab,
  // "end" closes the report.
  EXPECT_EQ(text, "2\t" + failed + "0\tend\n");
}

}  // namespace
