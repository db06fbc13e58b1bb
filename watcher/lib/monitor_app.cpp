#include "watcher/lib/monitor_app.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "comsvc/cs_system.h"
#include "engine/job_id.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "net/netxport/netxport.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/identity.h"
#include "platform/win/le_bytes.h"
#include "platform/win/local_socket.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/maintenance_model.h"
#include "watcher/lib/monitor_door.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/start_model.h"
#include "watcher/lib/task_report.h"
#include "watcher/lib/terminal_queue.h"
#include "watcher/printers/installed_printers.h"

using namespace ui;

namespace {

constexpr uint16_t kTitleString = 1792;
// DLGSVC's own strings: the model names, by model index.
constexpr uint32_t kModelNameStrings = 528;
constexpr uint16_t kProgramIcon = 124;
constexpr uint32_t kNoPrinterError = 0x10000000;
// A slice of a send to the monitor's own window from its door's thread:
// between two, the thread sees that the monitor is ending.
constexpr uint32_t kSendSliceMs = 200;

bool IsSystemUser(const std::u16string& user) { return win::Fold(user) == win::Fold(u"SYSTEM"); }

CISErr ReadWord(const char16_t* section, const char16_t* key, uint16_t def, uint16_t* out) {
  CISErr err = 0;
  CrossInstanceStore store(&err, section, kCISMain);
  *out = def;
  if (err != 0) return err;
  CISErr read = 0;
  const uint16_t v = store.RetrieveWord(key, &read);
  if (read == 0) *out = v;
  return read;
}

// The five or twelve 16-bit values of a printer-resource item, of which
// only the low 12 bits count; false when the item is missing or short.
template <size_t N>
bool ReadItem(uint16_t type, uint16_t id, uint16_t (&out)[N]) {
  CSResource res = Monitor::MonLoadPrtResResource(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (!res || CSSizeofResource(nullptr, res) < 2 * N) return false;
  const auto* p = static_cast<const uint8_t*>(CSLockResource(res));
  if (p)
    for (size_t i = 0; i < N; ++i) out[i] = le::Load16(p + 2 * i) & 0x0FFF;
  CSUnlockResource(res);
  return p != nullptr;
}

// Sends a message to the window from another thread of its process, in
// slices, until it is handled, the bound passes, the window is gone or the
// sender's owner ends.
bool SendBounded(HWND window, UINT message, WPARAM wparam, uint32_t bound_ms, const MonitorDoor::Stopping& stopping,
                 LRESULT* result) {
  const win::Deadline bound(bound_ms);
  while (!stopping() && IsWindow(window)) {
    UINT_PTR answer = 0;
    if (SendMessageTimeoutW(window, message, wparam, 0, SMTO_NORMAL, kSendSliceMs, &answer)) {
      *result = static_cast<LRESULT>(answer);
      return true;
    }
    if (bound.Passed()) break;
  }
  return false;
}

// The message and its wParam that carry a start's request to the model's
// monitor (its port and printer go through the slot).
std::pair<UINT, WPARAM> RequestMessage(bool no_argument, int32_t code, int show) {
  if (no_argument || code == StartArguments::kPreviewCode)
    return {MonitorMainWindow::kWmShow, static_cast<WPARAM>(show)};
  if (code == StartArguments::kNoCode) return {MonitorMainWindow::kWmPrinter, 0};
  return {MonitorMainWindow::kWmLink, static_cast<WPARAM>(code)};
}

// What a task asked by a start said, on this process's own output: its
// start gave up waiting, or the monitor is its own start. Through the
// terminal's writer, as the monitor's lines go: a paused terminal never
// holds the message thread.
void SayReportHere(const DoorReport& report) {
  if (!report.out.empty()) QueueTerminalText(STDOUT_FILENO, win::ToUtf8(report.out));
  if (!report.err.empty()) QueueTerminalText(STDERR_FILENO, win::ToUtf8(report.err));
}

}  // namespace

StatusMonitorApp::StatusMonitorApp(std::u16string command_line, int show) : commandLine_(std::move(command_line)) {
  state_.showCommand = show == SW_SHOWMAXIMIZED ? SW_SHOWNORMAL : show;
}

StatusMonitorApp::~StatusMonitorApp() {
  ShutDown();
  if (reportConnection_ >= 0) ::close(reportConnection_);
}

std::unique_ptr<MonitorInstanceTable> StatusMonitorApp::OpenTable() {
  auto table = std::make_unique<MonitorInstanceTable>([](uint32_t w) { return IsWindow(HwndFromValue(w)) != 0; });
  return table->Valid() ? std::move(table) : nullptr;
}

int StatusMonitorApp::Run(const std::function<void()>& started) {
  started_ = started;
  if (!StartUp()) {
    ShutDown();
    return 0;
  }
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) Dispatch(m);
  ShutDown();
  return static_cast<int>(m.wParam);
}

void StatusMonitorApp::Dispatch(MSG& m) {
  [&] {
    for (const auto& c : state_.contexts.contexts)
      for (HWND dialog : {c->statusDialog, c->errorDialog, c->infoDialog})
        if (dialog && IsDialogMessageW(dialog, &m)) return;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }();
  // A sequence runs inside the message of its command: once that is
  // handled, its task may be over.
  SettleTasks(false);
}

bool StatusMonitorApp::ChooseModel() {
  StartModel chosen;
  const bool known = ModelOfStart(args_, &chosen);
  state_.modelName = chosen.model;
  state_.modelIndex = chosen.index;
  startPrinter_ = chosen.printer;
  startPort_ = chosen.port;
  return known;
}

void StatusMonitorApp::PostOwnRequest(MonitorInstanceTable& table, int slot, uint32_t window) {
  // The request's printer goes through the slot: both texts, or neither.
  if (!args_.port.empty() && !args_.printer.empty()) table.SetRequest(slot, args_.port, args_.printer);
  const auto [message, wparam] = RequestMessage(args_.argument.empty(), args_.code, state_.showCommand);
  ownAsking_ = message == MonitorMainWindow::kWmLink;
  PostMessageW(HwndFromValue(window), message, wparam, 0);
  table.SetPending(slot, 0);
}

bool StatusMonitorApp::MayTakeOver() {
  // Nothing is read for a start of a user.
  if (!IsSystemUser(win::UserName())) return false;
  VPCapabilities* caps = nullptr;
  const std::u16string printer = startPrinter_.empty() ? state_.modelName : startPrinter_;
  const std::u16string port = startPrinter_.empty() ? std::u16string() : startPort_;
  UISETTINGS ui_settings{};
  // The user-interface flag byte of the monitor is the settings' third
  // value: 8 allows the SYSTEM take-over.
  if (VPCapabilities::VPCapGetPointer(caps, printer.c_str(), port.c_str()) != 0 || !caps ||
      caps->GetUISettings(&ui_settings) != 0)
    return false;
  state_.systemTakeOver = (ui_settings.value3 & 8) != 0;
  return state_.systemTakeOver;
}

bool StatusMonitorApp::TakeDoor() {
  DoorRequest request;
  request.noArgument = args_.argument.empty();
  request.code = args_.code;
  request.show = state_.showCommand;
  if (!args_.port.empty() && !args_.printer.empty()) {
    request.port = args_.port;
    request.printer = args_.printer;
  }
  // Held by a monitor of the user, a start running as SYSTEM takes it over
  // where the capabilities allow it: that monitor gives its slot up and
  // ends, and this start takes the lock.
  if (MayTakeOver()) request.kind = DoorRequest::kTakeOver;
  DoorAnswer answer;
  // A maintenance task the monitor takes is followed by its report.
  const bool task = RequestMessage(request.noArgument, request.code, request.show).first == MonitorMainWindow::kWmLink;
  switch (TakeOrHandOn(state_.modelIndex, state_.modelName, request, kAnswerWaitMs, &door_, &answer, &doorWhy_,
                       task ? &reportConnection_ : nullptr)) {
    case KnockResult::kTaken: return true;
    case KnockResult::kAnswered:
      handedOn_ = true;
      linkAnswer_ = static_cast<LRESULT>(answer.value);
      // The wait for the task's report counts from the monitor's answer.
      if (reportConnection_ >= 0) reportBound_.emplace(kTaskReportWaitMs);
      return false;
    case KnockResult::kNoAnswer: noAnswer_ = true; return false;
    case KnockResult::kOtherUser: doorOfOtherUser_ = true; return false;
    case KnockResult::kFailed: doorFailed_ = true; return false;
  }
  return false;
}

void StatusMonitorApp::OpenDoor() {
  if (doorOpen_ || !door_ || !window_) return;
  doorOpen_ = true;
  const HWND own = window_->Handle();
  auto open_table = [] {
    return std::make_unique<MonitorInstanceTable>([](uint32_t w) { return IsWindow(HwndFromValue(w)) != 0; });
  };
  MonitorDoor::Steps steps;
  // Each request goes through the slot and the window as the monitor's own
  // does, one after another, so that the slot holds one at a time.
  steps.serve = [this, own, open_table](const DoorRequest& r, const MonitorDoor::Stopping& stopping)
      -> std::optional<uint32_t> {
    auto table = open_table();
    // A table that cannot be had carries no printer: the request goes on
    // without one.
    const int slot = table->Valid() ? table->MarkPending(HwndToValue(own)) : -1;
    if (slot < 0 && table->Valid()) return std::nullopt;  // the slot is given up: the monitor ends
    if (slot >= 0 && !r.port.empty() && !r.printer.empty()) table->SetRequest(slot, r.port, r.printer);
    const auto [message, wparam] = RequestMessage(r.noArgument, r.code, r.show);
    {
      // A task the request starts is noted for it as the window handles it.
      std::lock_guard<std::mutex> hold(askers_mutex_);
      doorAsking_ = message == MonitorMainWindow::kWmLink;
      doorAsker_ = 0;
    }
    LRESULT answer = 0;
    const bool handled = SendBounded(own, message, wparam, kLinkAnswerMs, stopping, &answer);
    {
      std::lock_guard<std::mutex> hold(askers_mutex_);
      doorAsking_ = false;
    }
    if (slot >= 0) table->SetPending(slot, 0);
    if (!handled && !IsWindow(own)) return std::nullopt;
    return message == MonitorMainWindow::kWmLink && handled ? static_cast<uint32_t>(answer) : 0u;
  };
  steps.served = [this](int fd, const DoorRequest& r, uint32_t answer) { return KeepForReport(fd, r, answer); };
  steps.giveUp = [own, open_table](const DoorRequest&) {
    auto table = open_table();
    const int slot = table->Valid() ? table->SlotOf(HwndToValue(own)) : -1;
    return slot >= 0 && table->Read(slot).system == 0 && table->FreeUnlessPending(slot);
  };
  steps.end = [own](const MonitorDoor::Stopping& stopping) {
    LRESULT ignored = 0;
    if (!SendBounded(own, MonitorMainWindow::kWmEnd, 0, kKillAllTimeoutMs, stopping, &ignored))
      PostMessageW(own, MonitorMainWindow::kWmEnd, 0, 0);
  };
  // A KillAll came while the monitor was starting: it ends now, and it was
  // never up. Else it is up from here on: a KillAll now ends it once this
  // thread runs its messages again, after the start has said so.
  if (!door_->Open(std::move(steps))) {
    endedBeforeUp_ = true;
    PostMessageW(own, MonitorMainWindow::kWmEnd, 0, 0);
    return;
  }
  if (started_) started_();
}

bool StatusMonitorApp::EndAsked() const { return door_ && door_->EndAsked(); }

ReportWait StatusMonitorApp::WaitForTaskReport(int watch, DoorReport* report) {
  if (reportConnection_ < 0 || !reportBound_) return ReportWait::kEnded;
  const ReportWait waited = WaitForReport(reportConnection_, *reportBound_, watch, report);
  ::close(reportConnection_);
  reportConnection_ = -1;
  return waited;
}

void StatusMonitorApp::WhenOwnTaskSettled(std::function<void(ReportWait, const DoorReport&)> settled) {
  ownSettled_ = std::move(settled);
}

void StatusMonitorApp::NoteTaskRequest() {
  bool door_task = false;
  {
    std::lock_guard<std::mutex> hold(askers_mutex_);
    door_task = doorAsking_;
  }
  const bool own_task = ownAsking_;
  ownAsking_ = false;
  if (!door_task && !own_task) return;
  // The request started its printer's sequence, or none.
  PrinterContext* c = state_.Current();
  if (!c || !c->sequence || !c->statusDialog) return;
  TaskAsker asker;
  asker.context = c;
  asker.window = HwndToValue(c->statusDialog);
  asker.keptBefore = KeptPrintoutIds();
  asker.own = own_task;
  if (own_task) asker.bound.emplace(kTaskReportWaitMs);
  std::lock_guard<std::mutex> hold(askers_mutex_);
  // A printer runs one sequence at a time: a request while one runs is
  // refused, and the running one keeps its asker.
  for (const TaskAsker& other : askers_)
    if (other.context == c) return;
  // Without its file, WATCHTSK says what it did on the monitor's output.
  OpenTaskReport(asker.window);
  asker.id = ++lastAsker_;
  if (door_task) doorAsker_ = asker.id;
  ownTask_ = ownTask_ || own_task;
  askers_.push_back(std::move(asker));
}

bool StatusMonitorApp::KeepForReport(int fd, const DoorRequest& request, uint32_t answer) {
  if (RequestMessage(request.noArgument, request.code, request.show).first != MonitorMainWindow::kWmLink) return false;
  {
    std::lock_guard<std::mutex> hold(askers_mutex_);
    const uint64_t id = doorAsker_;
    doorAsker_ = 0;
    const auto it = std::find_if(askers_.begin(), askers_.end(), [id](const TaskAsker& a) { return id && a.id == id; });
    if (it != askers_.end() && answer != 0) {
      // Refused: the sequence that runs is another request's.
      RemoveTaskReport(it->window);
      askers_.erase(it);
    } else if (it != askers_.end()) {
      it->attached = true;
      it->fd = fd;
      return fd >= 0;
    }
  }
  // Taken, and no task started for it: said at once.
  if (fd >= 0 && answer == 0) {
    DoorReport none;
    none.state = DoorReport::kNotRun;
    const auto bytes = EncodeDoorReport(none);
    win::SendAll(fd, bytes.data(), bytes.size());
  }
  return false;
}

void StatusMonitorApp::SettleTasks(bool ending) {
  struct Due {
    TaskAsker asker;
    ReportWait outcome;
  };
  std::vector<Due> due;
  {
    std::lock_guard<std::mutex> hold(askers_mutex_);
    for (auto it = askers_.begin(); it != askers_.end();) {
      // A handed-on request's connection comes after its answer went out.
      if (!it->own && !it->attached && !ending) {
        ++it;
        continue;
      }
      const PrinterContext& c = *it->context;
      // A task that outlived its sequence's wait has ended once its report
      // file says so.
      const bool over = !c.sequence && (!c.controlTask || ReadTaskReport(it->window).ended);
      if (over || ending) {
        due.push_back({std::move(*it), over ? ReportWait::kReport : ReportWait::kEnded});
        it = askers_.erase(it);
        continue;
      }
      if (it->own && it->bound && it->bound->Passed()) {
        // Its starter stops waiting; what the task says later is said here.
        due.push_back({*it, ReportWait::kStillRuns});
        it->own = false;
        it->attached = true;
        it->fd = -1;
        it->bound.reset();
      }
      ++it;
    }
  }
  for (Due& d : due) {
    TaskAsker& a = d.asker;
    DoorReport report;
    report.state = d.outcome == ReportWait::kReport ? DoorReport::kDone : DoorReport::kEnded;
    if (d.outcome != ReportWait::kStillRuns) {
      const TaskReportText text = ReadTaskReport(a.window);
      RemoveTaskReport(a.window);
      report.out = win::FromUtf8(text.out + KeptPrintoutsSince(a.keptBefore, a.context->printerName));
      report.err = win::FromUtf8(text.err);
    }
    if (a.own) {
      if (d.outcome != ReportWait::kStillRuns) ownTask_ = false;
      // A monitor ended before it was up has no one waiting for its task.
      if (ownSettled_) ownSettled_(d.outcome, report);
      else if (d.outcome == ReportWait::kReport) SayReportHere(report);
      continue;
    }
    if (a.fd >= 0) {
      const auto bytes = EncodeDoorReport(report);
      const bool sent = win::SendAll(a.fd, bytes.data(), bytes.size());
      ::close(a.fd);
      if (sent) continue;
    }
    // Its start gave up waiting: said on the monitor's own output.
    SayReportHere(report);
  }
}

bool StatusMonitorApp::ReadPrinterResources() {
  if (!state_.caps || state_.caps->GetPrtResFileName(state_.resourceFile, 32) != 0) return false;
  if (Monitor::MonUsePrtRes(state_.resourceFile) != 1) return false;
  state_.resourceTaken = true;
  uint16_t ranges[12] = {};
  if (!ReadItem(100, 101, state_.resourceItems) || !ReadItem(102, 103, ranges)) return false;
  std::copy(std::begin(ranges), std::end(ranges), state_.ranges.begin());
  state_.notifier = std::make_unique<AutomationNotifier>();
  return true;
}

bool StatusMonitorApp::StartUp() {
  // 1-2: the process state, and "KillAll".
  uint16_t word = 1;
  ReadWord(u"Common", u"JobDone", 1, &word);
  state_.jobDone = word == 1;
  state_.registered = false;
  args_ = ParseStartArgument(ArgumentOfCommandLine(commandLine_));
  if (args_.killAll) {
    // Every monitor of the root, up or still starting, ends, and lets its
    // lock go before this returns.
    ended_ = EndAllMonitors(kAnswerWaitMs);
    // A monitor that never answered is named by its model's index.
    for (EndedMonitor& m : ended_) {
      char16_t name[128] = {};
      if (m.name.empty() && Monitor::MonResourceString(kModelNameStrings + m.model, name, 128) > 0) m.name = name;
    }
    return false;
  }
  // 3-5: the model and at once its lock: this start is the model's monitor
  // from here on, or its request went to the one that is. Then the
  // instance table and the capabilities.
  if (args_.code == StartArguments::kPreviewCode && !args_.argument.empty()) state_.showAllowed = false;
  state_.code = args_.code;
  if (!ChooseModel()) return false;
  if (!TakeDoor()) return false;
  table_ = OpenTable();
  if (!table_) return false;
  MonitorInstanceTable* table = table_.get();
  const std::u16string cap_printer = startPrinter_.empty() ? state_.modelName : startPrinter_;
  const std::u16string cap_port = startPrinter_.empty() ? std::u16string() : startPort_;
  if (VPCapabilities::VPCapGetPointer(state_.caps, cap_printer.c_str(), cap_port.c_str()) != 0) return false;
  UISETTINGS ui_settings{};
  // The user-interface flag byte of the monitor is the settings' third
  // value: 2 network job notices, 4 their job texts, 8 the SYSTEM take-over.
  if (state_.caps->GetUISettings(&ui_settings) == 0) state_.systemTakeOver = (ui_settings.value3 & 8) != 0;

  // 6-8: the monitor services, the resources and the settings.
  std::error_code ec;
  std::filesystem::current_path(win::DriversDir(), ec);
  state_.vgl = Monitor::MonUseMonitor(u"VGL");
  char16_t title[128] = {};
  Monitor::MonLoadString(kTitleString, title, 128);
  state_.title = title;
  state_.buttonFace = GetSysColor(COLOR_BTNFACE);
  state_.buttonShadow = GetSysColor(COLOR_BTNSHADOW);
  state_.buttonHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  state_.faceBrush = CreateSolidBrush(state_.buttonFace);
  state_.programIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(kProgramIcon));
  if (!ReadPrinterResources()) return false;
  ReadWord(u"Common", u"NwJobs", 1, &state_.nwJobs);
  state_.osVersion = CSGetOSVersion();
  state_.computerName = win::ComputerName();
  state_.userName = win::UserName();
  if (!state_.computerName.empty()) {
    const std::u16string who = state_.computerName + state_.userName;
    char id[64] = {};
    const int32_t n = GenerateJobID(id, who.c_str(), static_cast<uint32_t>(who.size()), u"", nullptr);
    if (n > 8) state_.ownJobTag.assign(id + 8, static_cast<size_t>(n - 8));
  }

  // 9-10: the main window, and this process's slot.
  window_ = std::make_unique<MonitorMainWindow>(state_, [this] { return OpenTable(); });
  if (!window_->Create(nullptr)) return false;
  const uint32_t own = HwndToValue(window_->Handle());
  // A KillAll asked meanwhile: the monitor ends before it registers.
  if (door_->EndAsked()) {
    endedBeforeUp_ = true;
    return false;
  }
  const int slot = table->Register(own, state_.modelIndex, IsSystemUser(state_.userName));
  if (slot < 0) return false;

  // 11-12. A monitor that cannot go on leaves no slot behind. The requests
  // of later starts are served once its own is handled.
  if (!SecondStage()) {
    table->Free(slot);
    return false;
  }
  state_.requestHandled = [this] {
    NoteTaskRequest();
    OpenDoor();
  };
  PostOwnRequest(*table, slot, own);
  state_.registered = true;
  return true;
}

bool StatusMonitorApp::SecondStage() {
  window_->SetUpMenus(state_.resourceItems[0] ? Monitor::MonLoadMenu(MAKEINTRESOURCEW(state_.resourceItems[0]))
                                              : nullptr);
  uint16_t value = 1;
  ReadWord(u"cvkvgl", u"bidiretry", 1, &value);
  state_.bidiRetry = value == 1;
  ReadWord(u"cvkvgl", u"iswindowed", 0, &value);
  state_.windowed = value == 1;

  const HWND main = window_->Handle();
  MonitorState& st = state_;
  ContextSetSteps steps;
  // Taking the port also opens the context's network link (once).
  steps.ports = {[&st](PrinterContext& c, bool forced) {
                   TakePortAt(c, forced);
                   if (!RemoteLink::WantsLink(c)) return;
                   if (st.remote) st.remote->OpenContext(c);
                   else st.linksToOpen.push_back(&c);
                 },
                 [](PrinterContext& c, bool forced) { ReleasePortAt(c, forced); }};
  steps.createDialog = [this, &st, main](PrinterContext& c) {
    auto setup = std::make_unique<StatusDialogSetup>();
    setup->context = &c;
    for (const auto& other : st.contexts.contexts) setup->contexts.push_back(other.get());
    setup->ranges = st.ranges;
    setup->locks = st.contexts.lock.get();
    c.modelIndex = static_cast<int16_t>(st.modelIndex);
    c.onJobDisplayReset = [&st](PrinterContext&) {
      if (st.notifier) st.notifier->JobDisplayReset();
    };
    c.onErrorShown = [&st](PrinterContext&) {
      if (st.notifier) st.notifier->ErrorShown();
    };
    c.resizeMainWindow = [this](PrinterContext&) {
      if (window_) window_->SizeToDialog();
    };
    HWND dialog = CreateStatusDialog(setup.get(), main);
    if (dialog) {
      st.sequences.push_back(std::make_unique<MaintenanceSequences>(c, SequenceModel(st), dialog, st.contexts.lock.get()));
      setup->sequences = st.sequences.back().get();
    }
    st.dialogSetups.push_back(std::move(setup));
    return dialog != nullptr;
  };
  steps.lockTableMissing = [&st] {
    Monitor::MonDoError(st.vgl, kNoPrinterError, 176, -1, nullptr, u"../devices.cpp", 0);
  };
  if (BuildContexts(state_.modelName.c_str(), steps, &state_.contexts) <= 0) return false;

  state_.current = ChooseCurrentContext(state_.contexts, startPrinter_, startPort_);
  PrinterContext& current = *state_.Current();
  if ((current.devState.eventError & 0x0FFFFFFF) == 0) WriteCurrentPrinter(current.printerName, current.portName);
  uint16_t x = 100, y = 100;
  ReadWord(u"cvkvgl", u"x", 100, &x);
  ReadWord(u"cvkvgl", u"y", 100, &y);
  SetWindowPos(main, nullptr, std::max<int>(0, static_cast<int16_t>(x)), std::max<int>(0, static_cast<int16_t>(y)), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  VPCapabilities* caps = nullptr;
  if (VPCapabilities::VPCapGetPointer(caps, current.printerName, current.portName) == 0 && caps) {
    uint32_t flags = 0;
    if (caps->GetUIFlags(&flags) == 0) state_.previewEnabled = (flags & 0x2000) != 0;
    UISETTINGS ui_settings{};
    if (caps->GetUISettings(&ui_settings) == 0) {
      state_.networkNotices = (ui_settings.value3 & 2) != 0;
      state_.jobTextNotices = (ui_settings.value3 & 4) != 0;
    }
  }
  // The network side: a listener or a job notice starts its session.
  std::vector<PrinterContext*> all;
  for (const auto& c : state_.contexts.contexts) all.push_back(c.get());
  state_.remote = std::make_unique<RemoteLink>(
      all, RemoteSettings{state_.modelIndex, state_.ownJobTag, state_.nwJobs, main, state_.networkNotices,
                          state_.jobTextNotices});
  RemoteLink* link = state_.remote.get();
  for (auto& setup : state_.dialogSetups) {
    setup->remote = link;
    setup->vglClient = state_.vgl;
  }
  state_.networkNotice = [link](HWND, LPARAM block) -> LRESULT {
    link->Completed(block);
    return 0;
  };
  state_.closeNetwork = [link] { link->Close(); };
  for (PrinterContext* c : state_.linksToOpen) link->OpenContext(*c);
  state_.linksToOpen.clear();

  window_->SizeToDialog();
  for (const auto& c : state_.contexts.contexts)
    if (c->statusDialog) SetWindowPos(c->statusDialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (HWND dialog = current.statusDialog) ShowWindow(dialog, SW_SHOW);
  window_->CreateTrayIcon();
  if (state_.code != StartArguments::kPreviewCode || args_.argument.empty())
    ShowWindow(main, state_.showCommand);
  return true;
}

void StatusMonitorApp::ShutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  // No request is served while the monitor ends; the lock stays held.
  if (door_) door_->Stop();
  // The tasks that starts asked for are over, or end with the monitor.
  SettleTasks(true);
  state_.requestHandled = nullptr;
  state_.caps = nullptr;  // the capability cache owns the object
  for (const auto& c : state_.contexts.contexts) c->Destroy();
  for (auto& setup : state_.dialogSetups) setup->sequences = nullptr;
  state_.sequences.clear();  // a running control task is left to end by itself
  if (state_.resourceTaken) Monitor::MonFreePrtRes();
  state_.resourceTaken = false;
  state_.tray.reset();
  state_.notifier.reset();
  window_.reset();
  table_.reset();
  if (state_.vgl) Monitor::MonFreeMonitor(state_.vgl);
  state_.vgl = nullptr;
  if (state_.faceBrush) DeleteObject(state_.faceBrush);
  if (state_.programIcon) DestroyIcon(state_.programIcon);
  state_.faceBrush = nullptr;
  state_.programIcon = nullptr;
  state_.contexts.lock.reset();
  state_.contexts.contexts.clear();
  state_.linksToOpen.clear();
  state_.dialogSetups.clear();
  // The lock goes last: a start that waited for it, the restart's below
  // and the KillAll that ended this monitor find it free.
  door_.reset();
  if (state_.restart) {
    NetDestroy(u"VGL:Daemon");
    NetCreate();
    CSCreateProcess({u"WATCHER.EXE"}, state_.showCommand, 0);
  }
}
