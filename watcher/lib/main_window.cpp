/*
 * Runs the monitor's top-level window, which frames the status dialog of the current
 * PrinterContext. WindowProc finds the object in the window's user data and ProcessMsg sorts the
 * messages: requests from other starts are handled here, the rest goes to the base class. A
 * request names its printer through this window's slot in the MonitorInstanceTable, and Switch
 * makes that context current. One timer drives everything periodic through Tick. Ending takes two
 * steps: CloseRequest must first give up the table slot, and only then does EndRequest save the
 * settings and destroy the windows.
 */
#include "watcher/lib/main_window.h"

#include <algorithm>
#include <filesystem>

#include "comsvc/cis_store.h"
#include "engine/port_type.h"
#include "monitor/monitor.h"
#include "platform/spooler/printer_calls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/shell.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/root_mark.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/monitor_state.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/pump_wait.h"
#include "watcher/lib/retry_timer.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/lib/vp_link.h"
#include "watcher/printers/installed_printers.h"

using namespace ui;

namespace {

constexpr int kPrinterBox = 943, kCancelItem = 919;
constexpr UINT kWmIconPaint = WM_USER + 11;
constexpr int kBidiOffCommand = 957;
// The answer of the link's Busy() that PrintNextFile needs before it hands over a file.
constexpr int32_t kNotBusy = 901;
constexpr uint16_t kDropLine = 1818, kBusyLine = 1846, kLinkLine = 1113;
constexpr const char16_t* kSource = u"../wndproc.cpp";

bool BusyActivity(uint16_t activity) {
  switch (activity) {
    case 1: case 2: case 3: case 8: case 9: case 11: return true;
    default: return false;
  }
}

std::u16string Respack(uint32_t id, int size = 128) {
  std::u16string text(static_cast<size_t>(size), u'\0');
  // The loader's result is taken as the text's length, with a negative one counted as 0, so the
  // padding zeros are cut off and a failed load gives an empty text.
  text.resize(static_cast<size_t>(std::max(0, Monitor::MonLoadString(id, text.data(), size))));
  return text;
}

// The printer box's text of a context: string 1832 with the printer name
// and the port in its two "%s".
std::u16string SwitchText(const PrinterContext& c) {
  // The result also serves as a key: Switch finds a context by comparing this text, so callers
  // must build theirs here too. Inserted names are not scanned again, and a third "%s" would add
  // nothing.
  std::u16string format = Respack(1832), out;
  const char16_t* values[] = {c.printerName, c.portName};
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      if (next < 2) out += values[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void StoreSetting(const char16_t* key, uint16_t value) {
  CISErr err = 0;
  // Opened anew for each value; when the store cannot be opened the setting is silently not saved.
  CrossInstanceStore store(&err, u"cvkvgl", kCISMain);
  if (err == 0) store.StoreWord(key, value);
}

// Link codes and what they ask of the status dialog.
struct LinkEntry {
  int code, command;
  uint32_t busyError;
};
// Link 150, for example, posts command 1201 to the status dialog, or is refused with 0x20117C79
// while a parallel printer is busy.
constexpr LinkEntry kLinks[] = {
    {150, 1201, 0x20117C79}, {151, 1210, 0x20117C7A}, {152, 1207, 0x20117C7B}, {153, 1209, 0x20117C7C},
    {155, 1204, 0x20117C7D}, {156, 1203, 0x20117C7E}, {159, 1213, 0x20117C7F},
};
// Kept out of the table because LinkRequest passes it on without the running and busy tests and
// without marking a sequence.
constexpr int kBidiLink = 157, kBidiLinkCommand = 1206;

}  // namespace

MonitorMainWindow::MonitorMainWindow(MonitorState& state,
                                     std::function<std::unique_ptr<MonitorInstanceTable>()> table)
    : state_(state), openTable_(std::move(table)) {}

MonitorMainWindow::~MonitorMainWindow() {
  if (window_ && IsWindow(window_)) {
    // Cleared first, so that the messages DestroyWindow sends go to the default procedure and not
    // into an object being destroyed. OnNCDestroy therefore does not run and posts no quit message
    // on this path.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (drop_) DragFinish(drop_);
  if (printServer_) spl::ClosePrinter(static_cast<spl::HANDLE>(printServer_));
}

LRESULT MonitorMainWindow::WindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<MonitorMainWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  // Messages can arrive before WM_NCCREATE has stored the object; they get the default handling.
  if (!self) return DefWindowProcW(w, m, wp, lp);
  // Set before CreateWindowExW returns, because the handlers that run during creation may already
  // use window_.
  if (m == WM_NCCREATE) self->window_ = w;
  return self->ProcessMsg(w, m, wp, lp, true);
}

bool MonitorMainWindow::Create(HINSTANCE instance) {
  WNDCLASSW wc;
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.cbWndExtra = 2;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  wc.hIcon = state_.osVersion == 1 ? nullptr : LoadIconW(instance, MAKEINTRESOURCEW(111));
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // a second window of the process finds it registered
  window_ = CreateWindowExW(0, kClassName, state_.title.c_str(), WS_POPUPWINDOW | WS_DLGFRAME | WS_MINIMIZEBOX,
                            100, 100, 200, 150, nullptr, nullptr, instance, this);
  return window_ != nullptr;
}

void MonitorMainWindow::SetUpMenus(HMENU resource_menu) {
  if (HMENU sys = GetSystemMenu(window_, FALSE)) {
    DeleteMenu(sys, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(sys, SC_MAXIMIZE, MF_BYCOMMAND);
    if (state_.osVersion != 1) DeleteMenu(sys, SC_RESTORE, MF_BYCOMMAND);
    AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
    // These identifiers come back as system commands, which OnSysCommand hands on to OnCommand.
    AppendMenuW(sys, MF_STRING, kAbout, Respack(1834).c_str());
    AppendMenuW(sys, MF_STRING, kAssistant, Respack(1835).c_str());
  }
  if (resource_menu) {
    // Remembered because EndRequest detaches and destroys this menu itself.
    resourceMenu_ = resource_menu;
    SetMenu(window_, resource_menu);
  }
}

void MonitorMainWindow::SizeToDialog() {
  HWND dialog = state_.CurrentDialog();
  if (!dialog) return;
  // Measured once, from the first dialog that is current; a height of 0 means not measured yet.
  // With a dialog 400 wide and a frame of 3 the window becomes 406 wide.
  if (!height_) {
    const SIZE full = StatusDialogShownSize(dialog, true), narrow = StatusDialogShownSize(dialog, false);
    const int bx = GetSystemMetrics(SM_CXDLGFRAME), by = GetSystemMetrics(SM_CYDLGFRAME);
    height_ = GetSystemMetrics(SM_CYCAPTION) + by + full.cy;
    if (GetMenu(window_)) height_ += GetSystemMetrics(SM_CYMENU) + by;
    fullWidth_ = full.cx + 2 * bx;
    narrowWidth_ = narrow.cx + 2 * bx;
  }
  const PrinterContext* c = state_.Current();
  const int width = c && c->previewShown ? fullWidth_ : narrowWidth_;
  RECT now{};
  GetWindowRect(window_, &now);
  // Compared first, so that a window which already fits is not resized and gets no needless size
  // messages.
  if (now.right - now.left != width || now.bottom - now.top != height_)
    SetWindowPos(window_, nullptr, 0, 0, width, height_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MonitorMainWindow::CreateTrayIcon() {
  if (state_.osVersion == 1) return;
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", kCISMain);
  CISErr read = 0;
  const uint16_t show = err == 0 ? store.RetrieveWord(u"showstatus", &read) : 1;
  // Only a stored value other than 1 keeps the icon away; a store or value that cannot be read
  // lets it appear.
  if (err == 0 && read == 0 && show != 1) return;
  auto tray = std::make_unique<TrayIcon>(nullptr);
  // On failure state_.tray stays empty, and Tick tests for that before it touches the icon.
  if (!tray->Valid() || !tray->SetOwner(window_, kWmTray)) return;
  tray->SetIcon(TrayIcon::kIdleIcon);
  tray->SetTip(state_.modelName);
  state_.tray = std::move(tray);
}

LRESULT MonitorMainWindow::ProcessMsg(HWND w, UINT m, WPARAM wp, LPARAM lp, bool save) {
  switch (m) {
    case WM_MENUCHAR: return MenuChar(wp);
    case kWmShow:
      ShowRequest(static_cast<int>(wp));
      // Reported after the work, here and for the link and printer requests, so whoever listens
      // learns of a request only once it has been dealt with.
      RequestHandled();
      return 0;
    case kWmEnd: EndRequest(); return 0;
    case kWmTray: return TrayCallback(w, m, wp, lp);
    case kWmLink: {
      const LRESULT answer = LinkRequest(static_cast<int>(wp));
      RequestHandled();
      return answer;
    }
    case kWmPrinter:
      PrinterRequest();
      RequestHandled();
      return 0;
    // Both carry an address of this process: another process's value is
    // never read as one.
    case kWmSwitch:
      if (!MessageFromOtherProcess()) Switch(reinterpret_cast<const char16_t*>(lp));
      return 0;
    case kWmNetwork:
      if (MessageFromOtherProcess() || !state_.networkNotice || !lp) return 0;
      return state_.networkNotice(w, lp);
    default: return MonitorWindow::ProcessMsg(w, m, wp, lp, save);
  }
}

bool MonitorMainWindow::OnCreate(HWND w, LPARAM) {
  DragAcceptFiles(w, TRUE);
  // Taken once at creation; Tick compares the root with this mark to notice that it has gone or
  // been made anew.
  rootMark_ = win::RuntimeRootMark();
  timer_ = SetTimer(w, 1, kTickMs, nullptr);
  const std::u16string server = u"\\\\" + state_.computerName;
  spl::PRINTER_DEFAULTSW defaults;
  defaults.DesiredAccess = 0x20002;
  spl::HANDLE h = nullptr;
  // A print server that cannot be opened leaves the handle null and does not stop the window from
  // being created.
  if (spl::OpenPrinterW(server.c_str(), &h, &defaults)) printServer_ = h;
  return true;
}

LRESULT MonitorMainWindow::OnSize(HWND w, UINT, int, int) {
  if (IsIconic(w)) {
    state_.windowed = false;
    if (state_.osVersion != 1) ShowWindow(w, SW_HIDE);  // the notification icon still reaches it
    // Restarts the count towards the idle check, so a window just minimised gets a full period
    // before Tick may close it.
    counters_[2] = 0;
  } else if (IsWindowVisible(w)) {
    state_.windowed = true;
    if (PrinterContext* c = state_.Current()) {
      c->previewRedraw = 1;
      if (c->statusDialog) InvalidateRect(c->statusDialog, nullptr, TRUE);
    }
    SetWindowTextW(w, state_.title.c_str());
  }
  SaveWindowed();
  return 0;
}

void MonitorMainWindow::SaveWindowed() { StoreSetting(u"iswindowed", state_.windowed ? 1 : 0); }

LRESULT MonitorMainWindow::OnPaint(HWND w) {
  HWND dialog = state_.CurrentDialog();
  if (IsIconic(w) && IsWindowVisible(w) && dialog) {
    // Minimised yet still visible, which OnSize allows only for osVersion 1: the dialog draws the
    // icon. Without the ValidateRect below the area would stay invalid and WM_PAINT would keep
    // coming.
    SendMessageW(dialog, kWmIconPaint, 1, 0);
    ValidateRect(w, nullptr);
    return 0;
  }
  return DefWindowProcW(w, WM_PAINT, 0, 0);
}

LRESULT MonitorMainWindow::OnClose(HWND) {
  // The default handling would destroy the window at once; CloseRequest may decide to minimise it
  // instead.
  CloseRequest();
  return 0;
}

LRESULT MonitorMainWindow::OnQueryEndSession(HWND) {
  if (state_.osVersion == 1) CloseRequest();
  return 1;
}

LRESULT MonitorMainWindow::OnEraseBkgnd(HWND w, HDC dc) {
  if (!IsIconic(w)) return 0;
  DefWindowProcW(w, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  return 1;
}

LRESULT MonitorMainWindow::OnWinIniChange(HWND, const char16_t* section) {
  if (section && std::u16string_view(section) == u"devices") {
    // Set before the call, because CloseRequest may destroy the window before it returns.
    state_.restart = true;
    CloseRequest();
  }
  return 0;
}

LRESULT MonitorMainWindow::OnQueryDragIcon(HWND) {
  HWND dialog = state_.CurrentDialog();
  return dialog ? SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0) : 0;
}

LRESULT MonitorMainWindow::OnNCDestroy(HWND) {
  // Methods that test window_ do nothing from here on, and the quit message ends the message loop.
  window_ = nullptr;
  PostQuitMessage(0);
  return 0;
}

void MonitorMainWindow::CloseDropDown() {
  if (HWND dialog = state_.CurrentDialog()) SendDlgItemMessageW(dialog, kPrinterBox, CB_SHOWDROPDOWN, FALSE, 0);
}

LRESULT MonitorMainWindow::OnNCLButtonDown(HWND w, int hit, POINT at) {
  CloseDropDown();
  return DefWindowProcW(w, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
                        MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
}

void MonitorMainWindow::BringForward() {
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  // The posted message reaches OnSize after the window is shown, which sets windowed, redraws the
  // dialog and saves the setting.
  if (!state_.windowed) PostMessageW(window_, WM_SIZE, 0, 0);
}

LRESULT MonitorMainWindow::OnCommand(HWND w, int id, HWND control, UINT notification) {
  switch (id) {
    case kClose:
    case kExit: CloseRequest(); return 0;
    case kAbout:
      // The box handles messages while it is open, so the command can arrive again from the tray
      // menu; the flag keeps a second box from opening.
      if (!inAbout_) {
        inAbout_ = true;
        Monitor::MonDoAbout(w, nullptr, FALSE);
        inAbout_ = false;
      }
      return 0;
    case kShow: BringForward(); return 0;
    case kAssistant: Monitor::MonDoLink(nullptr, 160, state_.modelName.c_str(), u"LPT?"); return 0;
    case kBidiOff:
      if (!inBidiOff_) {
        inBidiOff_ = true;
        if (HWND dialog = state_.CurrentDialog()) SendMessageW(dialog, WM_COMMAND, kBidiOffCommand, 0);
        inBidiOff_ = false;
      }
      return 0;
    default:
      // Identifiers not known here belong to the dialog's own menu or controls and are passed on
      // to the current dialog.
      if (HWND dialog = state_.CurrentDialog())
        return SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(notification)),
                            reinterpret_cast<LPARAM>(control));
      return 0;
  }
}

LRESULT MonitorMainWindow::OnSysCommand(HWND w, UINT command, LPARAM at) {
  if (command == kAbout || command == kAssistant || command == kBidiOff) return OnCommand(w, static_cast<int>(command), nullptr, 0);
  // The system uses the low four bits for itself: a move begun with the mouse arrives as 0xF012
  // and matches SC_MOVE, 0xF010, only after the mask.
  if ((command & 0xFFF0) == SC_MOVE) {
    CloseDropDown();  // the window stays where it is
    return 0;
  }
  return DefWindowProcW(w, WM_SYSCOMMAND, command, at);
}

LRESULT MonitorMainWindow::MenuChar(WPARAM wparam) {
  HWND dialog = state_.CurrentDialog();
  HWND cancel = dialog ? GetDlgItem(dialog, kCancelItem) : nullptr;
  if (!cancel || !IsWindowEnabled(cancel)) return 0;
  const std::u16string label = Respack(1809, 80);
  const size_t amp = label.find(u'&');
  if (amp != std::u16string::npos && amp + 1 < label.size()) {
    const char16_t key = label[amp + 1];
    // Turns the letter into its other case by the ASCII distance of 32: 'C' is 67 and gives 99,
    // 'c' is 99 and gives 67.
    const char16_t other = key <= 96 ? static_cast<char16_t>(key + 32) : static_cast<char16_t>(key - 32);
    const auto typed = static_cast<char16_t>(LOWORD(wparam));
    if (typed == key || typed == other) PostMessageW(dialog, WM_COMMAND, kCancelItem, 0);
  }
  return 1;
}

LRESULT MonitorMainWindow::TrayCallback(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The low part of the message's second parameter carries the mouse event over the icon.
  switch (static_cast<UINT>(lp)) {
    case WM_LBUTTONDOWN: BringForward(); return 0;
    case WM_RBUTTONDOWN: {
      // Built at the first right click and kept; it is attached to no window, so EndRequest has to
      // destroy it.
      if (!popup_) {
        popup_ = CreatePopupMenu();
        AppendMenuW(popup_, MF_STRING, kShow, Respack(1833).c_str());
        AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(popup_, MF_STRING, kAbout, Respack(1834).c_str());
        AppendMenuW(popup_, MF_STRING, kAssistant, Respack(1835).c_str());
        AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(popup_, MF_STRING, kExit, Respack(1836).c_str());
      }
      // Set afresh at each opening, by the same test that CloseRequest applies.
      EnableMenuItem(popup_, kExit, MF_BYCOMMAND | (AllMayClose() ? MF_ENABLED : MF_GRAYED));
      // A tray menu closes on a click elsewhere only if its window is in the foreground; the empty
      // message posted afterwards completes the switch so that the next opening works too.
      SetForegroundWindow(w);
      TrackPopupMenu(popup_, TPM_RIGHTBUTTON, 0, 0, 0, w, nullptr);
      PostMessageW(w, WM_NULL, 0, 0);
      return 0;
    }
    default: return DefWindowProcW(w, m, wp, lp);
  }
}

bool MonitorMainWindow::AllMayClose() const {
  for (size_t i = 0; i < state_.contexts.size(); ++i)
    if (!state_.contexts.contexts[i]->MayClose()) return false;
  return true;
}

bool MonitorMainWindow::AnyBusy() const {
  for (const auto& c : state_.contexts.contexts)
    if (BusyActivity(c->activity) || c->sequence || c->controlTask) return true;
  return false;
}

LRESULT MonitorMainWindow::OnTimer(HWND, UINT_PTR id) {
  if (id == timer_) Tick();
  return 0;
}

void MonitorMainWindow::Tick() {
  // With its runtime root gone the monitor has nothing left to watch, and
  // nowhere to save its state. A late write of its own (or of another
  // monitor of the root) may have made the root again: that is another
  // folder without the mark, and the monitor ends all the same, also from a
  // tick that comes while an earlier one waits in a dialog.
  if (!win::RuntimeRootHolds(rootMark_)) win::ExitProcess(0);
  // An error box shown from within a tick handles messages, so further ticks arrive before this
  // one ends; they must not run the steps below a second time.
  if (inTick_) return;
  inTick_ = true;
  static constexpr uint16_t kPeriods[4] = {kEveryTick, kEightTicks, kExitTicks, kFileTicks};
  // Each counter runs up to its period and starts over: a period of 3 gives 1, 2, 0, 1, 2, 0. The
  // work below is due when its counter stands at 0.
  for (int i = 0; i < 4; ++i)
    if (++counters_[i] >= kPeriods[i]) counters_[i] = 0;
  // The dialogs of all contexts get the tick, not just the current one, so printers out of view
  // are followed as well.
  for (const auto& c : state_.contexts.contexts)
    if (c->statusDialog) SendMessageW(c->statusDialog, WM_TIMER, timer_, 0);
  if (state_.tray) {
    if (!AnyBusy()) {
      busyStep_ = 0;
      // The idle icon is set once and then left alone, while the busy icons step through 0 to 3 at
      // each tick.
      if (state_.tray->ShownIcon() != TrayIcon::kIdleIcon) state_.tray->SetIcon(TrayIcon::kIdleIcon);
    } else {
      state_.tray->SetIcon(TrayIcon::kBusyIcons[busyStep_]);
      busyStep_ = (busyStep_ + 1) % 4;
    }
  }
  PrinterContext* c = state_.Current();
  if (counters_[3] == 0 && drop_ && c && c->link && c->link->Valid()) PrintNextFile();
  if (counters_[2] == 0 && window_) {
    bool idle = true;
    // The earlier result stands on the right of the &&, so the call is made for each context even
    // after one was found busy. Turned round, the contexts behind a busy one would not get their
    // chance to release the port.
    for (const auto& ctx : state_.contexts.contexts)
      idle = (state_.contexts.lock ? IdleReleasingPort(*ctx, *state_.contexts.lock) : ctx->Idle()) && idle;
    // Only a window out of sight closes by itself; CloseRequest still applies its own conditions.
    if (idle && (!IsWindowVisible(window_) || IsIconic(window_))) CloseRequest();
  }
  inTick_ = false;
}

// Handles one file of the dropped list per call. The caller must have checked that there is a
// current context with a valid link and a list.
void MonitorMainWindow::PrintNextFile() {
  PrinterContext& c = *state_.Current();
  // The position in the list does not move, so the same file is tried again at the next file
  // period.
  if (c.link->Busy() != kNotBusy) {
    Monitor::MonDoError(state_.vgl, 0x11000042, kBusyLine, -1, window_, kSource, 1);
    return;
  }
  char16_t file[1024] = {};
  DragQueryFileW(drop_, dropNext_, file, 1024);
  const INT_PTR r = ShellExecuteW(window_, u"print", file, nullptr, u"", SW_MINIMIZE);
  // ShellExecuteW reports success with a value above 32; smaller ones are error codes.
  if (r <= 32) {
    const uint32_t code = r == SE_ERR_OOM ? 0x10000000u : r == SE_ERR_NOASSOC ? 0x10000011u : 0x10000012u;
    Monitor::MonDoError(state_.vgl, code, kDropLine, -1, window_, kSource, 1);
    c.refusedCode = code;
  }
  // Moves on after a failure too, so one file that cannot be printed does not hold up the rest.
  // The list is released after its last file.
  if (++dropNext_ >= dropCount_) {
    DragFinish(drop_);
    drop_ = nullptr;
    dropCount_ = dropNext_ = 0;
  }
}

LRESULT MonitorMainWindow::OnDropFiles(HWND w, WPARAM drop) {
  auto* h = reinterpret_cast<HDROP>(drop);
  if (drop_) {
    DragFinish(h);  // one list at a time: a later drop is not kept
    return 0;
  }
  // This index asks for the number of files and not for a name.
  const UINT count = DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0);
  if (count == 0) {
    DragFinish(h);
    return 0;
  }
  drop_ = h;
  dropCount_ = static_cast<uint16_t>(std::min<UINT>(count, 0xFFFF));
  dropNext_ = 0;
  // The next increment reaches the period and sets the counter to 0, so the direct call below
  // starts the first file without a wait. If a tick is already running, that call returns early
  // and the following tick starts it.
  counters_[3] = kFileTicks;
  OnTimer(w, timer_);
  return 0;
}

void MonitorMainWindow::CloseRequest() {
  if (!window_) return;
  // Ends the monitor only if each context may close, the window holds a slot and no request is
  // pending on it; in the other cases the window is just minimised.
  if (AllMayClose() && state_.registered) {
    auto table = openTable_ ? openTable_() : nullptr;
    int own = -1;
    for (int k = 0; table && table->Valid() && k < MonitorInstanceTable::kSlots; ++k)
      if (table->Read(k).window == HwndToValue(window_)) own = k;
    // The slot goes before the windows do, so a start that looks in the table no longer finds a
    // monitor about to end. A pending request keeps this monitor alive to serve it.
    if (own >= 0 && table->FreeUnlessPending(own)) {
      state_.registered = false;
      EndRequest();
      return;
    }
  }
  ShowWindow(window_, SW_MINIMIZE);
}

void MonitorMainWindow::EndRequest() {
  if (!window_) return;
  if (state_.closeNetwork) state_.closeNetwork();
  if (PrinterContext* c = state_.Current()) WriteCurrentPrinter(c->printerName, c->portName);
  // A minimised window does not report its normal position, so the last saved one is kept.
  if (!IsIconic(window_)) {
    RECT r{};
    GetWindowRect(window_, &r);
    int x = r.left, y = r.top;
    // On a screen 1920 wide, a window whose left edge is at 2000 is stored as 100, 100.
    if (r.left > GetSystemMetrics(SM_CXSCREEN) || r.bottom > GetSystemMetrics(SM_CYSCREEN)) x = y = 100;
    StoreSetting(u"x", static_cast<uint16_t>(x));
    StoreSetting(u"y", static_cast<uint16_t>(y));
    SaveWindowed();
  }
  // Stopped before the dialogs go, so that no further timer message is produced for them.
  KillTimer(window_, timer_);
  if (resourceMenu_) {
    SetMenu(window_, nullptr);
    DestroyMenu(resourceMenu_);
    resourceMenu_ = nullptr;
  }
  if (popup_) DestroyMenu(popup_), popup_ = nullptr;
  // For each context the retry timer stops and the port is released while the dialog still exists;
  // the handle is then cleared because Tick and Switch test it.
  for (const auto& c : state_.contexts.contexts) {
    if (!c->statusDialog) continue;
    StopRetryTimer(*c);
    if (state_.contexts.lock) state_.contexts.lock->Release(*c, true);
    DestroyWindow(c->statusDialog);  // its handle under "VglWndHandles" becomes 0
    c->statusDialog = nullptr;
  }
  DestroyWindow(window_);
}

void MonitorMainWindow::RequestHandled() {
  if (state_.requestHandled) state_.requestHandled();
}

void MonitorMainWindow::ShowRequest(int show) {
  // A request to hide does not take away a window the user has open; it is shown instead.
  if (show == SW_HIDE && state_.windowed) show = SW_SHOWNORMAL;
  if (show != SW_HIDE && show != SW_SHOWMINIMIZED && show != SW_SHOWMINNOACTIVE) state_.windowed = true;
  PrinterContext* c = state_.Current();
  // The port is taken before the window appears, and only for a monitor that is and may be shown.
  if (state_.windowed && state_.showAllowed && c && state_.contexts.lock) state_.contexts.lock->Take(*c, false);
  ShowWindow(window_, show);
  if (IsWindowVisible(window_) && !IsIconic(window_)) {
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
  }
}

// Makes the printer named in this window's slot current, and answers false when there is no full
// request or no context fits. With model_rule, a request that gives the model name as its printer
// may match by port alone.
bool MonitorMainWindow::SwitchToRequested(bool model_rule) {
  auto table = openTable_ ? openTable_() : nullptr;
  if (!table || !table->Valid()) return false;
  int own = -1;
  for (int k = 0; k < MonitorInstanceTable::kSlots; ++k)
    if (table->Read(k).window == HwndToValue(window_)) own = k;
  std::u16string port, printer;
  // Taking the request clears it, so it is served once.
  if (own < 0 || !table->TakeRequest(own, &port, &printer)) return false;
  auto& all = state_.contexts.contexts;
  auto is = [&](const PrinterContext& c) { return port == c.portName && printer == c.printerName; };
  // Tested first, so that a request for the printer already shown causes no switch.
  if (PrinterContext* c = state_.Current(); c && is(*c)) return true;
  for (size_t i = 0; i < all.size(); ++i)
    if (is(*all[i])) {
      Switch(SwitchText(*all[i]).c_str());
      return true;
    }
  // A second pass, made only after no context matched both names, so an exact match wins.
  if (model_rule && printer == state_.modelName)
    for (size_t i = 0; i < all.size(); ++i)
      if (port == all[i]->portName) {
        if (i != state_.current) Switch(SwitchText(*all[i]).c_str());
        return true;
      }
  return false;
}

void MonitorMainWindow::PrinterRequest() {
  // With a single context there is nothing to choose and it serves the request; with more, a
  // request that fits none is left undone.
  if (state_.contexts.size() >= 2 && !SwitchToRequested(true)) return;
  PrinterContext* c = state_.Current();
  if (!c) return;
  if (state_.contexts.lock) state_.contexts.lock->Take(*c, false);
  c->pagesSent = 0;
  // The print engine asks for the printer as a job of this computer opens
  // on its port.
  if (state_.remote) state_.remote->OwnJob(*c);
  if (state_.notifier) state_.notifier->RequestHandled();
}

LRESULT MonitorMainWindow::LinkRequest(int code) {
  if (state_.contexts.size() >= 2 && !SwitchToRequested(false)) return 0;
  PrinterContext* c = state_.Current();
  HWND dialog = state_.CurrentDialog();
  if (!c || !dialog) return 0;
  // Sent at once, even while a sequence runs or the printer is busy.
  if (code == kBidiLink) {
    SendMessageW(dialog, WM_COMMAND, kBidiLinkCommand, 0);
    return 0;
  }
  const auto* link = std::find_if(std::begin(kLinks), std::end(kLinks), [&](const LinkEntry& e) { return e.code == code; });
  if (link == std::end(kLinks)) return 0;
  // Only one sequence or control task runs per context: the running one's dialog comes forward,
  // and the caller gets kLinkRunning.
  if (c->sequence || c->controlTask) {
    HWND running = c->sequenceDialog ? c->sequenceDialog : dialog;
    SetForegroundWindow(running);
    MessageBeep(0);
    return kLinkRunning;
  }
  // The busy test applies to the parallel port only; on other ports the command goes ahead. The
  // error code is both shown and returned.
  if (c->portType == kPortParallel && BusyActivity(c->activity)) {
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    Monitor::MonDoError(c->errorClient, link->busyError, kLinkLine, static_cast<int16_t>(state_.modelIndex), dialog,
                        kSource, 1);
    c->refusedCode = link->busyError;
    return static_cast<LRESULT>(link->busyError);
  }
  // Marked before the command is posted, so a second link request that arrives before the dialog
  // has acted on the first finds a sequence running.
  c->sequence = 1;
  PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(link->command), 0);
  return 0;
}

void MonitorMainWindow::Switch(const char16_t* text) {
  // The wait below handles messages, so another switch could be asked for in the middle of this
  // one; it is ignored.
  if (inSwitch_ || !text) return;
  auto& all = state_.contexts.contexts;
  // The size stands for "not found". The current context is left out of the search, so switching
  // to it does nothing.
  size_t next = all.size();
  for (size_t i = 0; i < all.size() && next == all.size(); ++i)
    if (i != state_.current && SwitchText(*all[i]) == text) next = i;
  if (next == all.size()) return;
  inSwitch_ = true;
  PrinterContext& old = *all[state_.current];
  PrinterContext& now = *all[next];
  // The new dialog is shown before the old one is hidden, so the frame is not left empty in
  // between.
  if (now.statusDialog) {
    SendDlgItemMessageW(now.statusDialog, kPrinterBox, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(text));
    ShowWindow(now.statusDialog, SW_SHOWNORMAL);
    InvalidateRect(now.statusDialog, nullptr, TRUE);
  }
  if (old.statusDialog) ShowWindow(old.statusDialog, SW_HIDE);
  // The old port is let go before the new one is taken further down.
  if (state_.contexts.lock) state_.contexts.lock->Release(old, false);
  if (old.portType != kPortNetwork) WaitPumping(1000);  // the engine lets the port go meanwhile
  // Changed only after the wait, so messages handled during it still find the old context current.
  // Take and SizeToDialog below work on the new one.
  state_.current = next;
  if (state_.contexts.lock) state_.contexts.lock->Take(now, false);
  SizeToDialog();
  if (state_.windowed) {
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
  }
  inSwitch_ = false;
}
