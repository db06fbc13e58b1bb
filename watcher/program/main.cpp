// watcher: the status monitor, one process per printer model.
//
//   watcher [PORT,PRINTER[,CODE] | model?,MODEL | KillAll]
//
// Shows the state of every installed printer of a model and its print
// jobs. A start returns once its monitor is up, and the monitor runs on in
// the background; a second start for the same model hands its request to
// the one running and ends.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "monitor/monitor.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/resource_search.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/background_start.h"
#include "watcher/lib/embedded_resources.h"
#include "watcher/lib/monitor_app.h"

namespace {

// Windows are headless: a monitor started by hand says on its terminal what
// it shows and how it ends. Started by the system its output goes nowhere.
void SayShown(StatusMonitorApp& app, bool in_background) {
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
  if (in_background)
    std::printf("watcher: windows here are headless: nothing shows on a screen; it runs on in the background "
                "(process %u) until \"watcher KillAll\" ends it\n",
                static_cast<unsigned>(::getpid()));
  else
    std::printf("watcher: windows here are headless: nothing shows on a screen; \"watcher KillAll\" or Ctrl-C ends "
                "it\n");
  // Said at once, also into a pipe: the monitor runs on.
  std::fflush(stdout);
}

// What "KillAll" did: each monitor it ended, or the one that did not end.
int SayEnded(const StatusMonitorApp& app) {
  int code = 0;
  for (const EndedMonitor& m : app.Ended()) {
    const std::string name = m.name.empty() ? "model index " + std::to_string(m.model) : win::ToUtf8(m.name);
    if (m.ended) {
      std::printf("watcher: the status monitor for %s has ended\n", name.c_str());
      continue;
    }
    std::fprintf(stderr,
                 "watcher: the status monitor for %s did not end within %u s: it does not answer (is it stopped?)\n",
                 name.c_str(), StatusMonitorApp::kAnswerWaitMs / 1000);
    code = 4;
  }
  if (app.Ended().empty())
    std::printf("watcher: no status monitor runs on the runtime root %s\n", win::RuntimeRoot().c_str());
  return code;
}

// What became of a maintenance task the start asked for, said where it was
// asked (on `out` and `err`): what the task said of its printouts, or why
// nothing is known yet.
void SayTaskReport(StatusMonitorApp& app, ReportWait waited, const DoorReport& report, int out = 1, int err = 2) {
  std::fflush(nullptr);
  const std::string model = win::ToUtf8(app.State().modelName);
  const int code = app.Arguments().code;
  switch (waited) {
    case ReportWait::kReport:
      if (report.state == DoorReport::kEnded) break;
      ::dprintf(out, "%s", win::ToUtf8(report.out).c_str());
      ::dprintf(err, "%s", win::ToUtf8(report.err).c_str());
      return;
    case ReportWait::kStillRuns:
      ::dprintf(out,
                "watcher: the status monitor for %s still runs task %d after %u s (its printout may wait for its "
                "port): what becomes of it is not said here\n",
                model.c_str(), code, StatusMonitorApp::kTaskReportWaitMs / 1000);
      return;
    case ReportWait::kAskerGone: return;
    case ReportWait::kEnded: break;
  }
  ::dprintf(err,
            "watcher: the status monitor for %s ended before task %d was over: what became of its printout is not "
            "known\n",
            model.c_str(), code);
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
          "  KillAll             end every status monitor of the root that holds its\n"
          "                      model's lock, also one still starting, and return once\n"
          "                      each has ended\n"
          "Without an argument it shows the printer it showed last (with no printer of a\n"
          "model it knows installed, it says so). One monitor runs per printer model.\n"
          "A start returns once its monitor is up, saying what it shows; the monitor\n"
          "runs on in the background until \"watcher KillAll\" ends it (or it ends by\n"
          "itself, as one the print engine started does once its printers are idle).\n"
          "A second start hands its request to the monitor of its model and returns\n"
          "once that has answered; it waits for a monitor still starting.\n"
          "A start takes its model's lock as soon as it knows its model. KillAll ends\n"
          "the monitors whose lock is held when it looks; a start that has not taken\n"
          "its lock by then (one started with & just before) is not seen and comes up\n"
          "after it, as a later start does.\n"
          "A maintenance task that a start asked for and a monitor took is waited for,\n"
          "60 s at most: the start then says what became of its printout (where a page\n"
          "no printer took is kept) before it returns.\n"
          "The monitor of a model holds the lock run/watcher/<model index> of the\n"
          "runtime root and listens for later starts and KillAll at the socket\n"
          "run/watcher/<model index>.door beside it, both private to the root's user.\n"
          "An argument that names no installed printer or model is said so on standard\n"
          "error, and the monitor ends with 0, as the print engine that starts it expects.\n"
          "A maintenance task asked of a running monitor while its printer prints, or\n"
          "runs a task already, is refused, and the refusal is said on standard error.\n"
          "Exit codes: 0 when the monitor is up, took the request or ended, 1 when the\n"
          "runtime root is gone or refused, its own resources cannot be read or the\n"
          "model's lock cannot be had, 2 for an option it does not take, 3 when the\n"
          "running monitor refused the task, 4 when the running monitor did not answer\n"
          "within 30 s (stopped?), or a monitor did not end within 30 s of KillAll.\n");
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
  // A start returns once its monitor is up (KillAll is no monitor: it
  // returns once every monitor has ended).
  int link = -1;
  watcher::StarterStreams kept;
  if (argument != "KillAll")
    if (const auto starter_code = watcher::StartInBackground(&link)) return *starter_code;
  StatusMonitorApp app(line, win::StartShowCommand());
  const int code = app.Run([&app, &link, &kept] {
    SayShown(app, link >= 0);
    // Up: idle to whoever started the start (the print engine waits for it).
    win::MarkInputIdle();
    // A task of its own is said, where the start was asked, once it is
    // over: the start returns then. Meanwhile the monitor holds the
    // starter's streams for that alone (its task holds none of them).
    if (!app.OwnTaskRuns()) {
      watcher::TellStarterUp(&link);
      return;
    }
    watcher::DetachKeepingStarter(link, &kept);
    app.WhenOwnTaskSettled([&app, &link, &kept](ReportWait waited, const DoorReport& report) {
      SayTaskReport(app, waited, report, kept.out >= 0 ? kept.out : 1, kept.err >= 0 ? kept.err : 2);
      watcher::TellStarterUp(&link, &kept);
    });
  });
  if (app.Arguments().killAll) return SayEnded(app);
  const std::string model = win::ToUtf8(app.State().modelName);
  if (app.EndedBeforeUp()) {
    std::printf("watcher: \"watcher KillAll\" ended the status monitor for %s before it was up\n", model.c_str());
    return 0;
  }
  if (app.NoAnswer()) {
    std::fprintf(stderr,
                 "watcher: the status monitor for %s did not answer within %u s (is it stopped?): the request went "
                 "nowhere; ask again once it answers\n",
                 model.c_str(), StatusMonitorApp::kAnswerWaitMs / 1000);
    return 4;
  }
  if (app.DoorOfOtherUser()) {
    std::fprintf(stderr,
                 "watcher: a process of another user answers at the door of the status monitor for %s on this root: "
                 "nothing was started\n",
                 model.c_str());
    return 1;
  }
  if (app.DoorFailed()) {
    std::fprintf(stderr, "watcher: the status monitor for %s cannot take its lock: %s: nothing was started\n",
                 model.c_str(), app.DoorWhy().c_str());
    return 1;
  }
  if (app.HandedOn() && app.LinkAnswer() != 0) {
    SayRefused(app);
    return 3;
  }
  if (app.HandedOn()) {
    std::printf("watcher: the status monitor for %s runs already: the request went to it\n",
                win::ToUtf8(app.State().modelName).c_str());
    std::fflush(stdout);
  }
  // A task it took is said once it is over, whichever monitor runs it.
  if (app.TaskReportFollows()) {
    watcher::TellStarterWaiting(link);
    DoorReport report;
    const ReportWait waited = app.WaitForTaskReport(link, &report);
    SayTaskReport(app, waited, report);
  }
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
