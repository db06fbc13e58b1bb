#pragma once
// WATCHTSK's work: one printer-control sequence for the status monitor,
// run in its own process through the engine's virtual printer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/watchtsk/lib/task_fields.h"

// The reports to the caller's window.
inline constexpr uint32_t kTaskOutcomeMsg = 0x400 + 24;  // sent for code 2112, wParam 1 success
inline constexpr uint32_t kTaskEndedMsg = 0x400 + 32;    // posted when the task ends
inline constexpr uint32_t kTaskErrorCode = 0x14126221;
inline constexpr uint16_t kTaskErrorLine = 384;
inline constexpr int32_t kNoPrinterStatus = -1101;  // a port type the engine cannot control

// One control step: the engine's answer, or kNoPrinterStatus on a port of
// another type than 1 and 5 (or with fields that are no numbers).
int32_t ControlStep(const TaskFields& fields, uint32_t code, uint32_t value);

// What the task does beside the engine; tests replace them.
struct TaskHooks {
  std::function<int32_t(uint32_t code, uint32_t value)> step;  // default: ControlStep
  std::function<void()> show_error;                            // default: DLGSVC's error dialog
};

// The steps of the sequence (see the program's description); true when the
// main steps succeeded. Sends the outcome to the caller for code 2112.
// *failure (may be null) gets the status of the main step that failed, 0
// when they succeeded.
bool RunTaskSteps(const TaskFields& fields, TaskHooks hooks = {}, int32_t* failure = nullptr);

// The program: registers "WATCHTSK_WndClass", runs the steps while its
// window is created, ends the message loop and posts the end report.
// Answers the exit code: 1 when the main steps failed (their status in
// *failure, may be null), else 0.
int RunControlTask(std::u16string_view command_line, TaskHooks hooks = {}, int32_t* failure = nullptr);

// Why the main steps failed with `status`, in words for the person who
// ran the task: the printer that is not installed, a port the engine does
// not control, or the engine's status.
std::string TaskFailureText(const TaskFields& fields, int32_t status);

// The report file that the caller (the status monitor) makes for a task
// it runs for its window, so that the start that asked for the task hears
// what the task said: run/task-report/<window> of the root.
std::filesystem::path CallerReportFile(uint32_t window);
// Writes what the task says on its standard output and error into the
// caller's report file, one line each as "1<TAB>text" and "2<TAB>text",
// ending with "0<TAB>end": false when the caller made none (the task then
// says it on its own streams).
bool ReportToCaller(uint32_t window, const std::string& out, const std::string& err);
