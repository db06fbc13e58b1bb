/*
 * Runs a series of printer-control codes while a window is being created and reports how it went.
 * RunControlTask parses the command line and creates the window, whose WM_CREATE calls
 * RunTaskSteps; that sends each code through a replaceable hook, by default ControlStep and the
 * engine. The quit message posted there ends the loop that follows. TaskFailureText and
 * ReportToCaller stand apart from this path: one puts a status into words, the other hands the
 * task's output to the caller.
 */
#include "tools/watchtsk/lib/control_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "engine/common/model_name.h"
#include "engine/port_type.h"
#include "engine/virtual_printer.h"
#include "engine/vp.h"
#include "monitor/monitor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

constexpr const char16_t* kClassName = u"WATCHTSK_WndClass";
constexpr uint16_t kMainCode = 2100, kMainCodeNoPrep = 2104, kStatusOnCode = 2112;

// Tests bit 15, not the sign: kNoPrinterStatus, -1101, is 0xFFFFFBB3 and has it set, while an
// answer such as 5 does not.
bool Failed(int32_t result) { return (static_cast<uint32_t>(result) & 0x8000) != 0; }

// The task's window runs everything as it is created.
struct Creation {
  const TaskFields* fields;
  TaskHooks* hooks;
  int32_t* failure;
  bool success;
};

ui::LRESULT TaskProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (message == ui::WM_CREATE) {
    const auto* create = reinterpret_cast<const ui::CREATESTRUCTW*>(lparam);
    auto* c = static_cast<Creation*>(create->lpCreateParams);
    c->success = RunTaskSteps(*c->fields, *c->hooks, c->failure);
    ui::PostQuitMessage(0);
    return 0;
  }
  return ui::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int32_t ControlStep(const TaskFields& f, uint32_t code, uint32_t value) {
  if (!f.numbers) return kNoPrinterStatus;
  const int32_t type = GetPrinterPortType(f.printer.c_str(), f.port.c_str());
  if (type != 1 && type != 5) return kNoPrinterStatus;
  // The engine keys its printers by model and port: the model is the
  // printer's own, the printer's name standing in when it names none.
  char16_t model[64] = {};
  ModelNameOfPrinter(f.printer.c_str(), model, sizeof model);
  // Keeps the text terminated however the call filled the buffer.
  model[63] = 0;
  const char16_t* model_name = model[0] ? model : f.printer.c_str();
  VirtualPrinter* printer = nullptr;
  uint32_t entry = 0;
  if (VPGetPointer(f.port.c_str(), f.port.c_str(), model_name, f.printer.c_str(), &printer, &entry) != 0 ||
      !printer)
    return kNoPrinterStatus;
  const int32_t result = printer->ControlPrinter(code, value, f.resource.c_str());
  VPDestroy(printer);
  return result;
}

bool RunTaskSteps(const TaskFields& f, TaskHooks hooks, int32_t* failure) {
  MonitorClient client = Monitor::MonUseMonitor((f.printer + u" - " + f.port).c_str());
  // The default hooks hold f by reference, so they are good for this call alone; they go into the
  // local copy of hooks, not the caller's.
  if (!hooks.step) hooks.step = [&f](uint32_t code, uint32_t value) { return ControlStep(f, code, value); };
  if (!hooks.show_error)
    hooks.show_error = [&f, client] {
      Monitor::MonDoError(client, kTaskErrorCode, kTaskErrorLine, -1, ui::HwndFromValue(f.window), u"../cvkthrd", 0);
    };
  uint16_t code = f.code;
  hooks.step(122, 0);
  if (f.flag) {
    hooks.step(121, 0);
    // An answer of 0 turns code 2100 into 2104; another code, such as 2112, stays as it is. The
    // answers to 122 and 121 are not looked at.
    if (hooks.step(113, 21) == 0 && code == kMainCode) code = kMainCodeNoPrep;
  }
  bool success = false;
  int32_t status = 0;
  // The second step runs when the first did not fail, so status holds the answer of the one that
  // failed.
  if (Failed(status = hooks.step(109, 0)) || Failed(status = hooks.step(106, code))) {
    if (failure) *failure = status;
    hooks.show_error();
  } else {
    if (failure) *failure = 0;
    success = true;
    // A failure here shows the error but changes neither success nor *failure, which follow the
    // main steps.
    if (Failed(hooks.step(111, 0))) hooks.show_error();
  }
  Monitor::MonFreeMonitor(client);
  const ui::HWND caller = ui::HwndFromValue(f.window);
  // Sent, so the caller has handled the outcome before RunControlTask posts the end report.
  if (code == kStatusOnCode && f.numbers && ui::IsWindow(caller))
    ui::SendMessageW(caller, kTaskOutcomeMsg, success ? 1 : 0, 0);
  return success;
}

int RunControlTask(std::u16string_view command_line, TaskHooks hooks, int32_t* failure) {
  const TaskFields fields = ParseTaskFields(command_line);
  ui::WNDCLASSW wc;
  wc.style = 3;
  wc.lpfnWndProc = &TaskProc;
  wc.hCursor = ui::LoadCursorW(nullptr, ui::MAKEINTRESOURCEW(ui::IDC_ARROW));
  wc.hbrBackground = static_cast<ui::HBRUSH>(ui::GetStockObject(ui::HOLLOW_BRUSH));
  wc.lpszClassName = kClassName;
  if (!ui::RegisterClassW(&wc)) return 0;
  int32_t failed = 0;
  // A local is enough, because the steps run inside CreateWindowExW. success starts true, so exit
  // code 1 comes from main steps that ran and failed.
  Creation creation{&fields, &hooks, &failed, true};
  const ui::HWND window = ui::CreateWindowExW(0, kClassName, u"", ui::WS_VISIBLE | ui::WS_SYSMENU, ui::CW_USEDEFAULT, 0,
                                              ui::CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, &creation);
  ui::MSG m;
  while (ui::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ui::TranslateMessage(&m);
    ui::DispatchMessageW(&m);
  }
  // The window goes first, because a class that still has a window cannot be unregistered.
  if (window) ui::DestroyWindow(window);
  ui::UnregisterClassW(kClassName, nullptr);
  const ui::HWND caller = ui::HwndFromValue(fields.window);
  if (fields.numbers && ui::IsWindow(caller)) ui::PostMessageW(caller, kTaskEndedMsg, 0, 0);
  if (failure) *failure = failed;
  return creation.success ? 0 : 1;
}

std::string TaskFailureText(const TaskFields& f, int32_t status) {
  const std::string printer = win::ToUtf8(f.printer), port = win::ToUtf8(f.port);
  // This status stands for several causes, so they are checked again in turn; what remains at the
  // end is the engine's own lookup.
  if (status == kNoPrinterStatus) {
    if (!f.numbers) return "WINDOW and CODE are no numbers";
    spl::HANDLE h = nullptr;
    if (!spl::OpenPrinterW(f.printer.c_str(), &h, nullptr)) return "no printer \"" + printer + "\" is installed";
    spl::ClosePrinter(h);
    const int32_t type = GetPrinterPortType(f.printer.c_str(), f.port.c_str());
    if (type != kPortParallel && type != kPortNetwork)
      return "the port \"" + port + "\" is of type " + std::to_string(type) +
             ": the task controls printers on parallel and network ports only";
    return "the engine has no printer \"" + printer + "\" on \"" + port + "\" (its model cannot be read)";
  }
  // A port whose turn cannot be had says why.
  const std::string turn = spl::PortTurnProblem(f.port);
  return "the printer \"" + printer + "\" on \"" + port + "\" did not take the sequence (status " +
         std::to_string(status) + ")" + (turn.empty() ? "" : ": its port cannot be taken in turn: " + turn);
}

std::filesystem::path CallerReportFile(uint32_t window) {
  return win::NamedObjectPath("task-report", win::FromUtf8(std::to_string(window)));
}

bool ReportToCaller(uint32_t window, const std::string& out, const std::string& err) {
  if (window == 0 || win::RuntimeRootId() == 0) return false;
  // Only a file the caller made: never made here, never followed.
  const std::filesystem::path file = CallerReportFile(window);
  // O_NONBLOCK makes the open fail on a FIFO without a reader, where it would otherwise wait.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Asked of the open descriptor, so the file checked is the file written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  std::string text;
  // An output of two lines, ok and ready, with no error text gives two lines marked 1 and then the
  // end line. A last line without a newline gets one.
  for (const auto& [stream, said] : {std::pair<char, const std::string*>{'1', &out}, {'2', &err}}) {
    std::istringstream lines(*said);
    for (std::string line; std::getline(lines, line);) text += std::string(1, stream) + "\t" + line + "\n";
  }
  text += "0\tend\n";
  // One write: the monitor never reads half a report as its end.
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // A short write counts as a failure, just as an error does.
  return whole;
}
