/*
 * Keeps a status dialog's retry timer and its tick count in the printer context. StartRetryTimer
 * arms it, RetryTick counts and may re-take the port through the lock table, and StopRetryTimer
 * clears both fields.
 */
#include "watcher/lib/retry_timer.h"

#include "comsvc/cis_store.h"
#include "comsvc/cs_system.h"
#include "platform/ui/window.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/pump_wait.h"

namespace {

bool RetryingOn() {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", 0);
  // A store that cannot be opened, like a value that cannot be read, leaves retrying on; a value
  // that is read must be exactly 1.
  if (err != 0) return true;
  CISErr read = 0;
  const uint32_t value = store.RetrieveDWord(u"bidiretry", &read);
  return read != 0 || value == 1;
}

}  // namespace

void StartRetryTimer(PrinterContext& context) {
  if (!RetryingOn()) return;
  context.devState.eventError = kStatusUnavailable;
  context.statusReading = 0;
  // A start while it runs (a re-take that failed again) keeps the count,
  // so the retries still end at the sixth tick.
  if (ui::SetTimer(context.statusDialog, kRetryTimerId, kRetryIntervalMs, nullptr)) {
    if (!context.retryTimer) context.retryTicks = 0;
    context.retryTimer = kRetryTimerId;
  }
}

void StopRetryTimer(PrinterContext& context) {
  if (context.retryTimer) ui::KillTimer(context.statusDialog, context.retryTimer);
  context.retryTimer = 0;
  context.retryTicks = 0;
}

void RetryTick(PrinterContext& context, PortLockTable& table) {
  // The sixth tick stops the timer but still goes on to its own re-take below.
  if (++context.retryTicks >= kRetryTicks) StopRetryTimer(context);
  if (context.portType != kPortNetwork && CSGetOSVersion() == 3) return;
  context.relock = 1;
  table.Release(context, true);
  WaitPumping(1000);
  table.Take(context, true);
  context.relock = 0;
}
