// watchtsk: the status monitor's control task.
//
//   watchtsk RES,MODEL,PORT,PRINTER,WINDOW,CODE,FLAG
//
// Runs one printer-control sequence through the engine for the status
// monitor, shows the error dialog when a step fails, and reports to the
// monitor's window.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/spooler/port_output.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/watchtsk/lib/control_task.h"
#include "tools/watchtsk/lib/task_fields.h"

namespace {

// What a line of seven fields lacks: the names of the printer, and the
// window and code as numbers in their range; empty when nothing.
std::string WrongField(const TaskFields& f, const std::string& argument) {
  if (f.resource.empty()) return "RES is empty";
  if (f.port.empty()) return "PORT is empty";
  if (f.printer.empty()) return "PRINTER is empty";
  if (!f.numbers) return "WINDOW must be a decimal number below 4294967296 and CODE one below 65536";
  const std::string flag = argument.substr(argument.rfind(',') + 1);
  if (flag.empty() || flag.size() > 10 || flag.find_first_not_of("0123456789") != std::string::npos ||
      std::stoull(flag) > 0xFFFFFFFFull)
    return "FLAG must be a decimal number below 4294967296";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // The task finds its argument after its own name, as in the command line
  // the status monitor gives it.
  std::string line = "WATCHTSK.EXE";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: watchtsk RES,MODEL,PORT,PRINTER,WINDOW,CODE,FLAG\n\n"
          "Runs one printer-control sequence for the status monitor: RES is the\n"
          "printer-resource name, MODEL the model index, PORT and PRINTER name the\n"
          "printer, WINDOW is the monitor's window (decimal) that hears the reports,\n"
          "CODE the sequence code and FLAG non-zero to run the preparatory steps.\n"
          "Fewer fields are named on standard error; as the status monitor expects,\n"
          "the steps then run with what is missing left empty, fail, and the\n"
          "program ends with exit code 2, as it does for an option it does not take.\n"
          "A sequence that fails is named with its cause on standard error and ends\n"
          "the program with exit code 1 (as does a runtime root it refuses); one that\n"
          "ran ends it with 0. A printout of the sequence that no printer took, as\n"
          "none served its port, is kept for the port: standard output says where.\n");
      return 0;
    }
    if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "watchtsk: unknown option \"%s\" (see --help)\n", arg.c_str());
      return 2;
    }
    line += ' ' + arg;
  }
  if (!win::RequireSafeRoot("watchtsk")) return 1;
  const std::string argument = line.size() > 13 ? line.substr(13) : std::string();
  bool whole = argument.find(' ') == std::string::npos && std::count(argument.begin(), argument.end(), ',') == 6;
  if (!whole) {
    std::fprintf(stderr, "watchtsk: \"%s\" is not RES,MODEL,PORT,PRINTER,WINDOW,CODE,FLAG (see --help)\n",
                 argument.c_str());
  } else if (const std::string wrong = WrongField(ParseTaskFields(win::FromUtf8(line)), argument); !wrong.empty()) {
    std::fprintf(stderr, "watchtsk: \"%s\": %s (see --help)\n", argument.c_str(), wrong.c_str());
    whole = false;
  }
  int32_t failure = 0;
  const int status = RunControlTask(win::FromUtf8(line), {}, &failure);
  const TaskFields fields = ParseTaskFields(win::FromUtf8(line));
  // A printout of the task on a port that no printer serves is kept for
  // the port: said where it was asked.
  std::string out, err;
  for (const spl::KeptJob& kept : spl::JobsKeptByThisProcess())
    out += "watchtsk: the status monitor's printout for \"" + win::ToUtf8(fields.printer) + "\" (job " +
           std::to_string(kept.id) + ") " + spl::KeptJobText(kept) + "\n";
  if (whole && status != 0)
    err = "watchtsk: \"" + argument + "\": sequence " + std::to_string(fields.code) +
          " failed: " + TaskFailureText(fields, failure) + "\n";
  // The monitor that made a report file for its window hands it to the
  // start that asked for the task; else it is said on the monitor's output
  // (a terminal for one started by hand, nothing for the engine's).
  if (!(fields.numbers && ReportToCaller(fields.window, out, err))) {
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
  }
  std::fflush(nullptr);
  if (!whole) return 2;
  return status;
}
