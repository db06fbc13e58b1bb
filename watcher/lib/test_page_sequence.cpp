// The test page, and switching two-way communication on and off: each asks
// first, then the printer job runs in WATCHTSK.
#include "comsvc/cs_system.h"
#include "engine/common/settings_store.h"
#include "watcher/lib/maintenance.h"
#include "platform/ui/window.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/status_dialog.h"

namespace {

constexpr uint16_t kTestPageActivity = 3, kBidiActivity = 0;
constexpr uint16_t kStatusReportingOn = 2112;
constexpr int32_t kLetter = 1;  // the default paper size that the base serves

void StoreBidi(uint16_t value) {
  int32_t status = 0;
  DriverSettings common(&status, u"Common");
  if (status == 0) common.StoreWord(u"Bidi", value);
}

}  // namespace

void MaintenanceSequences::TestPage() {
  if (Dialog(SequenceKind::TestPage) != 1) return;
  SequenceStart(kTestPageActivity);
  TakeLock();
  hooks_.wait(1000);
  // The model's test pages: the base for Letter, the next for the other sizes.
  const uint16_t code = static_cast<uint16_t>(model_.testPageBase + (CSGetDefaultPaperSize() != kLetter ? 1 : 0));
  if (RunTask(code)) TaskDone();
}

void MaintenanceSequences::BidiOn() {
  if (Dialog(SequenceKind::BidiOn) != 1) return;
  StoreBidi(1);
  TakeLock();
  SequenceStart(kBidiActivity);
  if (RunTask(kStatusReportingOn)) TaskDone();
}

void MaintenanceSequences::TaskDone() {
  // The status dialog's own reset also tells a network partner that the
  // printer is free again.
  if (dialog_ && ui::IsWindow(dialog_))
    ui::SendMessageW(dialog_, kWmEngineGone, 0, 0);
  else
    ResetJobDisplay(context_);
}

void MaintenanceSequences::BidiOff() {
  if (Dialog(SequenceKind::BidiOff) == 1) StoreBidi(0);
}
