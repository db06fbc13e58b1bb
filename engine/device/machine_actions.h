#pragma once
#include <array>
#include <cstdint>

#include "engine/device/machine_node.h"
#include "engine/prncore_api.h"

class PlaneSourceSet;
struct PassTableRecord;

// One ink of a planned sweep.
struct SweepInk {
  int32_t plane = 0;
  uint16_t x_resolution = 600;
  uint16_t first_nozzle = 0;
  uint16_t nozzle_count = 0;
  uint16_t highest_nozzle = 0;  // the entry may extend up to here
  RowRangeSource* range = nullptr;
  PlaneSourceSet* sources = nullptr;
  PassTableRecord* cycle_a = nullptr;  // offsets of the left edge
  PassTableRecord* cycle_b = nullptr;  // offsets of the right edge
  uint16_t mask_resolution = 600;
  uint16_t resolution = 600;
};

// Plans one print-head sweep: moves the sweep mark to the head position,
// counts the passes each printed row has received and hands over the rows
// now finished with the inks' rows and common ink edges.
class PRNCORE_API SweepAction : public MachineNode {
 public:
  static constexpr uint8_t kMaxInks = 4;

  SweepAction(const MachineValue* head, int32_t* mark, int32_t speed, int32_t direction_rule, uint8_t passes,
              const MachineCondition* extend, uint16_t x_resolution = 600, uint16_t y_resolution = 600)
      : head_(head), mark_(mark), speed_(speed), direction_rule_(direction_rule), passes_(passes), extend_(extend),
        x_resolution_(x_resolution), y_resolution_(y_resolution) {}
  // False when four inks are held already.
  bool AddInk(const SweepInk& ink);
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;

  uint8_t ink_count() const { return count_; }
  const SweepInk& ink(uint8_t i) const { return inks_[i]; }
  int32_t speed() const { return speed_; }
  int32_t direction_rule() const { return direction_rule_; }
  uint8_t passes() const { return passes_; }

 private:
  std::array<SweepInk, kMaxInks> inks_{};
  uint8_t count_ = 0;
  const MachineValue* head_;
  int32_t* mark_;
  int32_t speed_;
  int32_t direction_rule_;
  uint8_t passes_;
  const MachineCondition* extend_;
  // Kept with the action as its table gives them; a running machine reads
  // each ink's own resolution instead.
  [[maybe_unused]] uint16_t x_resolution_;
  [[maybe_unused]] uint16_t y_resolution_;
};

// Retires the blank rows at the top of the listed planes' pending rows with
// a record that carries no ink.
class PRNCORE_API GobbleAction : public MachineNode {
 public:
  static constexpr uint8_t kMaxPlanes = 7;
  bool AddPlane(uint8_t plane);
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;

 private:
  std::array<uint8_t, kMaxPlanes> planes_{};
  uint8_t count_ = 0;
};

enum : int32_t { kLimitAtFirstRow = 0, kLimitPastLastRow = 1 };

class PRNCORE_API SetRowLimitAction : public MachineNode {
 public:
  SetRowLimitAction(const RowRangeSource* range, int32_t which, int32_t offset, uint16_t value)
      : range_(range), which_(which), offset_(offset), value_(value) {}
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;

 private:
  const RowRangeSource* range_;
  int32_t which_;
  int32_t offset_;
  uint16_t value_;
};

class PRNCORE_API ClearRowLimitAction : public MachineNode {
 public:
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;
};

class PRNCORE_API NoAction : public MachineNode {
 public:
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;
};
