#include "watcher/lib/port_at_context.h"

#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/types.h"
#include "platform/ui/window.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/retry_timer.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/status_poll.h"
#include "watcher/lib/vp_link.h"

namespace {
constexpr uint32_t kQueryFresh = 2;
constexpr uint16_t kTakenLine = 2147;
constexpr int kJobLineItem = 944, kProgramIconItem = 958;

// Where the job line and the program icon lie in the status dialog, as the
// first dialog laid out has them.
struct JobLineGeometry {
  bool measured = false;
  ui::RECT icon{}, line{};
};

ui::RECT ItemRect(ui::HWND dialog, ui::HWND item) {
  ui::RECT r{};
  ui::GetWindowRect(item, &r);
  ui::POINT a{r.left, r.top}, b{r.right, r.bottom};
  ui::ScreenToClient(dialog, &a);
  ui::ScreenToClient(dialog, &b);
  return {a.x, a.y, b.x, b.y};
}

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
    StartRetryTimer(context);
    if (!forced) {
      Monitor::MonDoError(context.errorClient, kStatusUnavailable, 2095, -1, context.statusDialog,
                          u"../stsdproc.cpp", 0);
      StopRetryTimer(context);
      StartRetryTimer(context);
    }
    LayOutJobLine(context);
    return;
  }
  ClearProgressFields(context.devState);
  if (forced && link && link->Valid()) {
    link->ClearEventList();
    context.devState.eventError = 0;
    context.devState.eventType = 0;
  }
  const bool read = link && link->FindState(&context.devState, window, kQueryFresh) == 0;
  if (!read) StartRetryTimer(context);
  // A fault the printer met before the port was taken sends no trap: it is
  // shown now, not left for the next poll.
  ShowStatusCode(context, context.devState.eventError, kTakenLine, context.devState.jobOpen ? 1 : 0);
  if (!read) {
    LayOutJobLine(context);
    return;
  }
  context.statusReading = 1;
  context.lockObtained = 1;
  StopRetryTimer(context);
  context.lockHeld = 1;
  if (context.devState.jobOpen) context.cancelRequested = 1;
  // The job display starts afresh, but the status just read and shown stays:
  // a fault that was pending before the port was taken raises no trap
  // again, and the polls that follow would otherwise report it gone.
  const uint32_t code = context.devState.eventError, type = context.devState.eventType;
  ResetJobDisplay(context);
  context.devState.eventError = code;
  context.devState.eventType = type;
  LayOutJobLine(context);
}

void ReleasePortAt(PrinterContext& context, bool forced) {
  if (!context.lockHeld || (context.devState.jobOpen && !forced)) return;
  context.statusReading = 0;
  context.lockObtained = 0;
  if (context.link) context.link->DisableTraps(ui::HwndToValue(context.statusDialog));
  context.lockHeld = 0;
  LayOutJobLine(context);
}

void LayOutJobLine(PrinterContext& context) {
  ui::HWND dialog = context.statusDialog;
  ui::HWND line = dialog ? ui::GetDlgItem(dialog, kJobLineItem) : nullptr;
  ui::HWND icon = dialog ? ui::GetDlgItem(dialog, kProgramIconItem) : nullptr;
  if (!line || !icon) return;
  static JobLineGeometry geometry;
  if (!geometry.measured) {
    geometry.icon = ItemRect(dialog, icon);
    geometry.line = ItemRect(dialog, line);
    geometry.measured = true;
  }
  const ui::RECT& i = geometry.icon;
  const ui::RECT& l = geometry.line;
  const bool bidi = (context.portType == kPortParallel && context.bidiEnabled) ||
                    (context.portType == kPortNetwork && context.netBidiEnabled);
  if (bidi && context.lockHeld) {
    const int left = l.left > i.right ? l.left : i.right + 2;
    ui::MoveWindow(line, left, l.top, l.right - left, l.bottom - l.top, 1);
    ui::ShowWindow(icon, ui::SW_SHOW);
  } else {
    ui::MoveWindow(line, i.left, l.top, l.right - i.left, l.bottom - l.top, 1);
    ui::ShowWindow(icon, ui::SW_HIDE);
  }
}

bool IdleReleasingPort(PrinterContext& context, PortLockTable& table) {
  if (!context.Idle()) return false;
  // A network printer's context keeps its port between jobs: idle counts
  // for it only when the program may end, which releases every port.
  const bool keeps = context.portType == kPortNetwork && !context.usbPort;
  if (context.lockHeld && !keeps) table.Release(context, false);
  return true;
}
