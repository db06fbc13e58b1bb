#include "watcher/lib/port_at_context.h"

#include "platform/ui/types.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/vp_link.h"

namespace {
constexpr uint32_t kQueryFresh = 2;

void ClearProgressFields(_devstate& s) {
  s.query3 = 0;
  s.text[0] = 0;
  s.query5 = 0;
  s.query6 = 0;
}
}  // namespace

void TakePortAt(PrinterContext& context, bool forced) {
  if (context.portType != kPortParallel && context.portType != kPortNetwork) {
    context.activity = 10;
    context.lockHeld = 0;
    context.lockObtained = 0;
    context.statusReading = 0;
    return;
  }
  VirtualPrinterLink* link = context.link.get();
  const uint32_t window = ui::HwndToValue(context.statusDialog);
  if (!context.lockHeld && (!link || !link->Valid() || link->EnableTraps(window, kTrapMessage) != 0)) {
    context.devState.eventError = kStatusUnavailable;
    return;
  }
  ClearProgressFields(context.devState);
  if (forced && link && link->Valid()) {
    link->ClearEventList();
    context.devState.eventError = 0;
    context.devState.eventType = 0;
  }
  if (!link || link->FindState(&context.devState, window, kQueryFresh) != 0) return;
  context.statusReading = 1;
  context.lockObtained = 1;
  context.retryTimer = 0;
  context.lockHeld = 1;
  if (context.devState.jobOpen) context.cancelRequested = 1;
  ResetJobDisplay(context);
}

void ReleasePortAt(PrinterContext& context, bool forced) {
  if (!context.lockHeld || (context.devState.jobOpen && !forced)) return;
  context.statusReading = 0;
  context.lockObtained = 0;
  if (context.link) context.link->DisableTraps(ui::HwndToValue(context.statusDialog));
  context.lockHeld = 0;
}

bool IdleReleasingPort(PrinterContext& context, PortLockTable& table) {
  if (!context.Idle()) return false;
  if (context.lockHeld) table.Release(context, false);
  return true;
}
