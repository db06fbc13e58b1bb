#pragma once
// What a maintenance task asked by a start says of its printouts, for the
// person who asked: the control task WATCHTSK writes it into a report file
// of the root that the monitor makes for the task (it prints it on the
// monitor's own output when there is none), and the monitor adds what it
// kept of its own printouts meanwhile. The monitor hands the whole to the
// start that asked, which says it where it was asked.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spooler/port_output.h"

// The report file of a task run for the status dialog `window` (the
// WINDOW field of WATCHTSK's command line): run/task-report/<window>.
// Lines "1<TAB>text" for standard output, "2<TAB>text" for standard error,
// and last "0<TAB>end" once the task has said all.
std::filesystem::path TaskReportFile(uint32_t window);
// Makes the report file empty for a task about to run: false when it
// cannot be made (the task then prints on the monitor's output).
bool OpenTaskReport(uint32_t window);

struct TaskReportText {
  bool ended = false;  // the task wrote its end
  std::string out, err;
};
// What the report file holds so far.
TaskReportText ReadTaskReport(uint32_t window);
void RemoveTaskReport(uint32_t window);

// The ids of the printouts this process kept for ports no printer served.
std::vector<uint32_t> KeptPrintoutIds();
// A line for each printout this process kept whose id is not in `before`,
// saying where its command stream is and how to print it.
std::string KeptPrintoutsSince(const std::vector<uint32_t>& before, const std::u16string& printer);
