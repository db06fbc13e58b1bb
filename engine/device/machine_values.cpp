/*
 * Evaluates head positions, alignments and extremes anew at each call, so a result follows the
 * mark and ranges it reads.
 */
#include "engine/device/machine_values.h"

#include <algorithm>

#include "engine/device/pen_layout.h"

int32_t HeadPositionValue::Evaluate() const {
  const RowWindow w = range_ != nullptr ? range_->GetWindow() : RowWindow{};
  const int32_t row = end_ == kRangeLastRow ? w.last : w.first;
  return std::max(*mark_, layout_->HeadPositionFor(row, pen_, nozzle_));
}

int32_t AlignedValue::Evaluate() const {
  const int32_t v = v_ != nullptr ? v_->Evaluate() : 0;
  return offset_ + (mask_ & (v + add_));
}

bool ExtremeValue::Add(const MachineValue* value, const MachineCondition* condition, int32_t kind) {
  if (count_ >= kMaxEntries) return false;
  entries_[count_++] = Entry{value, condition, kind};
  return true;
}

int32_t ExtremeValue::Evaluate() const {
  int32_t result = kNone;
  bool taken = false;
  // Entries fold in the order they were added: 10 raise, 7 lower, 9 raise gives 10, 7, then 9.
  for (uint8_t i = 0; i < count_; ++i) {
    const Entry& e = entries_[i];
    if (e.value == nullptr) continue;
    if (e.condition != nullptr && e.condition->Evaluate() == 0) continue;
    const int32_t v = e.value->Evaluate();
    // The first enabled entry seeds the result whatever its kind, so kNone never competes with a
    // real value.
    if (!taken) {
      result = v;
      taken = true;
    }
    if (e.kind == kExtremeRaise ? v >= result : v <= result) result = v;
  }
  return result;
}
