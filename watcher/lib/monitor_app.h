#pragma once
// WATCHER, the status monitor: one process per printer model. The program
// object reads its command line, becomes the model's monitor by taking the
// model's lock (or hands its request to the monitor that holds it),
// registers in the instance table, starts the main window and the printer
// contexts, runs the message loop, and ends (or starts again) cleanly.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "watcher/lib/door_knock.h"
#include "watcher/lib/main_window.h"
#include "watcher/lib/monitor_state.h"
#include "watcher/lib/start_arguments.h"

class MonitorInstanceTable;
class MonitorDoor;
struct PrinterContext;

class StatusMonitorApp {
 public:
  // How long the monitor's end request may take to be handled when a
  // KillAll or a take-over asks for it (it is posted after that).
  static constexpr uint32_t kKillAllTimeoutMs = 5000;
  // How long the monitor's main window may take to handle a request handed
  // on (a printer switch in it pumps two 1-s waits); no answer in time
  // counts as taken.
  static constexpr uint32_t kLinkAnswerMs = 10000;
  // How long a start waits for the answer of the monitor that holds its
  // model's lock (still starting, or stopped), and KillAll for every
  // monitor to let its lock go.
  static constexpr uint32_t kAnswerWaitMs = 30000;
  // How long a start that asked for a maintenance task (of the monitor it
  // handed its request to, or of its own) waits for the task to be over, to
  // say what became of its printouts.
  static constexpr uint32_t kTaskReportWaitMs = 60000;

  // The command line is the program's name, a blank and the argument.
  StatusMonitorApp(std::u16string command_line, int show);
  ~StatusMonitorApp();
  StatusMonitorApp(const StatusMonitorApp&) = delete;
  StatusMonitorApp& operator=(const StatusMonitorApp&) = delete;

  // Start-up, message loop and shut-down: the program's exit code.
  // `started` is called once the monitor is up: it holds its slot, shows
  // its windows, has handled its own request and serves the requests of
  // later starts. A KillAll that came first ends it before that, and
  // `started` is never called (EndedBeforeUp).
  int Run(const std::function<void()>& started = {});

  // The steps on their own, for tests that drive the message loop.
  // False when the program is to end (after ShutDown).
  bool StartUp();
  // Offers a message to every context's dialogs, else dispatches it.
  void Dispatch(ui::MSG& message);
  void ShutDown();

  MonitorState& State() { return state_; }
  MonitorMainWindow* Window() { return window_.get(); }
  const StartArguments& Arguments() const { return args_; }
  // The model's monitor ran already: the start handed its request to it.
  bool HandedOn() const { return handedOn_; }
  // What the running monitor answered a handed-on link request: 0 (taken,
  // or no answer came), MonitorMainWindow::kLinkRunning or the busy error
  // it refused the request with.
  ui::LRESULT LinkAnswer() const { return linkAnswer_; }
  // A KillAll ended this monitor before it was up.
  bool EndedBeforeUp() const { return endedBeforeUp_; }
  // A KillAll has asked this monitor to end.
  bool EndAsked() const;
  // The model's lock is held, but its holder did not answer within
  // kAnswerWaitMs: the request went nowhere.
  bool NoAnswer() const { return noAnswer_; }
  // A process of another user answered at the model's door: nothing was
  // started.
  bool DoorOfOtherUser() const { return doorOfOtherUser_; }
  // The model's lock or door cannot be had; DoorWhy says why ("<file>:
  // <reason>").
  bool DoorFailed() const { return doorFailed_; }
  const std::string& DoorWhy() const { return doorWhy_; }
  // What "KillAll" found: every monitor of the root it asked to end.
  const std::vector<EndedMonitor>& Ended() const { return ended_; }

  // The start's side of a maintenance task it handed on: the monitor took
  // it, and its report follows on the connection. WaitForTaskReport waits
  // for it (kTaskReportWaitMs from the monitor's answer), or until `watch`
  // hangs up.
  bool TaskReportFollows() const { return reportConnection_ >= 0; }
  ReportWait WaitForTaskReport(int watch, DoorReport* report);
  // The monitor's side of its own start's request: it started a
  // maintenance task, and `settled` is called on this thread with the
  // task's report once it is over, once kTaskReportWaitMs have passed
  // (kStillRuns), or as the monitor ends before it is over (kEnded).
  bool OwnTaskRuns() const { return ownTask_; }
  void WhenOwnTaskSettled(std::function<void(ReportWait, const DoorReport&)> settled);

 private:
  std::unique_ptr<MonitorInstanceTable> OpenTable();
  bool ChooseModel();
  // Whether this process goes on as the model's monitor (it holds the
  // model's lock); otherwise the request went to the one running, or
  // nowhere.
  bool TakeDoor();
  // Whether this start may take the monitor over: it runs as SYSTEM and
  // the capabilities allow it.
  bool MayTakeOver();
  // Serves the requests of later starts from now on (after its own).
  void OpenDoor();
  // The request just handled (on this thread) started a maintenance task
  // that a start asked for: its report is kept for that start.
  void NoteTaskRequest();
  // After a handed-on request's answer (on the door's thread): whether the
  // connection is kept for the report of the task it started.
  bool KeepForReport(int fd, const DoorRequest& request, uint32_t answer);
  // Sends the reports of the tasks that are over (all, as the monitor ends).
  void SettleTasks(bool ending);
  bool ReadPrinterResources();
  bool SecondStage();
  // The monitor's own request, posted to its own window.
  void PostOwnRequest(MonitorInstanceTable& table, int slot, uint32_t window);

  std::u16string commandLine_;
  StartArguments args_;
  std::u16string startPrinter_, startPort_;  // the printer the start names or chose
  MonitorState state_;
  // Held for the program's life: the table lives while a monitor holds it.
  std::unique_ptr<MonitorInstanceTable> table_;
  std::unique_ptr<MonitorMainWindow> window_;
  // The model's lock and door, held from the start's first step to the end
  // of its shut-down: this process is the model's monitor while it holds
  // them.
  std::unique_ptr<MonitorDoor> door_;
  bool doorOpen_ = false;
  std::function<void()> started_;
  bool shutDown_ = false;
  bool handedOn_ = false;
  ui::LRESULT linkAnswer_ = 0;
  bool endedBeforeUp_ = false;
  bool noAnswer_ = false;
  bool doorOfOtherUser_ = false;
  bool doorFailed_ = false;
  std::string doorWhy_;
  std::vector<EndedMonitor> ended_;
  int reportConnection_ = -1;
  std::optional<win::WaitBound> reportBound_;  // from the answer of the monitor that took the task

  // A maintenance task that a start asked for, until its report is sent.
  struct TaskAsker {
    uint64_t id = 0;
    PrinterContext* context = nullptr;
    uint32_t window = 0;               // its status dialog: WATCHTSK's report file
    std::vector<uint32_t> keptBefore;  // what the monitor kept of its printouts before
    bool own = false;                  // the monitor's own start asked
    bool attached = false;             // a handed-on request's answer went out
    int fd = -1;                       // its connection (-1: the report is said here)
    std::optional<win::WaitBound> bound;  // how long its own starter waits
  };
  std::mutex askers_mutex_;  // the door's thread and this one
  std::vector<TaskAsker> askers_;
  uint64_t lastAsker_ = 0;
  bool doorAsking_ = false;  // the door's thread sends a link request
  uint64_t doorAsker_ = 0;   // the task that request started
  bool ownAsking_ = false, ownTask_ = false;
  std::function<void(ReportWait, const DoorReport&)> ownSettled_;
};
