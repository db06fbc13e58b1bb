/*
 * Turns the shorthand of the machine tables into arena-made values, conditions and sweep specs. A
 * table step enters through Specs and Spec, which pick the pen record, resolve the nozzle numbers
 * and let Head build the position; guards are composed from the small condition makers. The kit
 * keeps only a reference to the parameters, so they must outlive it, and a cached page end row
 * shared by the end-of-page heads.
 */
#include "engine/device/machine_kit.h"

#include "engine/device/machine_conditions.h"
#include "engine/device/machine_node.h"
#include "engine/device/machine_ranges.h"
#include "engine/device/machine_values.h"
#include "engine/device/mode_arena.h"

MachineKit::MachineKit(const MachineParameters& p) : p_(p) {}

MachineState* MachineKit::State(const char* name) { return p_.arena->Make<MachineState>(name); }

// The page end row: the paper height less the bottom margin, in grid rows.
RowRangeSource* MachineKit::PageEndRow() {
  // Built on first use. With a resolution part of 1200 and an x_resolution of 600 there are 2
  // units per row, so a height of 13200 after margins gives row 6600. If x_resolution is 0 or
  // exceeds the units, per_row is 0 and the height is used undivided.
  if (page_end_ == nullptr) {
    const int32_t units = PageValues::High(p_.page.resolution);
    const int32_t per_row = p_.x_resolution > 0 ? units / p_.x_resolution : 0;
    const int32_t height = static_cast<int32_t>(p_.page.paper_height) - PageValues::High(p_.page.vertical_margins);
    const int32_t row = per_row > 0 ? height / per_row : height;
    page_end_ = p_.arena->Make<FixedRange>(row, row, 1);
  }
  return page_end_;
}

// Only the two placeholders are replaced: with a black range of 9..292, 0 gives 9, 0xFFFF gives
// 292 and 150 stays 150.
uint16_t MachineKit::Nozzle(uint16_t n) const {
  if (n == kFirstNozzle) return p_.first;
  if (n == kLastNozzle) return p_.last;
  return n;
}

const MachineValue* MachineKit::Pos(int32_t k) { return p_.arena->Make<MarkPlus>(k, p_.mark); }

const MachineValue* MachineKit::ColourEnd() {
  return AlignUp(p_, p_.arena->Make<HeadPositionValue>(1, p_.h, PageEndRow(), kRangeLastRow, p_.layout, p_.mark));
}

const MachineValue* MachineKit::BlackEnd() {
  return AlignUp(p_, p_.arena->Make<HeadPositionValue>(0, p_.last, PageEndRow(), kRangeLastRow, p_.layout, p_.mark));
}

// Only kColourTop uses first_nozzle, which must already be resolved because placeholders aren't
// translated here.
const MachineValue* MachineKit::Head(StepHead head, int32_t k, uint16_t first_nozzle) {
  ModeArena& arena = *p_.arena;
  auto rows = [&](uint8_t plane, uint16_t n) {
    PlaneWindowRange* range = arena.Make<PlaneWindowRange>(n, p_.store);
    if (range != nullptr) range->SetPlane(plane);
    return range;
  };
  switch (head) {
    case StepHead::kPos:
      return Pos(k);
    case StepHead::kPosOrColourEnd:
      // The page end caps the step: pos+k of 6700 against a colour end of 6604 gives 6604.
      return Lowest(p_, Pos(k), ColourEnd());
    case StepHead::kColourEnd:
      return ColourEnd();
    case StepHead::kBlackEnd:
      return BlackEnd();
    case StepHead::kColourTop:
      return AlignDown(
          p_, arena.Make<HeadPositionValue>(1, first_nozzle, rows(1, p_.n_m), kRangeFirstRow, p_.layout, p_.mark));
    case StepHead::kShingle:
      return Lowest(
          p_, AlignDown(p_, arena.Make<HeadPositionValue>(1, p_.h, rows(1, p_.n_m), kRangeLastRow, p_.layout, p_.mark)),
          AlignDown(p_, arena.Make<HeadPositionValue>(0, p_.f, rows(0, p_.n_c), kRangeLastRow, p_.layout, p_.mark)));
  }
  return nullptr;
}

const MachineCondition* MachineKit::Avail(uint8_t plane, uint16_t n) { return MakeAvail(p_, plane, n); }

const MachineCondition* MachineKit::WAvail(uint8_t plane, uint16_t n) {
  // AnyOf takes two conditions, hence the nesting. The last two terms let a short remainder
  // through: with n = 100 and 40 rows pending, only the row limit or the page end can make this
  // hold.
  ModeArena& arena = *p_.arena;
  return Or(arena.Make<PendingAtLeast>(n, p_.store, plane),
            Or(arena.Make<LimitWithin>(n, 255, p_.store, plane, kCountPending),
               arena.Make<PageEndWithin>(n, p_.store, plane, kCountPending)));
}

const MachineCondition* MachineKit::Reach(uint8_t plane, int32_t pen, uint16_t nozzle, int32_t k) {
  return p_.arena->Make<WindowReaches>(pen, Nozzle(nozzle), plane, k, p_.mark, p_.layout, p_.store);
}

const MachineCondition* MachineKit::Ink(std::span<const uint8_t> planes, int32_t pen, uint16_t first, uint16_t last,
                                        int32_t k) {
  InkUnderNozzles* ink =
      p_.arena->Make<InkUnderNozzles>(pen, Nozzle(first), Nozzle(last), k, p_.mark, p_.layout, p_.store);
  // If the object could not be made, null goes back to the caller, and a state treats a null guard
  // as not holding.
  if (ink != nullptr) {
    for (uint8_t plane : planes) ink->AddPlane(plane);
  }
  return ink;
}

const MachineCondition* MachineKit::Or(const MachineCondition* a, const MachineCondition* b) {
  return p_.arena->Make<AnyOf>(a, b);
}

const MachineCondition* MachineKit::And(const MachineCondition* a, const MachineCondition* b) {
  return p_.arena->Make<AllOf>(a, b);
}

const MachineCondition* MachineKit::Not(const MachineCondition* a) { return p_.arena->Make<Negation>(a); }

const MachineCondition* MachineKit::Less(const MachineValue* a, const MachineValue* b) {
  return p_.arena->Make<ValueLess>(a, b);
}

SweepSpec MachineKit::Spec(const Step& step) {
  const PenRecord* pen = step.pen == StepPen::kColour          ? &colour()
                         : step.pen == StepPen::kBlackOfColour ? &black_of_colour()
                                                               : &black();
  // Resolved before the spec is built because Head needs the real nozzle too.
  const uint16_t first = Nozzle(step.first);
  return SweepSpec{pen, first, Nozzle(step.last), Head(step.head, step.k, first)};
}

std::vector<SweepSpec> MachineKit::Specs(std::span<const Step> steps) {
  std::vector<SweepSpec> specs;
  specs.reserve(steps.size());
  for (const Step& step : steps) specs.push_back(Spec(step));
  return specs;
}
