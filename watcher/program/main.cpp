// watcher: the status monitor, one process per printer model.
//
//   watcher [PORT,PRINTER[,CODE] | model?,MODEL | KillAll]
//
// Shows the state of every installed printer of a model and its print
// jobs. A second start for the same model hands its request to the one
// running and ends.
#include <cstdio>
#include <string>

#include "monitor/monitor.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/monitor_app.h"

namespace {

// Windows are headless: a monitor started by hand says on its terminal what
// it shows and how it ends. Started by the system its output goes nowhere.
void SayShown(StatusMonitorApp& app) {
  MonitorState& state = app.State();
  std::string printers;
  for (const auto& c : state.contexts.contexts)
    printers += (printers.empty() ? "" : ", ") + win::ToUtf8(c->printerName) + " on " + win::ToUtf8(c->portName);
  const PrinterContext* current = state.Current();
  const ui::HWND main = app.Window() ? app.Window()->Handle() : nullptr;
  const char* how = !main || !ui::IsWindowVisible(main) ? " (hidden)" : ui::IsIconic(main) ? " (minimised)" : "";
  std::printf("watcher: the status monitor for %s is open%s, showing %s on %s; its printers: %s\n",
              win::ToUtf8(state.modelName).c_str(), how, current ? win::ToUtf8(current->printerName).c_str() : "",
              current ? win::ToUtf8(current->portName).c_str() : "", printers.c_str());
  std::printf("watcher: windows here are headless: nothing shows on a screen; \"watcher KillAll\" or Ctrl-C ends it\n");
  // Said at once, also into a pipe: the monitor runs on.
  std::fflush(stdout);
}

// The running monitor refused the handed-on task: said where it was asked.
void SayRefused(StatusMonitorApp& app) {
  const StartArguments& args = app.Arguments();
  const std::string printer = args.modelGiven ? std::string("its printer")
                                              : "the printer \"" + win::ToUtf8(args.printer) + "\" on " +
                                                    win::ToUtf8(args.port);
  const ui::LRESULT answer = app.LinkAnswer();
  char why[160];
  if (answer == MonitorMainWindow::kLinkRunning)
    std::snprintf(why, sizeof why, "runs a maintenance task already");
  else if (char16_t caption[96] = {}; Monitor::MonLoadErrorCaption(static_cast<uint32_t>(answer), caption, 96) > 0)
    // The words of the error the running monitor shows, not its number.
    std::snprintf(why, sizeof why, "is busy with a job (the monitor shows \"%s\")", win::ToUtf8(caption).c_str());
  else
    std::snprintf(why, sizeof why, "is busy with a job (error 0x%08lX)", static_cast<unsigned long>(answer));
  std::fprintf(stderr,
               "watcher: the status monitor for %s runs already and refused task %d: %s %s; nothing was started: "
               "ask again once it is done\n",
               win::ToUtf8(app.State().modelName).c_str(), args.code, printer.c_str(), why);
}

}  // namespace

int main(int argc, char** argv) {
  std::string argument;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: watcher [PORT,PRINTER[,CODE] | model?,MODEL | KillAll]\n\n"
          "Shows the state of the installed printers of one model and their print jobs.\n"
          "  PORT,PRINTER        show that printer (the print engine starts it so)\n"
          "  PORT,PRINTER,CODE   and run the maintenance task of a link code (150-169);\n"
          "                      -1 starts it for the print preview\n"
          "  model?,MODEL        show the printers of the model MODEL\n"
          "  KillAll             end every running status monitor\n"
          "Without an argument it shows the printer it showed last (with no printer of a\n"
          "model it knows installed, it says so). One monitor runs per printer model: a\n"
          "second start hands its request to the one running.\n"
          "An argument that names no installed printer or model is said so on standard\n"
          "error, and the monitor ends with 0, as the print engine that starts it expects.\n"
          "A maintenance task asked of a running monitor while its printer prints, or\n"
          "runs a task already, is refused, and the refusal is said on standard error.\n"
          "A start while another start of the model is still coming up waits for it (up\n"
          "to 60 s) and hands its request on; \"watcher KillAll\" also ends the monitors\n"
          "started before it that are not up yet.\n"
          "Exit codes: 0 when it ended or handed its request on, 1 when the runtime root\n"
          "is gone or refused or its own resources cannot be read, 2 for an option it\n"
          "does not take, 3 when the running monitor refused the task, 4 when the other\n"
          "start did not come up in time.\n");
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
      std::fprintf(stderr, "watcher: unknown option \"%s\" (see --help)\n", arg.c_str());
      return 2;
    }
    // The words of an argument that a shell split are one argument again.
    if (!argument.empty()) argument += ' ';
    argument += arg;
  }
  // A monitor started for a root that is gone already (a test's, after the
  // test) has nothing to watch, and making the root again would keep it.
  if (win::RuntimeRootId() == 0) {
    std::fprintf(stderr, "watcher: the runtime root %s does not exist: no printers to show\n",
                 win::RuntimeRoot().c_str());
    return 1;
  }
  if (!win::RequireSafeRoot("watcher")) return 1;
  if (!win::Ok(win::SetProgramResources(watcher::EmbeddedResources()))) {
    std::fprintf(stderr, "watcher: its own resources (icons) cannot be read\n");
    return 1;
  }
  std::u16string line = u"WATCHER.EXE";
  if (!argument.empty()) line += u" " + win::FromUtf8(argument);
  StatusMonitorApp app(line, win::StartShowCommand());
  const int code = app.Run([&app] { SayShown(app); });
  const std::string model = win::ToUtf8(app.State().modelName);
  if (app.EndedBeforeUp()) {
    std::printf("watcher: \"watcher KillAll\" ended the status monitor for %s before it was up\n", model.c_str());
    return 0;
  }
  if (app.OtherStillStarting()) {
    std::fprintf(stderr,
                 "watcher: the status monitor for %s is still starting after %u s: the request went nowhere; "
                 "ask again once it is up\n",
                 model.c_str(), StatusMonitorApp::kStartWaitMs / 1000);
    return 4;
  }
  if (app.HandedOn() && app.LinkAnswer() != 0) {
    SayRefused(app);
    return 3;
  }
  if (app.HandedOn())
    std::printf("watcher: the status monitor for %s runs already: the request went to it\n",
                win::ToUtf8(app.State().modelName).c_str());
  if (!argument.empty() && !app.Arguments().killAll && app.State().modelIndex == kUnknownModel)
    std::fprintf(stderr,
                 "watcher: \"%s\" names no installed printer or model (PORT,PRINTER[,CODE], model?,MODEL or "
                 "KillAll): nothing to show\n",
                 argument.c_str());
  else if (argument.empty() && app.State().modelIndex == kUnknownModel)
    std::fprintf(stderr,
                 "watcher: no printer of a model it watches is installed on the runtime root %s: nothing to show "
                 "(prnadmin add installs one)\n",
                 win::RuntimeRoot().c_str());
  return code;
}
