// jobmate: the print assistant.
//
//   jobmate [/I] [MODEL]
//
// Shows the help topics of a printer model in a tabbed sheet; "/I" starts
// it minimised. A second start for the same model brings the first one
// forward.
#include <cstdio>
#include <cstring>
#include <string>

#include "monitor/cap_models.h"
#include "monitor/monitor.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "tools/jobmate/assistant.h"
#include "tools/jobmate/lib/assistant_rules.h"

// Turns the arguments into one command line, lets Assistant::Start decide what happens, and maps
// its outcome to the exit code. Only a shown sheet reaches the message loop at the end.
int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: jobmate [/I] [MODEL]\n\n"
          "Shows the print assistant for a printer model: help topics, maintenance\n"
          "tasks and troubleshooting for the installed printers of that model.\n"
          "  /I      start minimised\n"
          "  MODEL   the printer model, e.g. \"CV Brevant C10 Printer\" (default: the\n"
          "          first installed model)\n"
          "A MODEL that is no known model is said so on standard error, and the assistant\n"
          "shows the first installed model in its place (it does not end).\n"
          "Exit codes: 0 when it was closed or handed on to the one running, 1 when\n"
          "the runtime root is refused or the shared instance table or RESPACK.DLL\n"
          "cannot be had, 2 for an option it does not take.\n");
      return 0;
    }
    // Anything starting with two dashes, or with one dash and more text, is refused. A lone "-"
    // passes and becomes part of the model name, as does any word that does not start with a dash.
    if (arg.rfind("--", 0) == 0 || (arg.size() > 1 && arg[0] == '-')) {
      std::fprintf(stderr, "jobmate: unknown option \"%s\" (see --help)\n", arg.c_str());
      return 2;
    }
    // Joining with single blanks makes the name work quoted or not: the three arguments CV, Pellam
    // and Printer give "CV Pellam Printer".
    if (!line.empty()) line += ' ';
    line += arg;
  }
  // Comes after the option loop, so --help and an unknown option are answered without a usable
  // root.
  if (!win::RequireSafeRoot("jobmate")) return 1;
  // Parsed here only for the warning below and the "(minimised)" wording; Start receives the whole
  // line, switch included.
  const AssistantCommand command = ParseAssistantCommand(win::FromUtf8(line));
  // Only a warning, since Start falls back to an installed model. An empty name is skipped because
  // it asks for the default and is not a mistake.
  if (!command.model.empty() && Monitor::MonGetPrinterIndexAndCVC(command.model.c_str(), nullptr, 0) == kNoModel)
    std::fprintf(stderr, "jobmate: \"%s\" is no known printer model: the assistant shows the first installed "
                 "model\n", win::ToUtf8(command.model).c_str());
  Assistant assistant;
  switch (assistant.Start(win::FromUtf8(line))) {
    // Handing over to the running assistant counts as success. This instance has no sheet then, so
    // it must return before the code below uses Sheet().
    case Assistant::Outcome::kForwarded:
      std::printf("jobmate: the print assistant for %s runs already: it was brought forward\n",
                  win::ToUtf8(assistant.PrinterText()).c_str());
      return 0;
    case Assistant::Outcome::kFailed:
      // A fresh root has neither a printer nor the modules its first add
      // brings: what the person needs first is that add.
      if (const std::string none = spl::NoPrinterProblem(); !none.empty())
        return std::fprintf(stderr, "jobmate: cannot start: %s\n", none.c_str()), 1;
      std::fprintf(stderr,
                   "jobmate: cannot start: the shared instance table or the resource module RESPACK.DLL in the "
                   "printer-driver directory below %s cannot be had\n",
                   win::RuntimeRoot().c_str());
      return 1;
    case Assistant::Outcome::kShown:
      break;
  }
  // Builds the captions in tab order with a separator before each but the first, such as
  // "Printing, Maintenance".
  std::string pages;
  for (size_t i = 0; i < assistant.Sheet()->PageCount(); ++i)
    pages += (i ? ", " : "") + win::ToUtf8(assistant.Sheet()->PageAt(i)->caption());
  // Said before Run, which takes over from here and whose result becomes the exit code.
  sheet::SayShownHeadless("jobmate", "the print assistant for " + win::ToUtf8(assistant.PrinterText()) +
                                         " is open" + (command.minimised ? " (minimised)" : "") +
                                         ", its pages " + pages);
  return assistant.Run();
}
