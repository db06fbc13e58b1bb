#include "engine/cancel_state.h"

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

}  // namespace

int32_t TlxSetCancelState(const char16_t* name, const char16_t* port, int32_t mode, int32_t state) {
  return OnEntry(name, port, [&](VPREGENTRY& e) { (mode ? e.backEndCancel : e.frontEndCancel) = state; });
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
  int32_t state = kRunning;
  switch (context->driverMode) {
    case kFrontEnd: TlxGetCancelState(context->printerName, context->portName, 0, &state); break;
    case kBackEnd: TlxGetCancelState(context->modelName, context->portName, 1, &state); break;
    default: break;
  }
  return state == kCancelled ? kEngCancelled : kEngOk;
}
