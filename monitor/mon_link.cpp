// Link codes: help topics of the model's help files, the companion
// programs and the status monitor.
#include <mutex>
#include <string>
#include <vector>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "comsvc/cs_system.h"
#include "monitor/info_dlg.h"
#include "monitor/mon_links.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace mon {

namespace {

constexpr int32_t kNotAvailable = -16;

enum class Act { None, Help, StatusMonitor, ConfView, JobMate, CustSet };
struct Action {
  Act act = Act::None;
  int slot = 0;
  bool quit = false;  // quit help when the window is a window
};

Action ActionOf(uint16_t c) {
  auto help = [](int slot, bool quit = false) { return Action{Act::Help, slot, quit}; };
  if (c < 10) return {};
  if (c <= 38) return help(0);
  if (c == 39) return help(0, true);
  if (c <= 88) return help(1);
  if (c == 89) return help(1, true);
  if (c <= 148) return help(2);
  if (c == 149) return help(2, true);
  if (c <= 169) return {c == 158 ? Act::ConfView : c == 160 ? Act::JobMate : Act::StatusMonitor};
  if (c <= 179) return help(5);
  if (c <= 199) return {Act::CustSet};
  if (c <= 209) return help(3);
  if (c == 210) return help(3, true);
  if (c <= 220) return {};
  if (c <= 249) return {Act::CustSet};
  if (c <= 298) return help(6);
  if (c == 299) return help(6, true);
  return {};
}

// The help files last read, one pair for links and one for context help.
struct HeldLinks {
  bool held = false;
  std::u16string name;
  LINKINFO info{};
};
struct LinkState {
  std::mutex m;
  HeldLinks link, context;
};
LinkState& L() {
  static auto* s = new LinkState;
  return *s;
}

// The LINKINFO of name (a model for an empty port), read again only when
// another name asks.
int32_t Hold(HeldLinks& h, const std::u16string& name, const char16_t* port, LINKINFO* out) {
  std::lock_guard<std::mutex> l(L().m);
  if (!h.held || h.name != name) {
    VPCapabilities* caps = nullptr;
    LINKINFO info{};
    if (VPCapabilities::VPCapGetPointer(caps, name.c_str(), port) != 0 || !caps || caps->GetLinkInfo(&info) != 0)
      return kNotAvailable;
    h.info = info, h.name = name, h.held = true;
  }
  *out = h.info;
  return 0;
}

// A help file of the printer-driver directory; empty for a blank slot or
// a name that is no bare file name.
std::u16string HelpFile(const LINKINFO& info, int slot) {
  const char16_t* f = info.file[slot];
  size_t n = 0;
  while (n < 40 && f[n]) ++n;
  std::u16string name(f, n);
  if (name.empty()) return {};
  auto p = win::ResolveNoCase(win::DriversDir(), name);
  return p.empty() ? std::u16string() : win::FromUtf8(p.string());
}

// The user chooses among several installed printers in the printer-choice
// dialog, shown through a client of its own; false when none was chosen.
bool ChoosePrinter(const std::vector<std::u16string>& matches, std::u16string* chosen) {
  std::u16string name = u"Link" + win::Widen(std::to_string(win::GetTickCount()));
  MonitorClient client = Monitor::MonUseMonitor(name.c_str());
  if (!client) return false;
  CISStringList list;
  for (const auto& m : matches) list.Add(m.c_str());
  int index = InfoDlgProc::SelectPrinterDlg(client, &list);
  const char16_t* c = index > 0 && index <= list.Count() ? list.Find(static_cast<uint8_t>(index)) : nullptr;
  if (c) *chosen = c;
  Monitor::MonFreeMonitor(client);
  return c != nullptr;
}

std::vector<std::u16string> Split(const std::u16string& s, char16_t sep) {
  std::vector<std::u16string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    std::u16string part = s.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!part.empty()) out.push_back(part);
    if (end == std::u16string::npos) return out;
    start = end + 1;
  }
}

void Start(std::vector<std::u16string> argv, int32_t show) { CSCreateProcess(argv, show, 0); }

}  // namespace

std::u16string ResolveLinkPrinter(const std::u16string& name) {
  if (name.find(u'|') == std::u16string::npos) return name;
  std::vector<std::u16string> names = Split(name, u'|');
  if (names.empty()) return {};
  CISStringList path;
  for (const auto& part : Split(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2", u'\\'))
    path.Add(part.c_str());
  CISRegErr err = 0;
  CISReg key(&err, u"HKEY_LOCAL_MACHINE", &path);
  CISStringList drivers;
  if (err != 0 || key.Retrieve(&drivers) != 0) return names.front();
  std::vector<std::u16string> matches;
  for (const auto& n : names)
    for (uint8_t k = 1; k <= drivers.Count(); ++k)
      if (win::EqualsNoCase(drivers.Find(k), n)) {
        matches.push_back(drivers.Find(k));
        break;
      }
  if (matches.size() == 1) return matches.front();
  if (matches.size() > 1) {
    std::u16string chosen;
    if (ChoosePrinter(matches, &chosen) && !chosen.empty()) return chosen;
  }
  return names.back();
}

}  // namespace mon

using namespace mon;

int32_t Monitor::MonDoLink(ui::HWND window, uint16_t code, const char16_t* name, const char16_t* port) {
  // Programs are started by their full path in the printer-driver
  // directory, so the process's current directory is left alone.
  Action a = ActionOf(code);
  std::u16string n = name ? name : u"";
  switch (a.act) {
    case Act::None: return 0;
    case Act::Help: {
      LINKINFO info;
      if (Hold(L().link, n, u"", &info) != 0) return kNotAvailable;
      std::u16string file = HelpFile(info, a.slot);
      if (file.empty()) return 0;
      if (a.quit && ui::IsWindow(window))
        ui::WinHelpW(window, file.c_str(), ui::HELP_QUIT, 0);
      else
        ui::WinHelpW(window, file.c_str(), ui::HELP_CONTEXT, code);
      return 0;
    }
    case Act::StatusMonitor: {
      std::u16string p = port && std::char_traits<char16_t>::length(port) >= 2 ? port : u"LPT?";
      // One argument: port, printer and code joined by commas. The status
      // monitor takes the port up to the first comma and the code after the
      // last, so a printer name holding a comma reaches it whole.
      Start({u"WATCHER", p + u"," + ResolveLinkPrinter(n) + u"," + win::Widen(std::to_string(code))},
            CSGetOSVersion() == 1 ? ui::SW_SHOWMINIMIZED : ui::SW_HIDE);
      return 0;
    }
    case Act::JobMate: Start({u"JOBMATE", ResolveLinkPrinter(n)}, ui::SW_SHOWNORMAL); return 0;
    case Act::ConfView: Start({u"CONFVIEW.EXE"}, ui::SW_SHOW); return 0;
    case Act::CustSet: Start({u"CUSTSET.EXE", win::Widen(std::to_string(code))}, ui::SW_SHOWNORMAL); return 0;
  }
  return 0;
}

int32_t Monitor::MonDoContextLink(ui::HWND window, uint16_t control, uint16_t topic, uint32_t command,
                                  const char16_t* printer, const char16_t* port) {
  LINKINFO info;
  if (Hold(L().context, printer ? printer : u"", port ? port : u"", &info) != 0) return kNotAvailable;
  std::u16string file = HelpFile(info, 0);
  if (file.empty()) return 0;
  if (command == ui::HELP_CONTEXT || command == ui::HELP_CONTEXTPOPUP) {
    ui::WinHelpW(window, file.c_str(), command, topic);
  } else if (command == ui::HELP_CONTEXTMENU || command == ui::HELP_WM_HELP) {
    uint32_t pairs[4] = {control, topic, 0, 0};
    ui::WinHelpW(window, file.c_str(), command, reinterpret_cast<ui::UINT_PTR>(pairs));
  }
  return 0;
}

namespace {

template <class Fn>
int32_t Guarded(int32_t failure, Fn fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return failure;
  }
}

// 8-bit names are read in the ANSI code page, up to 260 characters.
std::u16string Wide(const char* s) {
  if (!s) return {};
  std::u16string w = win::Widen(s);
  if (w.size() > 259) w.resize(259);
  return w;
}

}  // namespace

extern "C" {

int32_t MonDoLink(ui::HWND window, uint16_t code, const char16_t* name, const char16_t* port) {
  return Guarded(kNotAvailable, [&] { return Monitor::MonDoLink(window, code, name, port); });
}

int32_t MonDoContextLink(ui::HWND window, uint16_t control, uint16_t topic, uint32_t command,
                         const char16_t* printer, const char16_t* port) {
  return Guarded(kNotAvailable,
                 [&] { return Monitor::MonDoContextLink(window, control, topic, command, printer, port); });
}

int32_t MonDoHelpLink(uint16_t code, const char* model) {
  return Guarded(0, [&] { return Monitor::MonDoLink(nullptr, code, Wide(model).c_str(), u"LPT?") >= 0 ? 1 : 0; });
}

int32_t MonDoVideoLink(uint16_t code, const char* model) {
  return Guarded(0, [&] {
    return Monitor::MonDoVideo(nullptr, code, Wide(model).c_str(), nullptr, nullptr, u"Video", u"VideoPath") >= 0;
  });
}

int32_t MonDoIdeaLink(uint16_t code, const char* model) {
  return Guarded(0, [&] {
    char16_t folder[256];
    Monitor::MonLoadString(3779, folder, 256);
    return Monitor::MonDoVideo(nullptr, code, Wide(model).c_str(), nullptr, folder, u"Video", u"IdeaPath") >= 0;
  });
}

int32_t MonHelp95() { return CSGetOSVersion() == 2; }
int32_t MonHelpNT() { return CSGetOSVersion() == 3; }
int32_t MonHelpWin32() { return CSGetOSVersion() == 2 || CSGetOSVersion() == 3; }

}  // extern "C"
