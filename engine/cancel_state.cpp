#include "engine/cancel_state.h"

#include <atomic>
#include <new>

#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/vp_registry.h"

namespace {

// Runs f on the entry of name and port under the registry's mutex: 0, -4
// without such an entry, -5 when the registry cannot be had.
template <class F>
int32_t OnEntry(const char16_t* name, const char16_t* port, F f) {
  try {
    VPRegistry* r = VPRegistry::Get();
    if (!r) return kEngRefused;
    return r->Locked([&]() -> int32_t {
      VPREGENTRY* e = r->FindByName(name, port);
      if (!e) return kEngBadArg;
      f(*e);
      return kEngOk;
    });
  } catch (const std::exception&) {
    return kEngRefused;
  }
}

// How many cancel states of the process's entries are not "running", as
// far as they were set here; an entry removed while cancelled leaves its
// count behind, which only sends the check below the slow way. While the
// count is 0 no job of the process is cancelled, and the check of every
// band and row costs an atomic read instead of the registry's mutex.
std::atomic<int32_t> g_cancelled{0};

}  // namespace

int32_t TlxSetCancelState(const char16_t* name, const char16_t* port, int32_t mode, int32_t state) {
  return OnEntry(name, port, [&](VPREGENTRY& e) {
    int32_t& slot = mode ? e.backEndCancel : e.frontEndCancel;
    if (slot == kRunning && state != kRunning) g_cancelled.fetch_add(1, std::memory_order_release);
    if (slot != kRunning && state == kRunning) g_cancelled.fetch_sub(1, std::memory_order_release);
    slot = state;
  });
}

int32_t TlxGetCancelState(const char16_t* name, const char16_t* port, int32_t mode, int32_t* state) {
  if (state) *state = kRunning;
  int32_t found = kRunning;
  const int32_t status = OnEntry(name, port, [&](VPREGENTRY& e) { found = mode ? e.backEndCancel : e.frontEndCancel; });
  if (state) *state = found;
  return status;
}

int32_t TlxYield(DeviceContext* context, int32_t, int32_t) {
  if (!context) return kEngOk;
  if (context->sizeMark != kDCStoredSize) return kEngBadArg;
  if (g_cancelled.load(std::memory_order_acquire) == 0) return kEngOk;
  int32_t state = kRunning;
  switch (context->driverMode) {
    case kFrontEnd: TlxGetCancelState(context->printerName, context->portName, 0, &state); break;
    case kBackEnd: TlxGetCancelState(context->modelName, context->portName, 1, &state); break;
    default: break;
  }
  return state == kCancelled ? kEngCancelled : kEngOk;
}
