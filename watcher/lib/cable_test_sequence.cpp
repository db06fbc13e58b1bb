// The cable test through the outside library CABLECHK.
#include "engine/common/settings_store.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/respack_text.h"
#include "watcher/lib/spooler_watch.h"

namespace {

constexpr uint16_t kCableActivity = 9;
constexpr uint32_t kPortText = 3411, kCableText = 3412, kModeText = 3413, kEcp = 3414, kStandard = 3415,
                   kPassed = 3416, kPassedOneWay = 3417, kFailed = 3418, kCaption = 3410, kNotAvailable = 3419;

uint16_t WatcherWord(const PrinterContext& c, const char16_t* key) {
  // Stays 0 if the read stores nothing, which selects the kPassed and kStandard texts below.
  uint16_t value = 0;
  ReadWatcherIniWord(c.portName, c.printerName, key, &value);
  return value;
}

}  // namespace

void MaintenanceSequences::CableTest() {
  // Leaving here keeps the lock and the activity as they were; past this point every outcome ends
  // in ResetJobDisplay.
  if (Dialog(SequenceKind::CableTest) != 1) return;
  ReleaseLock();
  context_.activity = kCableActivity;
  const int32_t result = hooks_.cableTest(context_.portName, context_.printerName);
  SequenceRun run;
  // The run holds pointers to the context and the model's name, so both must stay in place while a
  // dialog uses it.
  run.context = &context_;
  run.model = model_.modelName.c_str();
  run.lines.push_back(RespackText(kPortText) + context_.portName);
  if (result == kCableTestMissing) {
    // Without the tester nothing was tested: the user is told so, and the
    // print assistant hears of no passed test.
    const std::u16string caption = RespackText(kCaption), text = RespackText(kNotAvailable);
    // Points into the two local strings, which live until the dialog has returned.
    run.caption = caption.c_str();
    run.text = text.c_str();
    hooks_.dialog(SequenceKind::Message, run);
  } else if (result == 0) {
    // A result of 0 says only that the test passed; the kind is read from the settings afterwards.
    // CableTest 2 gives the one-way text and ECPPort 1 the ECP text.
    run.lines.push_back(RespackText(kCableText) +
                        RespackText(WatcherWord(context_, u"CableTest") == 2 ? kPassedOneWay : kPassed));
    run.lines.push_back(RespackText(kModeText) + RespackText(WatcherWord(context_, u"ECPPort") == 1 ? kEcp : kStandard));
    hooks_.dialog(SequenceKind::CablePassed, run);
    NotifyAssistant();
  } else {
    // Reached by any result other than 0 and kCableTestMissing; the assistant is not notified.
    run.lines.push_back(RespackText(kFailed));
    hooks_.dialog(SequenceKind::CableFailed, run);
  }
  ResetJobDisplay(context_);
}
