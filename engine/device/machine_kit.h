#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine/device/machine_fragments.h"
#include "engine/device/machine_parameters.h"

class MachineCondition;
class MachineState;
class MachineValue;
class RowRangeSource;

// The sweeps of the machine tables as data: a pen, its nozzles and where
// the head stands.
enum class StepPen : uint8_t {
  kBlack,          // pen record 1 (black-only sweeps)
  kBlackOfColour,  // pen record 2 (the black half of a combined sweep)
  kColour,         // pen record 3
};

enum class StepHead : uint8_t {
  kPos,             // pos+k
  kPosOrColourEnd,  // min(pos+k, ⌈At(1:H → last [PE])⌉)
  kColourEnd,       // ⌈At(1:H → last [PE])⌉
  kBlackEnd,        // ⌈At(0:last → last [PE])⌉
  kColourTop,       // ⌊At(1:first nozzle → first P(1, N_M))⌋
  kShingle,         // min(⌊At(1:H → last P(1, N_M))⌋, ⌊At(0:F → last P(0, N_C))⌋)
};

// Nozzle numbers that stand for the first and last black nozzle of the
// link (1..300, or 9..292 on a write-only link).
inline constexpr uint16_t kFirstNozzle = 0;
inline constexpr uint16_t kLastNozzle = 0xFFFF;

struct Step {
  StepPen pen;
  uint16_t first;
  uint16_t last;
  StepHead head;
  int32_t k;
};

// The words of the machine tables over one set of machine parameters;
// every object is made in the parameters' arena.
class MachineKit {
 public:
  explicit MachineKit(const MachineParameters& p);

  const MachineParameters& p() const { return p_; }
  MachineState* State(const char* name);

  // Values.
  const MachineValue* Pos(int32_t k);
  const MachineValue* ColourEnd();
  const MachineValue* BlackEnd();
  const MachineValue* Head(StepHead head, int32_t k, uint16_t first_nozzle);

  // Conditions.
  const MachineCondition* Avail(uint8_t plane, uint16_t n);
  // W(p) ≥ n ∨ Lim∧W(p) ≤ n ∨ End∧W(p) ≤ n.
  const MachineCondition* WAvail(uint8_t plane, uint16_t n);
  const MachineCondition* Reach(uint8_t plane, int32_t pen, uint16_t nozzle, int32_t k);
  const MachineCondition* Ink(std::span<const uint8_t> planes, int32_t pen, uint16_t first, uint16_t last, int32_t k);
  const MachineCondition* Or(const MachineCondition* a, const MachineCondition* b);
  const MachineCondition* And(const MachineCondition* a, const MachineCondition* b);
  const MachineCondition* Not(const MachineCondition* a);
  const MachineCondition* Less(const MachineValue* a, const MachineValue* b);
  const MachineCondition* AtLeast(const MachineValue* a, const MachineValue* b) { return Not(Less(a, b)); }

  // Sweeps.
  SweepSpec Spec(const Step& step);
  std::vector<SweepSpec> Specs(std::span<const Step> steps);
  std::vector<SweepSpec> Specs(std::initializer_list<Step> steps) {
    return Specs(std::span<const Step>(steps.begin(), steps.size()));
  }

  std::span<const uint8_t> k_list() const { return p_.k_list; }
  std::span<const uint8_t> c_list() const { return p_.colour_list; }
  const PenRecord& black() const { return p_.pens[kPenKOnly]; }
  const PenRecord& black_of_colour() const { return p_.pens[kPenBlackOfColour]; }
  const PenRecord& colour() const { return p_.pens[kPenColour]; }
  uint16_t nk() const { return static_cast<uint16_t>(p_.last - p_.first + 1); }

 private:
  RowRangeSource* PageEndRow();
  uint16_t Nozzle(uint16_t n) const;

  const MachineParameters& p_;
  RowRangeSource* page_end_ = nullptr;
};
