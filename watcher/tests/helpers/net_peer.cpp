// The status monitor of another computer for the network tests: another
// runtime root on the LAN folder, with its own agent.
//   watcher_net_peer ROOT LAN PRINTER PORT OUT
// Its printer "Desk" on LPT1: calls out ("S"), its text waiting for the
// network. A job notice naming the listener of model 0 and its PRINTER and
// PORT (a job of the computer whose tag is "HOME") starts the network. Once
// connected it sends that partner a kind 0, as a job display reset does,
// and every second a kind-2 notice with code 110; then it waits for the
// partner's kind 0 and writes "kind 0" to OUT ("none" after 60 s of real
// time, also when its platform clock runs faster), then the process id of
// its agent.
#include <cstdlib>
#include <fstream>
#include <string>

#include "net/netxport/netxport.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/atoms.h"
#include "platform/win/clock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/remote_link.h"

namespace {

RemoteLink* g_link = nullptr;
bool g_timeout = false, g_poll = false;
constexpr uint32_t kBoundMs = 60000;
const win::Deadline* g_bound = nullptr;

ui::LRESULT Proc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM w, ui::LPARAM l) {
  if (msg == kNetNotifyMessage && g_link) {
    g_link->Completed(l);
    return 0;
  }
  if (msg == ui::WM_TIMER && w == 2 && g_bound && g_bound->Passed()) g_timeout = true;
  if (msg == ui::WM_TIMER && w == 3) g_poll = true;
  return ui::DefWindowProcW(hwnd, msg, w, l);
}

win::ATOM NoticeAtom(const std::string& partner, const std::string& printer, const std::string& port) {
  const std::string list = std::to_string(win::GlobalAddAtomA(partner)) + "*" +
                           std::to_string(win::GlobalAddAtomA(printer)) + "*" + std::to_string(win::GlobalAddAtomA(port)) +
                           "*" + std::to_string(win::GlobalAddAtomA("0000abcdHOME"));
  return win::GlobalAddAtomA(list);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  ::setenv("BREVANT_ROOT", argv[1], 1);
  ::setenv("BREVANT_LAN", argv[2], 1);
  const std::string printer = argv[3], port = argv[4], out = argv[5];
  ui::WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"WatcherNetPeer";
  ui::RegisterClassW(&wc);
  ui::HWND window = ui::CreateWindowExW(0, u"WatcherNetPeer", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const win::Deadline bound = win::Deadline::RealTime(kBoundMs);
  g_bound = &bound;
  // The completions come as sent messages: look now and then, and at the
  // bound.
  ui::SetTimer(window, 2, 20, nullptr);
  // The printer's status goes out on every poll, as the status dialog's
  // tick sends it: a datagram that comes while the partner's receive is
  // not armed again is lost, as on the platform's network.
  ui::SetTimer(window, 3, 1000, nullptr);

  PrinterContext desk;
  desk.Attach(u"Desk", u"LPT1:");
  desk.portType = kPortParallel;
  RemoteLink link({&desk}, {0, "PEER", 1, window});
  g_link = &link;
  link.OpenContext(desk);
  if (link.On() || link.WaitingCount() != 1) return 3;  // a caller waits for the network
  desk.devState.jobOpen = 1;  // the partner's kind 0 clears it
  const auto partner = StatusNetName(0, true);
  link.JobNotice(desk, NoticeAtom(std::string(partner.data(), 16), printer, port));
  bool reset = false;
  std::string result = "none";
  ui::MSG m;
  while (!g_timeout && ui::GetMessageW(&m, nullptr, 0, 0)) {
    ui::DispatchMessageW(&m);
    if (desk.connection && !reset) {
      reset = true;
      link.SendReset(desk);
    }
    if (reset && g_poll) link.SendStatus(desk, kNoErrorCode);
    g_poll = false;
    if (reset && !desk.devState.jobOpen) {
      result = "kind 0";
      break;
    }
  }
  ui::DWORD agent = 0;  // the test sees it end
  if (ui::HWND w = ui::FindWindowW(u"VGL:Daemon", nullptr)) ui::GetWindowThreadProcessId(w, &agent);
  std::ofstream(out) << result << "\n" << agent << "\n";
  link.Close();
  NetDestroy(u"VGL:Daemon");  // the agent ends with this computer's monitor
  return result == "kind 0" ? 0 : 1;
}
