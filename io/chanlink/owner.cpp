// The port-owner program's side of the library: its window and poll timer,
// the window classes this library registers, and the process detach.
#include "io/chanlink/owner.h"

#include <filesystem>
#include <memory>

#include "io/chanlink/channels.h"
#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"
#include "io/chanlink/transfer.h"
#include "io/ioheap/ioheap_exports.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/detached_start.h"
#include "platform/win/process.h"

namespace chanlink {

namespace {

constexpr uint32_t kSetupWaitMs = 10000;

// Drops what a port holds in this process's view; the port's own records
// stay for the caller to clear.
void FreePortBlocks(int port) {
  PerPortInfo& i = Ppi(port);
  if (i.hChanPtrArray) {
    for (int slot = 0; slot < i.bChannelsAllocated && slot < kMaxSlots; ++slot) {
      if (!SlotBlock(port, slot)) continue;
      UnlockChannelBlocks(port, slot);
      CloseChannel(ChannelHandle(port, slot), false, false, true);
    }
  }
  DropPortUse(port);
  FreeMLCCheck(port, i.hDeviceIdBlock);
  i.hDeviceIdBlock = 0;
  UnlockAllMLCCheck(port, i.hSocketInfoArray);
  FreeMLCCheck(port, i.hSocketInfoArray);
  i.hSocketInfoArray = 0;
  FreeMLCCheck(port, i.hChanPtrArray);
  i.hChanPtrArray = 0;
  FreeSlotOwners(port);
}

}  // namespace

void PostPollTimer(MlcGlobalData* mgd, uint16_t command) {
  const Tuning& t = State().tuning;
  const uint32_t interval = command == kPollMin ? t.min_poll : command == kPollMax ? t.max_poll : 0;
  if (PostTo(mgd->hHiddenWnd, kMsgPollTimer, command, interval)) mgd->wPollTimerState = command;
}

int LaunchHiddenExe() {
  auto setup_done = [] {
    GlobalLock g;
    return g.mgd() && g.mgd()->bMLCSetupDone;
  };
  if (setup_done()) return 1;
  // The port owner comes from the printer-driver directory only, started
  // with an argument vector.
  const std::filesystem::path program = win::FindProgram(u"PORTHOST.EXE");
  // It outlives the job that starts it: it holds none of its standard streams.
  pid_t pid = 0;
  if (program.empty() || win::StartDetached(program, {"PORTHOST.EXE", "--chanlink"}, -1, &pid) != win::Status::Ok)
    return -19;
  // A program that goes idle without calling MLCSetup is given 10 s in all.
  const win::Deadline bound(kSetupWaitMs);
  while (!setup_done()) {
    if (bound.Passed() || !ui::WaitForInputIdle(static_cast<uint32_t>(pid), kSetupWaitMs)) return -19;
    if (!setup_done()) win::Sleep(5);
  }
  return 1;
}

int KillHiddenExe() {
  GlobalLock g;
  if (MlcGlobalData* mgd = g.mgd()) {
    PostTo(mgd->hHiddenWnd, ui::WM_CLOSE, 0, 0);
    mgd->wPollTimerState = 0;
  }
  return 1;
}

int Setup(uint32_t window) {
  if (!Attached()) return 0;
  GlobalLock g;
  MlcGlobalData* mgd = g.mgd();
  if (!mgd || mgd->bMLCSetupDone) return 0;
  mgd->hHiddenWnd = window;
  if (!RegisterTransferClass()) return 0;
  for (int port = 0; port < kPorts; ++port) {
    if (PortHandle(port)) continue;
    if (const uint32_t h = VCOMM_OpenCommA(PortName(port), 1)) AddPortUse(port, h);
  }
  mgd->bMLCSetupDone = 1;
  return 1;
}

void Cleanup() {
  if (!State().attached) return;
  GlobalLock g;
  for (int port = 0; port < kPorts; ++port) DropPortUse(port);
  MlcGlobalData* mgd = g.mgd();
  if (mgd && mgd->bMLCSetupDone) UnregisterClasses();
  if (mgd) {
    mgd->hHiddenWnd = 0;
    mgd->bMLCSetupDone = 0;
  }
}

void Detach() {
  ProcessState& s = State();
  if (!s.attached) return;
  for (int port = 0; port < kPorts; ++port) DropPortUse(port);
  bool last = false;
  {
    GlobalLock g;
    if (g.mgd() && g.mgd()->dwMlcAttachCount > 0) --g.mgd()->dwMlcAttachCount;
    last = !g.mgd() || g.mgd()->dwMlcAttachCount == 0;
  }
  uint32_t mapped[kPorts];
  {
    std::lock_guard<std::mutex> l(s.local);
    std::copy(std::begin(s.port_area), std::end(s.port_area), mapped);
  }
  for (int port = 0; port < kPorts; ++port) {
    if (!mapped[port]) continue;
    // FreeAllPorts: the channels end without exchange or notice, and every
    // block goes with the area, which no other process holds.
    if (last) continue;
    // FreeUnusedUnmappedPorts: a port in use keeps every block.
    PortLock lock(port, s.tuning.ppi_mutex_timeout);
    if (!lock || lock.ppi()->bChannelsUsed) continue;
    FreePortBlocks(port);
    PerPortInfo& i = *lock.ppi();
    i.bSocketInfoCount = 0;
    i.iRedirectCount = 0;
    i.bChannelsAllocated = 0;
    i.bChannelsUsed = 0;
    i.bLastMlcCommand = kNoCommand;
  }
  if (last) Cleanup();
  s.attached = false;
  ReleaseGlobal(s);
}

}  // namespace chanlink
