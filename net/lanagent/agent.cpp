// The agent's start, hidden window, DDE service and loop.
#include "net/lanagent/agent.h"

#include <atomic>

#include "net/lanagent/arrival_waker.h"
#include "platform/dde/dde.h"
#include "platform/netbios/netbios.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/root.h"
#include "platform/win/root_mark.h"
#include "platform/win/text.h"

namespace lanagent {

namespace {

Agent* g_agent = nullptr;
// The window whose loop a completion wakes; read on the adapter's thread.
std::atomic<ui::HWND> g_wake_window{nullptr};
constexpr ui::UINT kWmCompleted = ui::WM_USER + 1;
// Sent by the waker: take the datagrams that came.
constexpr ui::UINT kWmArrivals = ui::WM_USER + 2;
ArrivalWaker g_waker;

// The owner tag of the agent's DDE client: the program's own.
const int kOwnerTag = 0;

constexpr size_t kWindowNameChars = 80;
constexpr uint16_t kIconId = 103;

ui::LRESULT AgentProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (msg) {
    case ui::WM_CLOSE:
      ui::KillTimer(hwnd, kTimerId);
      ui::DestroyWindow(hwnd);
      return 0;
    case ui::WM_DESTROY:
      if (g_agent) ui::PostQuitMessage(0);  // not when the agent object itself goes
      return 0;
    case ui::WM_PAINT: {
      ui::PAINTSTRUCT ps;
      ui::BeginPaint(hwnd, &ps);
      ui::EndPaint(hwnd, &ps);
      return 0;
    }
    case ui::WM_TIMER:
      // An agent whose runtime root is gone serves nobody any more: its
      // monitors ended with the root, maybe without closing it. Nor does
      // one whose clients all ended without closing their sessions.
      if (g_agent && (!g_agent->RootStillThere() || !g_agent->DropSessionsOfEndedClients()))
        ui::PostMessageW(hwnd, ui::WM_CLOSE, 0, 0);
      return 0;
    case kWmArrivals:
      if (g_agent) g_agent->TakeArrivals();
      return 0;
    case ui::WM_QUERYOPEN: return 0;
    case ui::WM_SHOWWINDOW:
      // It stays iconic.
      ui::ShowWindow(hwnd, ui::SW_MINIMIZE);
      return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
    default: return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

dde::HDDEDATA AgentDdeCallback(dde::UINT type, dde::UINT, dde::HCONV conv, dde::HSZ, dde::HSZ, dde::HDDEDATA data,
                               dde::ULONG_PTR, dde::ULONG_PTR) {
  if (type == dde::XTYP_CONNECT) return reinterpret_cast<dde::HDDEDATA>(1);
  if (type != dde::XTYP_EXECUTE && type != dde::XTYP_POKE) return nullptr;
  dde::DWORD size = 0;
  dde::BYTE* bytes = dde::DdeAccessData(data, &size);
  if (!bytes) return nullptr;
  if (size >= kNetOpBytes && g_agent) g_agent->Interpret(bytes, size, dde::DdeQueryPartnerProcessId(conv));
  dde::DdeUnaccessData(data);
  return reinterpret_cast<dde::HDDEDATA>(dde::DDE_FACK);
}

}  // namespace

Agent* Current() { return g_agent; }

void WakeOnCompletion(nb::NCB*) {
  // The message itself does nothing: the turn it ends looks at every
  // completion. The waker's message takes an automatic receive's datagram
  // also while the loop waits within a turn.
  if (ui::HWND w = g_wake_window.load()) ui::PostMessageW(w, kWmCompleted, 0, 0);
  g_waker.Note();
}
const void* OwnerTag() { return &kOwnerTag; }

Agent::Agent(std::string service, ui::HINSTANCE instance)
    : service_(std::move(service)), instance_(instance), dde_client_(OwnerTag()) {
  std::u16string wide = win::Widen(service_.c_str());
  window_name_ = wide.empty() ? u"NetDaemon" : wide.substr(0, kWindowNameChars);
  g_agent = this;
}

Agent::~Agent() {
  if (g_agent == this) g_agent = nullptr;
  g_wake_window.store(nullptr);
  g_waker.Stop();
  // The adapter holds no receive of this object once it has gone.
  for (auto& session : spare_)
    for (SpareReceive& spare : session) StopSpare(spare);
  if (window_ && ui::IsWindow(window_)) ui::DestroyWindow(window_);
  if (window_) ui::UnregisterClassW(window_name_.c_str(), instance_);
  dde_service_.Unregister();
  MNGCleanup();
}

bool Agent::Start() {
  MNGInit();
  started_ = win::GetTickCount();
  root_mark_ = win::RuntimeRootMark();
  // One agent per name: a second one finds the class taken and its window
  // is not made.
  if (ui::FindWindowW(window_name_.c_str(), window_name_.c_str())) return false;
  ui::WNDCLASSW wc{};
  wc.style = 3;
  wc.lpfnWndProc = AgentProc;
  wc.hInstance = instance_;
  wc.hIcon = ui::LoadIconW(instance_, ui::MAKEINTRESOURCEW(kIconId));
  wc.hCursor = ui::LoadCursorW(nullptr, ui::MAKEINTRESOURCEW(ui::IDC_ARROW));
  wc.hbrBackground = static_cast<ui::HBRUSH>(ui::GetStockObject(ui::WHITE_BRUSH));
  wc.lpszClassName = window_name_.c_str();
  if (!ui::RegisterClassW(&wc)) return false;
  window_ = ui::CreateWindowExW(0, window_name_.c_str(), window_name_.c_str(), ui::WS_CAPTION | ui::WS_SYSMENU,
                                ui::CW_USEDEFAULT, ui::CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance_, nullptr);
  if (!window_) return false;
  g_wake_window.store(window_);
  ui::UpdateWindow(window_);
  if (!dde_service_.Register(service_.c_str(), AgentDdeCallback, instance_)) {
    dde_service_.Unregister();
    return false;
  }
  NcbReset(0);  // the agent goes on whatever the adapter answers
  ui::SetTimer(window_, kTimerId, kTimerMs, nullptr);
  g_waker.Start(window_, kWmArrivals);
  return true;
}

bool Agent::Turn(bool wait) {
  if (quit_) return false;
  ui::MSG m;
  bool got = wait ? true : ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE) != 0;
  if (wait && !ui::GetMessageW(&m, nullptr, 0, 0)) got = false, quit_ = true;
  if (got && m.message == ui::WM_QUIT) quit_ = true;
  if (got && !quit_) {
    ui::TranslateMessage(&m);
    ui::DispatchMessageW(&m);
  }
  if (quit_) return false;
  HandleCompletions();
  Deliver();
  return !quit_;
}

bool Agent::RootStillThere() const { return win::RuntimeRootHolds(root_mark_); }

int Agent::Run() {
  while (Turn(true)) {
  }
  return 0;
}

}  // namespace lanagent
