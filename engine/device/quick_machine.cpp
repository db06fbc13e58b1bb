#include "engine/device/machine_actions.h"
#include "engine/device/machine_builders.h"
#include "engine/device/machine_conditions.h"
#include "engine/device/machine_fragments.h"
#include "engine/device/machine_node.h"
#include "engine/device/machine_values.h"
#include "engine/device/mode_arena.h"

// One state, "Printing": drop leading blank rows, else print whichever pen
// has a full sweep waiting, black first when its rows start higher on the
// page; every row in one pass.
MachineState* BuildQuickMachine(const MachineParameters& p) {
  ModeArena& arena = *p.arena;
  const PenRecord& black = p.pens[kPenKOnly];
  const PenRecord& colour = p.pens[kPenColour];
  RowRangeSource* black_rows = black.ranges[0];
  RowRangeSource* colour_rows = colour.ranges[0];

  MachineState* printing = arena.Make<MachineState>("Printing");
  if (printing == nullptr) return nullptr;

  // The head of each sweep: the lower of where nozzle last-3 reaches the
  // last of the pen's next rows and where its first nozzle reaches the
  // first of them, each aligned down to 4 grid rows.
  auto head = [&](int32_t pen, uint16_t first, uint16_t last, RowRangeSource* rows) {
    return Lowest(p,
                  AlignDown(p, arena.Make<HeadPositionValue>(pen, static_cast<uint16_t>(last - 3), rows,
                                                             kRangeLastRow, p.layout, p.mark)),
                  AlignDown(p, arena.Make<HeadPositionValue>(pen, first, rows, kRangeFirstRow, p.layout, p.mark)));
  };
  MachineNode* q1 = MakePenSweep(p, black, p.b, p.c, head(0, p.b, p.c, black_rows));
  MachineNode* q2 = MakePenSweep(p, colour, p.g, p.h, head(1, p.g, p.h, colour_rows));

  AddEndOfPage(p, printing);
  AddGobbleBlanks(p, printing, p.n_k, p.n_m);

  MachineCondition* either = arena.Make<AnyOf>(MakeAvail(p, 0, p.n_k), MakeAvail(p, 1, p.n_m));
  MachineCondition* black_first = arena.Make<AllOf>(
      arena.Make<UnmarkedAtLeast>(1, p.store, 0),
      arena.Make<AnyOf>(
          arena.Make<Negation>(arena.Make<UnmarkedAtLeast>(1, p.store, 1)),
          arena.Make<ValueLess>(arena.Make<HeadPositionValue>(0, p.b, black_rows, kRangeFirstRow, p.layout, p.mark),
                                arena.Make<HeadPositionValue>(1, p.g, colour_rows, kRangeFirstRow, p.layout,
                                                              p.mark))));
  printing->AddTransition(either, black_first, q1, printing, "");
  MachineCondition* colour_ready = MakeAvail(p, 1, p.n_m);
  printing->AddTransition(colour_ready, p.always_true, q2, printing, "");
  return printing;
}
