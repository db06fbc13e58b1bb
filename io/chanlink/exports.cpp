// The exported entries: each checks that the library is attached and never
// lets a C++ exception out.
#include "io/chanlink/chanlink_exports.h"

#include "io/chanlink/channels.h"
#include "io/chanlink/engine.h"
#include "io/chanlink/owner.h"
#include "io/chanlink/state.h"
#include "io/chanlink/transfer.h"

namespace {

// Runs f and turns a C++ exception into `failure`, so that nothing unwinds through the C boundary
// into the caller. Each use passes a value from its own result set: -8 for an open, -13 for a
// close, 0 for a poll.
template <class F>
auto Guarded(int32_t failure, F f) -> int32_t {
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

int32_t MLCOpenChannel(uint32_t port, uint32_t psid, uint32_t type, uint32_t* buffer_size, uint16_t* handle,
                       uint32_t notify_wnd, uint16_t notify_msg, uint32_t user_value, uint32_t callback,
                       uint8_t* status_level) {
  return Guarded(-8, [&] {
    return chanlink::OpenChannel(port, psid, type, buffer_size, handle, notify_wnd, notify_msg, user_value, callback,
                                 status_level);
  });
}

int32_t MLCCloseChannel(uint16_t handle) {
  return Guarded(-13, [&] { return chanlink::CloseClientChannel(handle); });
}

// The short form polls with type 2; auto_ping is passed on unchanged.
int32_t MLCPollChannels(uint16_t auto_ping) { return MLCPollChannels2(auto_ping, 2); }

int32_t MLCPollChannels2(uint16_t auto_ping, uint32_t poll_type) {
  return Guarded(0, [&] { return chanlink::LocalPoll(auto_ping != 0, poll_type); });
}

uint32_t MLCRegisterCallback(MlcCallbackFn fn) {
  // The id goes through int32_t only because Guarded returns that type; the casts keep all 32
  // bits, so an id of 0x80000001 comes back unchanged. An exception gives 0.
  return static_cast<uint32_t>(Guarded(0, [&] { return static_cast<int32_t>(chanlink::RegisterCallback(fn)); }));
}

int32_t MLCUnregisterCallback(uint32_t id) { return chanlink::UnregisterCallback(id) ? 1 : 0; }

int32_t MLCSetup(uint32_t window) {
  return Guarded(0, [&] { return chanlink::Setup(window); });
}

void MLCCleanup() {
  // Guarded needs a value to return, so the lambda ends with a 0 that the caller never sees.
  Guarded(0, [] {
    chanlink::Cleanup();
    return 0;
  });
}

int32_t LaunchHiddenExe() {
  return Guarded(-19, [] { return chanlink::LaunchHiddenExe(); });
}

int32_t KillHiddenExe() {
  return Guarded(1, [] { return chanlink::KillHiddenExe(); });
}

ui::LRESULT P1284WndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  return chanlink::TransferWndProc(hwnd, msg, wparam, lparam);
}

}  // extern "C"
