// Pen alignment: the printer prints alignment pages, the user picks the
// best-aligned pattern of each group, the printer takes the offsets.
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/spooler_watch.h"
#include "watcher/lib/vp_link.h"

namespace {

constexpr uint16_t kAlignActivity = 11;
constexpr uint16_t kLineA = 646, kLineB = 859;
constexpr uint32_t kChoiceOk = 955;

// Y in the high half, X in the low: X is cut to 16 bits so that a negative
// X cannot spill over Y.
uint32_t PackOffsets(int32_t y, int32_t x) {
  return static_cast<uint32_t>(y) << 16 | (static_cast<uint32_t>(x) & 0xFFFF);
}

}  // namespace

void MaintenanceSequences::AlignmentA(uint16_t first_code, uint16_t second_code, SequenceKind choice) {
  if (Dialog(SequenceKind::AlignStart) != 1409) return;
  context_.devState.jobOpen = 1;
  SequenceStart(kAlignActivity);
  TakeLock();
  hooks_.wait(1000);
  bool began = false, ended = false;
  if (context_.lockObtained && !Failed(Step('}'))) {
    began = true;
    // Each stage stops the sequence at its first failure, cancel or choice
    // other than OK.
    const auto aligned = [&] {
      if (Failed(Step('m'))) return;
      SequenceStart(kAlignActivity);
      if (!RunTask(first_code)) return;
      if (context_.taskCancelled || Failed(Step('o')) || Dialog(choice) != kChoiceOk) return;
      SequenceStart(kAlignActivity);
      if (context_.taskCancelled || Failed(Step('g', static_cast<uint32_t>(context_.alignY))) ||
          Failed(Step('h', static_cast<uint32_t>(context_.alignX))))
        return;
      if (choice == SequenceKind::AlignChoiceZ && Failed(Step('i', static_cast<uint32_t>(context_.alignZ)))) return;
      if (Failed(Step('m'))) return;
      SequenceStart(kAlignActivity);
      if (!RunTask(second_code)) return;
      if (context_.taskCancelled || Failed(Step('o'))) return;
      Dialog(SequenceKind::AlignDone);
      SequenceStart(kAlignActivity);
      if (context_.link && context_.link->Valid()) context_.link->UpdateAlignPens(1);
      NotifyAssistant();
    };
    aligned();
    ended = !Failed(Step('~'));
  }
  if (!began || !ended) Fail(kLineA);
  ResetJobDisplay(context_);
}

void MaintenanceSequences::AlignmentB() {
  if (Dialog(SequenceKind::AlignStart) != 1409) return;
  context_.devState.jobOpen = 1;
  SequenceStart(kAlignActivity);
  TakeLock();
  bool ok = context_.lockObtained && !Failed(Step('}'));
  if (ok) ok = !Failed(Step('m')) && !Failed(Step('v', 125)) && !Failed(Step('o'));
  // Any choice but OK ends the sequence well, without the second page.
  if (ok && Dialog(SequenceKind::AlignChoice) == kChoiceOk) {
    ok = !Failed(Step('s', PackOffsets(context_.alignY, context_.alignX))) && !Failed(Step('m'));
    if (ok) {
      SequenceStart(kAlignActivity);
      ok = !Failed(Step('v', 126)) && !Failed(Step('o'));
    }
    if (ok) {
      Dialog(SequenceKind::AlignDone);
      if (context_.link && context_.link->Valid()) context_.link->UpdateAlignPens(1);
    }
  }
  if (!ok) {
    Step('o');
    Fail(kLineB);
  }
  Step('~');
  ResetJobDisplay(context_);
}
