#pragma once
#include <cstdint>
#include <span>

#include "engine/device/machine_parameters.h"
#include "engine/prncore_api.h"

class MachineCondition;
class MachineNode;
class MachineState;
class MachineValue;

// Pieces the machine builders assemble their states from. Every object is
// made in the parameters' arena.

// Avail(p, n): a sweep's worth of unmarked rows of p, or the page is
// complete and what is left fits in one sweep.
PRNCORE_API MachineCondition* MakeAvail(const MachineParameters& p, uint8_t plane, uint16_t n);
// ⌊v⌋ and ⌈v⌉: v aligned down or up to a multiple of 4 grid rows.
PRNCORE_API MachineValue* AlignDown(const MachineParameters& p, const MachineValue* v);
PRNCORE_API MachineValue* AlignUp(const MachineParameters& p, const MachineValue* v);
// min(a, b).
PRNCORE_API MachineValue* Lowest(const MachineParameters& p, const MachineValue* a, const MachineValue* b);
// A sweep over one pen record's planes with nozzles first..last.
PRNCORE_API MachineNode* MakePenSweep(const MachineParameters& p, const PenRecord& pen, uint16_t first,
                                      uint16_t last, const MachineValue* head);
// A gobble of the listed planes.
PRNCORE_API MachineNode* MakeGobble(const MachineParameters& p, std::span<const uint8_t> planes);

// "End of page": the page is complete and planes 0 and 1 have nothing
// pending; the machine ends.
PRNCORE_API void AddEndOfPage(const MachineParameters& p, MachineState* state);
// "Gobble blanks": leading blank rows of either list are retired.
PRNCORE_API void AddGobbleBlanks(const MachineParameters& p, MachineState* state, uint16_t black_rows,
                                 uint16_t colour_rows);
// "Go To": straight on to the target.
PRNCORE_API void AddGoTo(const MachineParameters& p, MachineState* state, MachineState* target);
