#include "watcher/lib/terminal_lines.h"

#include <unistd.h>

#include "monitor/info_dlg.h"
#include "monitor/monitor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/shown_text.h"
#include "platform/win/text.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/terminal_queue.h"
#include "watcher/printers/comma_list.h"

namespace {

std::function<void(const std::string&)>& Sink() {
  static auto* sink = new std::function<void(const std::string&)>;
  return *sink;
}

// Handed to the terminal's own writer: a terminal that takes nothing
// (paused, or not read) never holds the message thread.
void WriteToTerminal(const std::string& line) {
  if (::isatty(STDOUT_FILENO)) QueueTerminalText(STDOUT_FILENO, line + '\n');
}

// Names and texts from outside (a document's name) may hold anything.
std::string Shown(const std::u16string& text) { return win::ShownText(win::ToUtf8(text)); }

void Say(const PrinterContext& c, const std::string& what) {
  const std::u16string port(WithoutColon(c.portName));
  const std::string line = "watcher: " + Shown(c.printerName) + " on " + Shown(port) + ": " + what;
  if (Sink()) Sink()(line);
  else WriteToTerminal(line);
}

// The error dialog's caption, and its message after it.
std::string ErrorCaption(uint32_t code) {
  char16_t text[256] = {};
  Monitor::MonLoadErrorCaption(code, text, 256);
  return text[0] ? Shown(text) : "an error";
}
std::string ErrorText(uint32_t code) {
  char16_t text[512] = {};
  Monitor::MonLoadErrorString(code, text, 512);
  return ErrorCaption(code) + (text[0] ? ": " + Shown(text) : std::string());
}

// The information dialog's kind, as the job's text names it.
std::string InfoKind(uint32_t code) {
  char16_t text[256] = {};
  const uint16_t id = JobTextStringId(kJobTextInformation, code);
  return id && Monitor::MonLoadString(id, text, 256) > 0 ? Shown(text) : "A notice";
}

// The texts the information dialog shows (its static items, in order).
std::string InfoText(const PrinterContext& c) {
  std::string said;
  for (ui::HWND item = c.infoDialog ? ui::GetWindow(c.infoDialog, ui::GW_CHILD) : nullptr; item;
       item = ui::GetWindow(item, ui::GW_HWNDNEXT)) {
    char16_t kind[16] = {}, text[512] = {};
    ui::GetClassNameW(item, kind, 16);
    if (std::u16string_view(kind) != u"Static" || ui::GetWindowTextW(item, text, 512) <= 0) continue;
    if (!said.empty()) said += std::string_view(".:?!").find(said.back()) == std::string_view::npos ? "; " : " ";
    said += Shown(text);
  }
  return said;
}

// The code of the information dialog that runs for the context; 0 for none.
uint32_t OpenInfoCode(const PrinterContext& c) {
  if (!c.infoDialog) return 0;
  InfoDlgProc* open = InfoDlgProc::GetDlgProc(c.errorClient);
  return open && open->IsDialogBoxRunning() ? open->GetDlgCode() : 0;
}

}  // namespace

void SetTerminalLineSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

void TellTerminal(PrinterContext& c) {
  const uint32_t error = c.errorDialog ? c.shownCode : 0;
  const uint32_t info = OpenInfoCode(c);
  // What closed comes first, then the job's change, then what opened: a
  // fault cleared, its job's end and the next job read in their order.
  if (c.toldCode && !error) {
    Say(c, ErrorCaption(c.toldCode) + ": cleared");
    c.toldCode = 0;
  }
  if (c.toldInfo && !info) {
    Say(c, InfoKind(c.toldInfo) + ": closed");
    c.toldInfo = 0;
  }
  // A job the status dialog no longer shows has ended; one it shows now
  // prints (its job line: whose job, and its document).
  if (c.jobId != c.toldJob) {
    if (c.toldJob >= 0) Say(c, "job " + std::to_string(c.toldJob) + " ended");
    c.toldJob = c.jobId;
    if (c.jobId >= 0) {
      std::string who = Shown(c.jobUser);
      if (c.jobComputer[0]) who += " on " + Shown(c.jobComputer);
      Say(c, "job " + std::to_string(c.jobId) + " prints: " + who + ": " + Shown(c.documentName));
    }
  }
  if (error != c.toldCode) {
    Say(c, ErrorText(error));
    c.toldCode = error;
  }
  if (info != c.toldInfo) {
    const std::string text = InfoText(c);
    Say(c, InfoKind(info) + (text.empty() ? "" : ": " + text));
    c.toldInfo = info;
  }
}
