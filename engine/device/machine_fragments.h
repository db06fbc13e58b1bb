#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "engine/device/machine_parameters.h"
#include "engine/prncore_api.h"

class MachineCondition;
class MachineNode;
class MachineState;
class MachineValue;

// One sweep of a machine table: a pen record, its nozzles and the head
// position the sweep is printed at.
struct SweepSpec {
  const PenRecord* pen = nullptr;
  uint16_t first = 0;
  uint16_t last = 0;
  const MachineValue* head = nullptr;
};

// How "K-only sweep" and "KCMY Sweep" place the head.
enum : int32_t {
  kHeadAtRows = 0,    // where the pens reach the last of their next rows
  kHeadMarkPlus = 1,  // the sweep mark plus k (or the lower of that and an extra value)
  kHeadGiven = 2,     // a value passed in
};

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
PRNCORE_API MachineNode* MakePenSweep(const MachineParameters& p, const PenRecord& pen, uint16_t first, uint16_t last,
                                      const MachineValue* head);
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

// "Position Paper": a sweep without ink that moves the head to the lower of
// where black nozzle a reaches the last of r1 black rows and where colour
// nozzle d reaches the last of r2 colour rows.
PRNCORE_API void AddPositionPaper(const MachineParameters& p, MachineState* state, uint16_t black_nozzle,
                                  uint8_t black_plane, uint16_t black_rows, uint16_t colour_nozzle,
                                  uint8_t colour_plane, uint16_t colour_rows, MachineState* target);
// "Smart Pass": a full-height black sweep over nozzles a..b where the black
// rows end in a blank gap of n rows before any colour ink.
PRNCORE_API void AddSmartPass(const MachineParameters& p, MachineState* state, uint16_t first, uint16_t last,
                              uint16_t n, std::span<const uint8_t> black, std::span<const uint8_t> colour,
                              int32_t speed, int32_t direction_rule, MachineState* target);
// "K-only sweep" over a pen record with nozzles a..b. Null guards take the
// defaults of the head kind.
PRNCORE_API void AddKOnlySweep(const MachineParameters& p, MachineState* state, const PenRecord& pen, uint16_t first,
                               uint16_t last, int32_t head_kind, int32_t k, const MachineValue* head,
                               const MachineCondition* ready, const MachineCondition* fire, MachineState* target);
// "KCMY Sweep": clear the row limit, a colour sweep over nozzles c..d, a
// black sweep over a..b at the same head. Null guards take the defaults of
// the head kind; `extra` (or null) lowers a head of kind 1.
PRNCORE_API void AddKcmySweep(const MachineParameters& p, MachineState* state, const PenRecord& black,
                              uint16_t black_first, uint16_t black_last, const PenRecord& colour, uint16_t colour_first,
                              uint16_t colour_last, int32_t head_kind, int32_t k, const MachineValue* extra,
                              const MachineCondition* ready, const MachineCondition* fire, MachineState* target);
// "Mark Smart Pass": holds the guards back at the full black range's first
// row less 8 until a full-height sweep is placed.
PRNCORE_API void AddMarkSmartPass(const MachineParameters& p, MachineState* state);
// "Flush": at the page end or the row limit, the given sweeps and a clear
// of the limit. n = 0 is always ready.
PRNCORE_API void AddFlush(const MachineParameters& p, MachineState* state, uint16_t n, std::span<const SweepSpec> specs,
                          uint8_t plane, uint16_t m, uint8_t other_plane, MachineState* target);
// "Color at top of form": colour ink within the first 9000 unmarked colour
// rows.
PRNCORE_API void AddColourAtTopOfForm(const MachineParameters& p, MachineState* state, MachineState* target);
// "Gobble color": leading blank colour rows are retired.
PRNCORE_API void AddGobbleColour(const MachineParameters& p, MachineState* state, uint8_t plane, uint16_t rows,
                                 uint16_t colour_rows);
// "No Data Transition": no ink of the listed planes under nozzles a..b of
// pen q at the mark plus k.
PRNCORE_API void AddNoDataTransition(const MachineParameters& p, MachineState* state, std::span<const uint8_t> planes,
                                     int32_t pen, uint16_t first, uint16_t last, int32_t k, MachineState* target);
// A labelled sequence: clear the row limit (when asked), gobble the listed
// planes (when any), then the sweeps. Nothing to do gives the mode's
// do-nothing action.
PRNCORE_API void AddSequence(const MachineParameters& p, MachineState* state, const MachineCondition* ready,
                             const MachineCondition* fire, std::span<const SweepSpec> specs, bool clear_limit,
                             std::span<const uint8_t> gobble, std::string label, MachineState* target);
