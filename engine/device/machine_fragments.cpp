/*
 * Builds the recurring transitions of the sweep state machines. Each Add function makes
 * conditions, head values and actions in the parameters' arena and attaches them to a state as a
 * ready guard, a fire guard, an action, a target and a label. The nodes point at one another and
 * at the shared mark, store and layout, which must therefore outlive the machine. Values and
 * guards are evaluated when the machine runs, so a sweep that moves the mark changes what later
 * nodes compute.
 */
#include "engine/device/machine_fragments.h"

#include <algorithm>

#include "engine/device/machine_actions.h"
#include "engine/device/machine_conditions.h"
#include "engine/device/machine_ranges.h"
#include "engine/device/machine_values.h"
#include "engine/device/mode_arena.h"
#include "engine/device/plane_source_set.h"
#include "engine/device/sweep_record.h"

// The second half covers the end of the page, where fewer than n rows may be left and the first
// test alone would never hold. It also holds when no rows are left at all.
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

// Gives every plane of the pen the same nozzles, one ink each. The pen must have no more planes
// than SweepAction::kMaxInks, as AddInk refuses the rest. The always false condition keeps the
// sweep from extending past last.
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
    // Both ends count: nozzles 0 to 299 are 300.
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

// The order of planes matters: GobbleAction takes its pending window from the first one. An empty
// list makes an action that does nothing.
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
  // Run 2, offset 0 and length 1 test just the first two pending rows: with the window starting at
  // 100, rows 100 and 101. That matches the row pairs GobbleAction retires. An empty list has no
  // first plane to read, hence the early return.
  BlankAhead* blank = p.arena->Make<BlankAhead>(planes[0], 2, 0, 1, p.store);
  if (blank != nullptr) {
    for (uint8_t plane : planes) blank->AddPlane(plane);
  }
  return blank;
}
}  // namespace

namespace {
uint8_t FirstColour(const MachineParameters& p) { return p.colour_list.empty() ? 1 : p.colour_list[0]; }

MachineCondition* Or(const MachineParameters& p, const MachineCondition* a, const MachineCondition* b) {
  return p.arena->Make<AnyOf>(a, b);
}

// P(plane, n): a plane window range of its own.
RowRangeSource* PlaneRows(const MachineParameters& p, uint8_t plane, uint16_t n) {
  // Not shared, because a sweep calls SetPlane on its ink's range; a head value reading the same
  // object would then follow the wrong plane.
  PlaneWindowRange* range = p.arena->Make<PlaneWindowRange>(n, p.store);
  if (range != nullptr) range->SetPlane(plane);
  return range;
}

// At(pen:nozzle -> first/last rows).
MachineValue* At(const MachineParameters& p, int32_t pen, uint16_t nozzle, const RowRangeSource* rows, int32_t end) {
  return p.arena->Make<HeadPositionValue>(pen, nozzle, rows, end, p.layout, p.mark);
}

// Reach(plane <- pen:nozzle, +k).
MachineCondition* Reach(const MachineParameters& p, uint8_t plane, int32_t pen, uint16_t nozzle, int32_t k) {
  return p.arena->Make<WindowReaches>(pen, nozzle, plane, k, p.mark, p.layout, p.store);
}

// Ink(planes: pen:first..last, +k).
MachineCondition* InkUnder(const MachineParameters& p, std::span<const uint8_t> planes, int32_t pen, uint16_t first,
                           uint16_t last, int32_t k) {
  InkUnderNozzles* ink = p.arena->Make<InkUnderNozzles>(pen, first, last, k, p.mark, p.layout, p.store);
  if (ink != nullptr) {
    for (uint8_t plane : planes) ink->AddPlane(plane);
  }
  return ink;
}

MachineNode* SpecSweep(const MachineParameters& p, const SweepSpec& spec) {
  return spec.pen != nullptr ? MakePenSweep(p, *spec.pen, spec.first, spec.last, spec.head) : nullptr;
}
}  // namespace

void AddEndOfPage(const MachineParameters& p, MachineState* state) {
  ModeArena& arena = *p.arena;
  // Counts pending rows, not unmarked ones, so rows already planned but still short of passes keep
  // the page open. Planes 0 and 1 must both be empty.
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
  // Both lists are tried although one blank list is enough to fire; GobbleAction answers null for
  // a list whose first pending rows hold ink. The transition leads back to the same state, so a
  // long blank area can be retired in several rounds.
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

void AddPositionPaper(const MachineParameters& p, MachineState* state, uint16_t black_nozzle, uint8_t black_plane,
                      uint16_t black_rows, uint16_t colour_nozzle, uint8_t colour_plane, uint16_t colour_rows,
                      MachineState* target) {
  ModeArena& arena = *p.arena;
  // Each candidate puts the last row of its plane's window under the given nozzle, and the lower
  // one is taken so that neither pen is moved beyond its own position.
  const MachineValue* head =
      Lowest(p, AlignDown(p, At(p, black_plane, black_nozzle, PlaneRows(p, black_plane, black_rows), kRangeLastRow)),
             AlignDown(p, At(p, colour_plane, colour_nozzle, PlaneRows(p, colour_plane, colour_rows), kRangeLastRow)));
  // A sweep without inks counts no rows, so running it moves the mark and answers null. Its speed,
  // direction and pass count therefore never reach a record.
  MachineNode* position = arena.Make<SweepAction>(head, p.mark, 20, kDirectionNearest, 1, nullptr);
  state->AddTransition(p.always_true, p.always_true, position, target, "Position Paper");
}

void AddSmartPass(const MachineParameters& p, MachineState* state, uint16_t first, uint16_t last, uint16_t n,
                  std::span<const uint8_t> black, std::span<const uint8_t> colour, int32_t speed,
                  int32_t direction_rule, MachineState* target) {
  ModeArena& arena = *p.arena;
  const uint8_t black_plane = black.empty() ? 0 : black[0];
  const uint8_t colour_plane = colour.empty() ? 1 : colour[0];
  // The nozzle span plus n further rows: nozzles 0 to 299 with n 8 ask for 308 rows.
  const uint16_t m = static_cast<uint16_t>(last - first + 1 + n);
  // One unmarked colour row is enough to be ready; black needs m rows, or a row limit or page end
  // within m rows.
  MachineCondition* ready = Or(p, arena.Make<UnmarkedAtLeast>(m, p.store, black_plane),
                               Or(p, arena.Make<UnmarkedAtLeast>(1, p.store, colour_plane),
                                  Or(p, arena.Make<LimitWithin>(m, 255, p.store, black_plane, kCountPending),
                                     arena.Make<PageEndWithin>(m, p.store, black_plane, kCountPending))));

  // The fire test, the head position and the ink all read this one range, so they agree on which
  // rows the pass covers.
  SmartPassRange* rows =
      arena.Make<SmartPassRange>(n, 0, first, last, SmartPassRange::kFromFirstUnmarked, p.store, p.layout);
  if (rows != nullptr) {
    for (uint8_t plane : black) rows->AddBlankPlane(plane);
    for (uint8_t plane : colour) rows->AddOtherPlane(plane);
    // Set here because the fire test and the head value read the range before the sweep sets its
    // plane.
    rows->SetPlane(black_plane);
  }
  const uint16_t per_grid_dot = static_cast<uint16_t>(p.x_resolution / 600);
  // Asks for two rows at 600 dots and, as 1200 / 600 is 2, for one row at 1200. Below 600 the
  // quotient is 0, and the fallback of 2 avoids a division by zero.
  MachineCondition* fire =
      arena.Make<RangeAtLeast>(rows, static_cast<uint16_t>(per_grid_dot > 0 ? 2 / per_grid_dot : 2));

  const MachineValue* head = AlignUp(p, At(p, 0, last, rows, kRangeLastRow));
  SweepAction* sweep = arena.Make<SweepAction>(head, p.mark, speed, direction_rule, 1, p.always_false);
  if (sweep != nullptr) {
    SweepInk ink;
    ink.plane = 0;
    ink.x_resolution = 600;
    ink.first_nozzle = first;
    ink.nozzle_count = static_cast<uint16_t>(last - first + 1);
    // Has no effect while the sweep's extend condition is always false; last stays the last nozzle
    // used.
    ink.highest_nozzle = 300;
    ink.range = rows;
    ink.sources = arena.AddSourceSet(MakeUnmaskedSet(0, 1, p.store));
    ink.mask_resolution = p.k;
    ink.resolution = p.j;
    sweep->AddInk(ink);
  }
  state->AddTransition(ready, fire, sweep, target, "Smart Pass");
}

void AddKOnlySweep(const MachineParameters& p, MachineState* state, const PenRecord& pen, uint16_t first, uint16_t last,
                   int32_t head_kind, int32_t k, const MachineValue* head, const MachineCondition* ready,
                   const MachineCondition* fire, MachineState* target) {
  ModeArena& arena = *p.arena;
  const uint16_t n = pen.per_pass;
  // A caller's own guards win; a null ready gets the default for the head kind, and a null fire
  // repeats ready. With the head at a fixed distance from the mark, the rows under the pen's last
  // nozzle there must have arrived, or enough rows be available.
  if (ready == nullptr) {
    ready =
        head_kind == kHeadMarkPlus ? Or(p, Reach(p, 0, 0, pen.last_nozzle, k), MakeAvail(p, 0, n)) : MakeAvail(p, 0, n);
  }
  if (fire == nullptr) fire = ready;
  // For any other head kind the caller's head is used as given.
  if (head_kind == kHeadAtRows) {
    head = AlignDown(p, At(p, 0, last, PlaneRows(p, 0, n), kRangeLastRow));
  } else if (head_kind == kHeadMarkPlus) {
    head = arena.Make<MarkPlus>(k, p.mark);
  }
  state->AddTransition(ready, fire, MakePenSweep(p, pen, first, last, head), target, "K-only sweep");
}

void AddKcmySweep(const MachineParameters& p, MachineState* state, const PenRecord& black, uint16_t black_first,
                  uint16_t black_last, const PenRecord& colour, uint16_t colour_first, uint16_t colour_last,
                  int32_t head_kind, int32_t k, const MachineValue* extra, const MachineCondition* ready,
                  const MachineCondition* fire, MachineState* target) {
  ModeArena& arena = *p.arena;
  // The colour pen must have at least one plane; its first stands for all of them in the guards
  // and the head position.
  const uint8_t colour_plane = colour.planes[0];
  if (ready == nullptr) {
    ready =
        head_kind == kHeadMarkPlus
            ? Or(p, Reach(p, colour_plane, colour_plane, colour_last, k), MakeAvail(p, colour_plane, colour.per_pass))
            : Or(p, MakeAvail(p, colour_plane, colour.per_pass), MakeAvail(p, 0, black.per_pass));
  }
  if (fire == nullptr) fire = ready;
  const MachineValue* head = nullptr;
  if (head_kind == kHeadAtRows) {
    // The lowest of the colour position, the black position and the optional extra, so the one
    // head position serves both pens.
    ExtremeValue* lowest = arena.Make<ExtremeValue>();
    if (lowest != nullptr) {
      lowest->Add(
          AlignDown(p, At(p, colour_plane, colour_last, PlaneRows(p, colour_plane, colour.per_pass), kRangeLastRow)),
          nullptr, kExtremeLower);
      lowest->Add(AlignDown(p, At(p, 0, black_last, PlaneRows(p, 0, black.per_pass), kRangeLastRow)), nullptr,
                  kExtremeLower);
      if (extra != nullptr) lowest->Add(extra, nullptr, kExtremeLower);
    }
    head = lowest;
  } else {
    // Every head kind but kHeadAtRows lands here, and extra can only lower the result.
    head = arena.Make<MarkPlus>(k, p.mark);
    if (extra != nullptr) head = Lowest(p, head, extra);
  }
  ActionSequence* sequence = arena.Make<ActionSequence>();
  if (sequence != nullptr) {
    // The order matters. The limit is lifted before either sweep is planned; the colour sweep then
    // moves the mark to head, and black at mark plus 0 prints from that same position. With black
    // first, it would print at the old mark.
    sequence->Add(arena.Make<ClearRowLimitAction>());
    sequence->Add(MakePenSweep(p, colour, colour_first, colour_last, head));
    sequence->Add(MakePenSweep(p, black, black_first, black_last, arena.Make<MarkPlus>(0, p.mark)));
  }
  state->AddTransition(ready, fire, sequence, target, "KCMY Sweep");
}

void AddMarkSmartPass(const MachineParameters& p, MachineState* state) {
  ModeArena& arena = *p.arena;
  const int32_t black_nozzles = p.last - p.first + 1;
  // The smaller of two row counts. With 300 nozzles the first is 308; a black_depth_less_20 of
  // 580, a of 100 and p_k of 4 make the second 280, so n is 280.
  const int32_t n = std::min(black_nozzles + 8, p.black_depth_less_20 - p.a * (p.p_k - 1));
  MachineCondition* ready =
      Or(p, MakeAvail(p, 0, static_cast<uint16_t>(std::max(n, 0))), MakeAvail(p, FirstColour(p), 64));
  // As in the smart pass, more dots need fewer rows: 1200 / 600 is 2 and asks for one row. A k of
  // 0 skips the division and falls back to two rows.
  const int32_t per_dot = p.k > 0 ? p.x_resolution / p.k : 0;
  MachineCondition* fire =
      arena.Make<RangeAtLeast>(p.full_black_range, static_cast<uint16_t>(per_dot > 0 ? 2 / per_dot : 2));
  // Sets the limit 8 rows before the range's first row with the value 8. That value passes the
  // mask 255 of the LimitWithin guards in AddSmartPass and AddFlush, which is how this transition
  // leads to them. The state itself stays the same.
  MachineNode* limit = arena.Make<SetRowLimitAction>(p.full_black_range, kLimitAtFirstRow, -8, 8);
  state->AddTransition(ready, fire, limit, state, "Mark Smart Pass");
}

void AddFlush(const MachineParameters& p, MachineState* state, uint16_t n, std::span<const SweepSpec> specs,
              uint8_t plane, uint16_t m, uint8_t other_plane, MachineState* target) {
  ModeArena& arena = *p.arena;
  // With n 0 there are no rows to wait for, so only the fire guard decides.
  const MachineCondition* ready = n != 0 ? Or(p, MakeAvail(p, plane, n), MakeAvail(p, other_plane, m)) : p.always_true;
  MachineCondition* fire = Or(p, arena.Make<PageEndWithin>(n, p.store, plane, kCountUnmarked),
                              arena.Make<LimitWithin>(n, 255, p.store, plane, kCountUnmarked));
  MachineNode* action = nullptr;
  if (specs.empty()) {
    action = arena.Make<ClearRowLimitAction>();
  } else {
    ActionSequence* sequence = arena.Make<ActionSequence>();
    if (sequence != nullptr) {
      for (const SweepSpec& spec : specs) sequence->Add(SpecSweep(p, spec));
      // Cleared after the sweeps, so they are planned with the limit still in place. If it stayed
      // active, LimitWithin could fire again for the same limit.
      sequence->Add(arena.Make<ClearRowLimitAction>());
    }
    action = sequence;
  }
  state->AddTransition(ready, fire, action, target, "Flush");
}

void AddColourAtTopOfForm(const MachineParameters& p, MachineState* state, MachineState* target) {
  ModeArena& arena = *p.arena;
  const uint8_t colour = FirstColour(p);
  const uint16_t rows = static_cast<uint16_t>(p.m / 10);
  MachineCondition* ready = Or(p, arena.Make<UnmarkedAtLeast>(rows, p.store, colour),
                               arena.Make<PageEndWithin>(rows, p.store, colour, kCountPending));
  // Looks for a single inked row within 9000 rows of the first unmarked one. The search also ends
  // with the window, so only rows already in the store are seen.
  InkAhead* ink = arena.Make<InkAhead>(colour, 1, 0, 9000, p.store);
  if (ink != nullptr) {
    for (uint8_t plane : p.colour_list) ink->AddPlane(plane);
  }
  state->AddTransition(ready, ink, p.no_action, target, "Color at top of form");
}

void AddGobbleColour(const MachineParameters& p, MachineState* state, uint8_t plane, uint16_t rows,
                     uint16_t colour_rows) {
  MachineCondition* ready = Or(p, MakeAvail(p, plane, rows), MakeAvail(p, FirstColour(p), colour_rows));
  // Black may make this ready, but only blank colour rows fire it, and only colour rows are
  // retired.
  state->AddTransition(ready, MakeBlank(p, p.colour_list), MakeGobble(p, p.colour_list), state, "Gobble color");
}

void AddNoDataTransition(const MachineParameters& p, MachineState* state, std::span<const uint8_t> planes, int32_t pen,
                         uint16_t first, uint16_t last, int32_t k, MachineState* target) {
  ModeArena& arena = *p.arena;
  const uint8_t plane = planes.empty() ? 0 : planes[0];
  // Needed before the ink test: InkUnderNozzles looks only at rows already pending and answers 0
  // for the others, so without this guard rows still to come would pass for blank. A complete page
  // also satisfies it, as no more rows will come.
  MachineCondition* ready = Reach(p, plane, pen, last, k);
  // With no planes listed the ink test answers 0, so this fires as soon as plane 0 is ready.
  MachineCondition* fire = arena.Make<Negation>(InkUnder(p, planes, pen, first, last, k));
  state->AddTransition(ready, fire, arena.Make<ClearRowLimitAction>(), target, "No Data Transition");
}

void AddSequence(const MachineParameters& p, MachineState* state, const MachineCondition* ready,
                 const MachineCondition* fire, std::span<const SweepSpec> specs, bool clear_limit,
                 std::span<const uint8_t> gobble, std::string label, MachineState* target) {
  ModeArena& arena = *p.arena;
  MachineNode* action = p.no_action;
  // Builds a sequence only when something is asked for; otherwise the shared no_action is used and
  // the transition merely changes state. Unlike the sweep builders, ready and fire get no defaults
  // here.
  if (clear_limit || !gobble.empty() || !specs.empty()) {
    ActionSequence* sequence = arena.Make<ActionSequence>();
    if (sequence != nullptr) {
      // The limit goes first, then the blank rows, then the sweeps in the order of specs; each
      // sweep starts from the mark the one before it left.
      if (clear_limit) sequence->Add(arena.Make<ClearRowLimitAction>());
      if (!gobble.empty()) sequence->Add(MakeGobble(p, gobble));
      for (const SweepSpec& spec : specs) sequence->Add(SpecSweep(p, spec));
    }
    action = sequence;
  }
  state->AddTransition(ready, fire, action, target, std::move(label));
}
