#include "engine/cancel_state.h"

#include <new>

#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"
#include "engine/vp_registry.h"

namespace {

// Runs f on the shared state of name and port under the registry's mutex:
// 0, -4 when no process of the root has such a printer, -5 when the
// registry cannot be had.
template <class F>
int32_t OnSlot(const char16_t* name, const char16_t* port, F f) {
  try {
    VPRegistry* r = VPRegistry::Get();
    if (!r || !r->Shared()) return kEngRefused;
    return r->Locked([&]() -> int32_t {
      SharedPrinterSlot* s = r->Shared()->Find(VPRegistry::Key(name, port));
      if (!s) return kEngBadArg;
      f(*r->Shared(), s);
      return kEngOk;
    });
  } catch (const std::exception&) {
    return kEngRefused;
  }
}

}  // namespace

int32_t TlxSetCancelState(const char16_t* name, const char16_t* port, int32_t mode, int32_t state) {
  return OnSlot(name, port, [&](SharedPrinterTable& t, SharedPrinterSlot* s) { t.SetCancel(s, mode, state); });
}

int32_t TlxGetCancelState(const char16_t* name, const char16_t* port, int32_t mode, int32_t* state) {
  if (state) *state = kRunning;
  int32_t found = kRunning;
  const int32_t status =
      OnSlot(name, port, [&](SharedPrinterTable& t, SharedPrinterSlot* s) { found = t.Cancel(s, mode); });
  if (state) *state = found;
  return status;
}

int32_t TlxYield(DeviceContext* context, int32_t, int32_t) {
  if (!context) return kEngOk;
  if (context->sizeMark != kDCStoredSize) return kEngBadArg;
  // The job's process takes the requests of a status monitor elsewhere at
  // every band and every step of a wait.
  if (context->printer) context->printer->SyncShared();
  // While no cancel state of the root is set, the check of every band and
  // row costs an atomic read instead of the registry's mutex.
  VPRegistry* r = VPRegistry::Get();
  if (r && r->Shared() && r->Shared()->NoneCancelled()) return kEngOk;
  int32_t state = kRunning;
  switch (context->driverMode) {
    case kFrontEnd: TlxGetCancelState(context->printerName, context->portName, 0, &state); break;
    case kBackEnd: TlxGetCancelState(context->modelName, context->portName, 1, &state); break;
    default: break;
  }
  return state == kCancelled ? kEngCancelled : kEngOk;
}
