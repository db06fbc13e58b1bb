// A status monitor of another computer for the tests: another runtime root
// on the LAN folder, talking through its own agent.
//   netxport_helper ROOT LAN LOCAL REMOTE OUT
//     calls out from LOCAL to REMOTE, sends "hello from LOCAL" to REMOTE by
//     datagram with automatic receive on, and writes the first datagram it
//     receives to OUT ("none" after 30 s of real time, also when its
//     platform clock runs faster).
//   netxport_helper ROOT SERVICE OUT
//     opens a session with the agent SERVICE, writes the agent's process id
//     to OUT and ends without NetDestroy: the library's unload closes the
//     agent.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "net/netxport/netxport.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/global_memory.h"
#include "platform/win/text.h"

namespace {

std::string g_local, g_remote, g_out;
bool g_done = false;
// How long it waits for the first datagram, and how often it looks.
constexpr uint32_t kBoundMs = 30000, kLookMs = 100;
const win::Deadline* g_bound = nullptr;

void Finish(const std::string& text) {
  if (g_done) return;
  std::ofstream(g_out) << text << "\n";
  g_done = true;
  ui::PostQuitMessage(0);  // wakes the loop
}

ui::LRESULT Proc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM w, ui::LPARAM l) {
  if (msg == ui::WM_TIMER) {
    if (g_bound && g_bound->Passed()) Finish("none");
    return 0;
  }
  if (msg != kNetNotifyMessage) return ui::DefWindowProcW(hwnd, msg, w, l);
  auto* p = static_cast<uint8_t*>(win::GlobalLock(static_cast<win::HGlobal>(l)));
  if (!p) return 0;
  NetNotifyBlock b = DecodeNotifyBlock(p);
  win::GlobalUnlock(static_cast<win::HGlobal>(l));
  if (b.operation == 0 && b.session) {
    NetNewConnexCall(g_local.c_str(), g_remote.c_str());
  } else if (b.operation == 1 && b.connex) {
    NetDGramSetRemote(b.connex, g_remote.c_str());
    NetSetOpt(b.connex, 1);
    std::string hello = "hello from " + g_local;
    NetSend(b.connex, reinterpret_cast<const uint8_t*>(hello.data()), static_cast<uint32_t>(hello.size()));
  } else if (b.operation == 4 && b.kind == kNotifyReceive) {
    const uint8_t* data = NetDataAddress(b.data);
    Finish(data ? std::string(reinterpret_cast<const char*>(data), b.value) : "no data");
  }
  return 0;
}

const int kTag = 0;

int LeaveWithoutDestroy(const char* root, const char* service, const char* out) {
  ::setenv("BREVANT_ROOT", root, 1);
  NetCreate();
  const std::u16string name = win::Widen(service);
  if (!NetInitSession(name.c_str(), u"VGL:Client", &kTag)) return 1;
  ui::DWORD agent = 0;
  ui::GetWindowThreadProcessId(ui::FindWindowW(name.c_str(), nullptr), &agent);
  std::ofstream(out) << agent << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4) return LeaveWithoutDestroy(argv[1], argv[2], argv[3]);
  if (argc != 6) return 2;
  ::setenv("BREVANT_ROOT", argv[1], 1);
  ::setenv("BREVANT_LAN", argv[2], 1);
  g_local = argv[3], g_remote = argv[4], g_out = argv[5];
  ui::WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"NetxportHelper";
  ui::RegisterClassW(&wc);
  ui::HWND window = ui::CreateWindowExW(0, u"NetxportHelper", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const win::Deadline bound = win::Deadline::RealTime(kBoundMs);
  g_bound = &bound;
  ui::SetTimer(window, 1, kLookMs, nullptr);
  NetCreate();
  NetRegVGL(window);
  if (!NetInitSession(u"VGL:Daemon", u"VGL:Client", &kTag)) {
    Finish("no session");
    return 1;
  }
  ui::MSG m;
  while (!g_done && ui::GetMessageW(&m, nullptr, 0, 0)) ui::DispatchMessageW(&m);
  NetCloseSession();
  NetDestroy(u"VGL:Daemon");
  return 0;
}
