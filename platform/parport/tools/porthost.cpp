// PORTHOST: the hidden program that owns the parallel ports for CHANLINK.
// It loads "CHANLINK.DLL" by name, gives the library its window through
// MLCSetup, and polls the link on a timer the library steers: message 1125
// stops (17) or sets (18, 19) the timer at the interval in lParam, 1126
// polls at once, WM_CLOSE ends it. CHANLINK starts it with "--chanlink";
// a start by hand, which nothing would end, is refused. What it took is
// appended to "porthost.log" in the runtime root, one line each.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/ui/window.h"
#include "platform/win/command_line.h"
#include "platform/win/module.h"
#include "platform/win/root.h"

namespace {

constexpr ui::UINT kPollTimer = 1125, kPollNow = 1126;
constexpr ui::UINT_PTR kTimerId = 1;

using SetupFn = int32_t (*)(uint32_t);
using PollFn = int32_t (*)(uint16_t);
using CleanupFn = void (*)();

PollFn g_poll = nullptr;

// Private to the user, as every file of the root.
void Log(const std::string& line) {
  const int fd = ::open((win::RuntimeRoot() / "porthost.log").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + '\n';
  if (::write(fd, text.data(), text.size()) < 0) {
    // A log line that cannot be written is only lost.
  }
  ::close(fd);
}

ui::LRESULT HostProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (msg) {
    case kPollTimer:
      Log("1125 " + std::to_string(wparam) + " " + std::to_string(lparam));
      if (wparam == 17)
        ui::KillTimer(hwnd, kTimerId);
      else if (wparam == 18 || wparam == 19)
        ui::SetTimer(hwnd, kTimerId, static_cast<ui::UINT>(lparam), nullptr);
      return 0;
    case kPollNow:
      Log("1126");
      g_poll(0);
      return 0;
    case ui::WM_TIMER:
      g_poll(0);
      return 0;
    case ui::WM_CLOSE:
      Log("WM_CLOSE");
      ui::DestroyWindow(hwnd);
      ui::PostQuitMessage(0);
      return 0;
    default:
      return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("The port owner of the MLC link: started by CHANLINK, ended by its WM_CLOSE.", "porthost");
  bool by_chanlink = false;
  app.add_flag("--chanlink", by_chanlink,
               "the start by CHANLINK; without it PORTHOST refuses to run (exit 2), since no one\n"
               "would ever end it");
  app.footer("Exit codes: 0 when its WM_CLOSE ended it, 1 when CHANLINK refused it (another port owner holds\n"
             "the ports), 2 when it was not started by CHANLINK, CHANLINK cannot be used or the command line is\n"
             "not understood.");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  if (!by_chanlink) {
    std::cerr << "porthost: is started by CHANLINK (with --chanlink) when a port of the MLC link opens, not by "
                 "hand: nothing would end it\n";
    return 2;
  }
  win::Module* chanlink = nullptr;
  if (win::Module::Load(u"CHANLINK.DLL", &chanlink) != win::Status::Ok) {
    std::cerr << "porthost: cannot load CHANLINK.DLL from the printer-driver directory\n";
    return 2;
  }
  const auto setup = reinterpret_cast<SetupFn>(chanlink->Symbol("MLCSetup"));
  const auto cleanup = reinterpret_cast<CleanupFn>(chanlink->Symbol("MLCCleanup"));
  g_poll = reinterpret_cast<PollFn>(chanlink->Symbol("MLCPollChannels"));
  if (!setup || !cleanup || !g_poll) {
    std::cerr << "porthost: CHANLINK.DLL lacks MLCSetup, MLCCleanup or MLCPollChannels\n";
    return 2;
  }
  ui::WNDCLASSW wc;
  wc.lpfnWndProc = &HostProc;
  wc.lpszClassName = u"PortHostWindow";
  ui::RegisterClassW(&wc);
  const ui::HWND hwnd =
      ui::CreateWindowExW(0, u"PortHostWindow", u"PORTHOST", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) {
    std::cerr << "porthost: cannot make its window\n";
    return 2;
  }
  if (!setup(ui::HwndToValue(hwnd))) {
    std::cerr << "porthost: CHANLINK refused it (MLCSetup): another port owner holds the ports\n";
    Log("MLCSetup 0");
    return 1;
  }
  Log("MLCSetup 1");
  ui::MSG m;
  while (ui::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ui::TranslateMessage(&m);
    ui::DispatchMessageW(&m);
  }
  cleanup();
  Log("ended");
  return 0;
}
