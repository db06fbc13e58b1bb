// Print-head cleaning: three steps, each confirmed by the user.
#include <span>

#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/spooler_watch.h"

namespace {

constexpr uint16_t kCleaningActivity = 2;
constexpr uint16_t kLineA = 338, kLineB = 454;

// One action of a cleaning: a control step, a sequence start, or a dialog
// that must end with `expect` (0: any ending will do).
struct Action {
  enum Kind : uint8_t { kStep, kStart, kDialog } kind;
  uint32_t code = 0;  // the letter, or the dialog's SequenceKind
  uint32_t value = 0;  // the step's value, or the dialog's expected ending
};
constexpr Action S(char letter, uint32_t value = 0) { return {Action::kStep, static_cast<uint32_t>(letter), value}; }
constexpr Action D(SequenceKind kind, uint32_t expect) { return {Action::kDialog, static_cast<uint32_t>(kind), expect}; }
constexpr Action kStart{Action::kStart};

// Variant A names each step's printer job by the first of the pair of
// streams the printer-resource module keeps for it; variant B passes 127
// and waits for the printer after each step.
constexpr Action kVariantA[] = {S('n', 120), S('m'), D(SequenceKind::CleanStep2, 1401), S('e', 122), S('m'), kStart,
                                D(SequenceKind::CleanStep3, 1402), S('f', 124), S('m'), kStart,
                                D(SequenceKind::CleanEnd, 0)};
constexpr Action kVariantB[] = {S('m'), S('n', 127), S('o'), D(SequenceKind::CleanStep2, 1401), S('m'), kStart,
                                S('e', 127), S('o'), D(SequenceKind::CleanStep3, 1402), S('m'), kStart,
                                S('f', 127), S('o'), D(SequenceKind::CleanEnd, 0)};

}  // namespace

void MaintenanceSequences::Cleaning(bool variant_b) {
  if (Dialog(SequenceKind::CleanStart) != 1400) return;
  SequenceStart(kCleaningActivity);
  TakeLock();
  bool began = false, ended = false;
  if (context_.lockObtained && !Failed(Step('}'))) {
    began = true;
    for (const Action& a : variant_b ? std::span<const Action>(kVariantB) : std::span<const Action>(kVariantA)) {
      if (a.kind == Action::kStart) {
        SequenceStart(kCleaningActivity);
      } else if (a.kind == Action::kStep) {
        if (Failed(Step(a.code, a.value))) break;
      } else {
        const uint32_t answer = Dialog(static_cast<SequenceKind>(a.code));
        if (a.value && answer != a.value) break;
      }
    }
    ended = !Failed(Step('~'));
  }
  if (!began || !ended) Fail(variant_b ? kLineB : kLineA);
  ResetJobDisplay(context_);
}
