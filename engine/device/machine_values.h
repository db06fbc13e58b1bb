#pragma once
#include <array>
#include <cstdint>

#include "engine/device/machine_node.h"
#include "engine/prncore_api.h"

class PenLayout;

// Grid-row values of the sweep state machines: head positions and the
// sweep mark they start from.

// mark + k.
class PRNCORE_API MarkPlus : public MachineValue {
 public:
  MarkPlus(int32_t k, const int32_t* mark) : k_(k), mark_(mark) {}
  int32_t Evaluate() const override { return *mark_ + k_; }

 private:
  int32_t k_;
  const int32_t* mark_;
};

enum : int32_t { kRangeFirstRow = 0, kRangeLastRow = 1 };

// The paper position at which a nozzle is over the first or last row of a
// range, never behind the sweep mark: the paper only moves forward.
class PRNCORE_API HeadPositionValue : public MachineValue {
 public:
  HeadPositionValue(int32_t pen, uint16_t nozzle, const RowRangeSource* range, int32_t end, const PenLayout* layout,
                    const int32_t* mark)
      : pen_(pen), nozzle_(nozzle), range_(range), end_(end), layout_(layout), mark_(mark) {}
  int32_t Evaluate() const override;

 private:
  int32_t pen_;
  uint16_t nozzle_;
  const RowRangeSource* range_;
  int32_t end_;
  const PenLayout* layout_;
  const int32_t* mark_;
};

// offset + (mask & (v + add)): with mask -4, add 0 rounds down and add 3
// rounds up to a multiple of 4 grid rows.
class PRNCORE_API AlignedValue : public MachineValue {
 public:
  AlignedValue(const MachineValue* v, int32_t add, int32_t mask, int32_t offset)
      : v_(v), add_(add), mask_(mask), offset_(offset) {}
  int32_t Evaluate() const override;

 private:
  const MachineValue* v_;
  int32_t add_;
  int32_t mask_;
  int32_t offset_;
};

enum : int32_t { kExtremeRaise = 0, kExtremeLower = 1 };

// The largest (kind 0) or smallest (kind 1) of the enabled entries; -30000
// when none is enabled.
class PRNCORE_API ExtremeValue : public MachineValue {
 public:
  static constexpr int32_t kNone = -30000;
  static constexpr uint8_t kMaxEntries = 4;
  // False when four entries are held already.
  bool Add(const MachineValue* value, const MachineCondition* condition, int32_t kind);
  int32_t Evaluate() const override;

 private:
  struct Entry {
    const MachineValue* value;
    const MachineCondition* condition;
    int32_t kind;
  };
  std::array<Entry, kMaxEntries> entries_{};
  uint8_t count_ = 0;
};
