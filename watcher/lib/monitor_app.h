#pragma once
// WATCHER, the status monitor: one process per printer model. The program
// object reads its command line, keeps one process per model through the
// instance table, starts the main window and the printer contexts, runs
// the message loop, and ends (or starts again) cleanly.
#include <functional>
#include <memory>
#include <string>

#include "platform/win/process_start.h"
#include "watcher/lib/main_window.h"
#include "watcher/lib/monitor_state.h"
#include "watcher/lib/start_arguments.h"

class MonitorInstanceTable;

class StatusMonitorApp {
 public:
  static constexpr uint32_t kReplacedWaits = 10, kReplacedWaitMs = 500;
  static constexpr uint32_t kKillAllTimeoutMs = 5000;
  // How long a second start waits for the running monitor's answer to its
  // link request (a printer switch in it pumps two 1-s waits).
  static constexpr uint32_t kLinkAnswerMs = 10000;
  // How long a start waits for another that starts as the model's monitor
  // to be up, looking every kStartLookMs.
  static constexpr uint32_t kStartWaitMs = 60000, kStartLookMs = 50;

  // The command line is the program's name, a blank and the argument.
  StatusMonitorApp(std::u16string command_line, int show);
  ~StatusMonitorApp();
  StatusMonitorApp(const StatusMonitorApp&) = delete;
  StatusMonitorApp& operator=(const StatusMonitorApp&) = delete;

  // Start-up, message loop and shut-down: the program's exit code.
  // `started` is called once the monitor holds its slot and shows its
  // windows, before the first message.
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
  // A KillAll that started after this process ended it before it was up.
  bool EndedBeforeUp() const { return endedBeforeUp_; }
  // Another start of the model was not up within kStartWaitMs: the request
  // went nowhere.
  bool OtherStillStarting() const { return otherStillStarting_; }

 private:
  std::unique_ptr<MonitorInstanceTable> OpenTable();
  void KillAll();
  bool ChooseModel();
  // Whether this process goes on as the model's monitor (it holds the
  // claim); otherwise the request went to the one running, or nowhere.
  bool CheckRunningInstance(MonitorInstanceTable& table);
  bool ReadPrinterResources();
  bool SecondStage();
  // To its own window the request is posted; to the running monitor a link
  // request is sent, so that a refusal reaches the person who asked.
  void PostRequest(MonitorInstanceTable& table, int slot, uint32_t window, bool hand_on);
  bool Registered();

  std::u16string commandLine_;
  StartArguments args_;
  std::u16string startPrinter_, startPort_;  // the printer the start names or chose
  MonitorState state_;
  // Held for the program's life: the table lives while a monitor holds it.
  std::unique_ptr<MonitorInstanceTable> table_;
  std::unique_ptr<MonitorMainWindow> window_;
  bool shutDown_ = false;
  bool handedOn_ = false;
  ui::LRESULT linkAnswer_ = 0;
  // This process's start, which a KillAll and a second start compare with.
  win::ProcessStart started_;
  bool endedBeforeUp_ = false;
  bool otherStillStarting_ = false;
};
