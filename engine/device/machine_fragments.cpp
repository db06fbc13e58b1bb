#include "engine/device/machine_fragments.h"

#include "engine/device/machine_actions.h"
#include "engine/device/machine_conditions.h"
#include "engine/device/machine_values.h"
#include "engine/device/mode_arena.h"

MachineCondition* MakeAvail(const MachineParameters& p, uint8_t plane, uint16_t n) {
  ModeArena& arena = *p.arena;
  return arena.Make<AnyOf>(arena.Make<UnmarkedAtLeast>(n, p.store, plane),
                           arena.Make<PageEndWithin>(n, p.store, plane, kCountUnmarked));
}

MachineValue* AlignDown(const MachineParameters& p, const MachineValue* v) {
  return p.arena->Make<AlignedValue>(v, 0, -4, 0);
}

MachineValue* AlignUp(const MachineParameters& p, const MachineValue* v) {
  return p.arena->Make<AlignedValue>(v, 3, -4, 0);
}

MachineValue* Lowest(const MachineParameters& p, const MachineValue* a, const MachineValue* b) {
  ExtremeValue* v = p.arena->Make<ExtremeValue>();
  if (v != nullptr) {
    v->Add(a, nullptr, kExtremeLower);
    v->Add(b, nullptr, kExtremeLower);
  }
  return v;
}

MachineNode* MakePenSweep(const MachineParameters& p, const PenRecord& pen, uint16_t first, uint16_t last,
                          const MachineValue* head) {
  SweepAction* sweep =
      p.arena->Make<SweepAction>(head, p.mark, pen.speed, pen.direction_rule, pen.passes, p.always_false);
  if (sweep == nullptr) return nullptr;
  for (uint8_t i = 0; i < pen.plane_count; ++i) {
    SweepInk ink;
    ink.plane = pen.planes[i];
    ink.x_resolution = pen.resolution;
    ink.first_nozzle = first;
    ink.nozzle_count = static_cast<uint16_t>(last - first + 1);
    ink.highest_nozzle = last;
    ink.range = pen.ranges[i];
    ink.sources = pen.sources[i];
    ink.cycle_a = pen.cycle_a[i];
    ink.cycle_b = pen.cycle_b[i];
    ink.mask_resolution = pen.mask_resolution;
    ink.resolution = pen.resolution;
    sweep->AddInk(ink);
  }
  return sweep;
}

MachineNode* MakeGobble(const MachineParameters& p, std::span<const uint8_t> planes) {
  GobbleAction* gobble = p.arena->Make<GobbleAction>();
  if (gobble != nullptr) {
    for (uint8_t plane : planes) gobble->AddPlane(plane);
  }
  return gobble;
}

namespace {
MachineCondition* MakeBlank(const MachineParameters& p, std::span<const uint8_t> planes) {
  if (planes.empty()) return p.always_false;
  BlankAhead* blank = p.arena->Make<BlankAhead>(planes[0], 2, 0, 1, p.store);
  if (blank != nullptr) {
    for (uint8_t plane : planes) blank->AddPlane(plane);
  }
  return blank;
}
}  // namespace

void AddEndOfPage(const MachineParameters& p, MachineState* state) {
  ModeArena& arena = *p.arena;
  MachineCondition* fire = arena.Make<AllOf>(arena.Make<PageEndWithin>(0, p.store, 0, kCountPending),
                                             arena.Make<PageEndWithin>(0, p.store, 1, kCountPending));
  state->AddTransition(arena.Make<AlwaysTrue>(), fire, arena.Make<NoAction>(), nullptr, "End of page");
}

void AddGobbleBlanks(const MachineParameters& p, MachineState* state, uint16_t black_rows, uint16_t colour_rows) {
  ModeArena& arena = *p.arena;
  const uint8_t first_black = p.k_list.empty() ? 0 : p.k_list[0];
  const uint8_t first_colour = p.colour_list.empty() ? 1 : p.colour_list[0];
  MachineCondition* ready =
      arena.Make<AnyOf>(MakeAvail(p, first_black, black_rows), MakeAvail(p, first_colour, colour_rows));
  MachineCondition* fire = arena.Make<AnyOf>(MakeBlank(p, p.k_list), MakeBlank(p, p.colour_list));
  ActionSequence* gobbles = arena.Make<ActionSequence>();
  if (gobbles != nullptr) {
    gobbles->Add(MakeGobble(p, p.k_list));
    gobbles->Add(MakeGobble(p, p.colour_list));
  }
  state->AddTransition(ready, fire, gobbles, state, "Gobble blanks");
}

void AddGoTo(const MachineParameters& p, MachineState* state, MachineState* target) {
  state->AddTransition(p.always_true, p.always_true, p.no_action, target, "Go To");
}
