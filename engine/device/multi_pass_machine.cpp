/*
 * Builds three state machines with the same nine roles from one wiring routine; a MultiPassTable
 * holds what differs. The top state leads to a colour ramp or to the smart state, which goes
 * through the shingled state into combined or black-only sweeps. Combined printing swaps between
 * the even and odd states until a flush, a bottom ramp or a change to black-only ends it. Ramps
 * are spans of Step, and the order of their entries is the order of the sweeps.
 */
#include <span>

#include "engine/device/machine_builders.h"
#include "engine/device/machine_fragments.h"
#include "engine/device/machine_kit.h"
#include "engine/device/machine_node.h"
#include "engine/device/sweep_record.h"

// The multi-pass machines print every row in several narrow passes. The
// colour pen advances D + 1 and D - 1 rows in turn ("KCMY printing" and
// "KCMY Odd printing") so that successive colour sweeps interleave; every
// change of phase is a fixed ramp of sweeps, kept here as tables.

namespace {

constexpr uint16_t F = kFirstNozzle;
constexpr uint16_t L = kLastNozzle;

// C a..b and K a..b at pos+k, at the page end, at the top of the colour
// rows, or at the lower of pos+k and the page end.
constexpr Step C(uint16_t a, uint16_t b, int32_t k) { return {StepPen::kColour, a, b, StepHead::kPos, k}; }
// An offset of 0 asks for no advance beyond pos, which is how the ramps pair a black sweep with
// the colour sweep before it.
constexpr Step K(uint16_t a, uint16_t b, int32_t k) { return {StepPen::kBlack, a, b, StepHead::kPos, k}; }
constexpr Step CAtEnd(uint16_t a, uint16_t b) { return {StepPen::kColour, a, b, StepHead::kColourEnd, 0}; }
constexpr Step KAtEnd() { return {StepPen::kBlack, F, L, StepHead::kBlackEnd, 0}; }
constexpr Step CAtTop(uint16_t a, uint16_t b) { return {StepPen::kColour, a, b, StepHead::kColourTop, 0}; }
// Keeps a colour step from passing the end of the page: with pos 100, k 32 and the colour end at
// 120, the head goes to 120, not 132.
constexpr Step CBeforeEnd(uint16_t a, uint16_t b, int32_t k) {
  return {StepPen::kColour, a, b, StepHead::kPosOrColourEnd, k};
}

// What differs between the three machines.
struct MultiPassTable {
  // The tables below use designated initialisers, which C++ requires in declaration order, so a
  // field moved here must move in all three. The spans only point at the ramps, which stay valid
  // because they are constants at namespace scope.
  const char* top_state;
  const char* colour_top_state;
  const char* to_k_state;
  const char* odd_to_k_state;
  const char* odd_to_k_label;
  const char* odd_bottom_label;
  bool bottom_before_gobble;  // "KCMY Bottom of page" is the third transition
  std::span<const Step> top_printing;
  std::span<const Step> k_flush;
  uint16_t k_to_colour_ink_last;  // the colour nozzles the K-to-KCMY guard looks under
  std::span<const Step> k_to_colour;
  std::span<const Step> k_bottom;
  std::span<const Step> even_flush;
  std::span<const Step> odd_flush;
  uint16_t even_black_first, even_black_last;  // the black half of a D + 1 sweep
  uint16_t odd_black_first, odd_black_last;    // and of a D - 1 sweep
  int32_t even_ink_offset;                     // relative to D
  std::span<const Step> even_bottom;
  std::span<const Step> odd_bottom;
  uint16_t to_k_nozzle;  // no colour under nozzles G..this
  int32_t to_k_room;     // rows left before the page end
  int32_t even_to_k_offset, odd_to_k_offset;  // relative to D
  std::span<const Step> to_k;
  std::span<const Step> odd_to_k;
};

// The three-pass machine.
constexpr Step kThreeTop[] = {CAtTop(7, 22), C(5, 36, 5), C(3, 50, 3), C(1, 64, 5), K(9, 104, 0)};
// The second advance of 4 goes with a last nozzle 4 lower, 192 after 196; the other two machines'
// flushes step down the same way.
constexpr Step kThreeKFlush[] = {K(F, 196, 4), K(F, 192, 4)};
// The advances run to 32, 65, 96 and 129. Both black sweeps follow an odd sum, 65 and 129, and
// start at nozzle 8 rather than 9, as the even state's band does after its D + 1. The sums hold
// only while the page end does not shorten a step.
constexpr Step kThreeKToColour[] = {CBeforeEnd(1, 64, 32), CBeforeEnd(1, 64, 33), K(8, 199, 0),
                                    CBeforeEnd(1, 64, 31), CBeforeEnd(1, 64, 33), K(8, 135, 0)};
constexpr Step kThreeKBottom[] = {KAtEnd(), K(F, L, 4), K(F, L, 0)};
// While the ramp runs out, the last colour nozzle drops by 2 a sweep (62, 60, 58) and the last
// black one by 4 (100, 96). The advances total 5 + 3 + 5 + 3 = 16.
constexpr Step kThreeEvenFlush[] = {C(1, 62, 5), K(9, 100, 0), C(1, 60, 3), K(9, 96, 0),
                                    C(1, 58, 5), K(F, L, 0),   K(F, L, 3),  K(F, L, 0)};
// Totals 3 + 5 + 3 + 4 = 15, one row less than the even flush: the odd state follows an advance of
// D + 1, and the shorter ramp takes that extra row back.
constexpr Step kThreeOddFlush[] = {C(1, 62, 3), K(9, 100, 0), C(1, 60, 5), K(9, 96, 0),
                                   C(1, 58, 3), K(F, L, 0),   K(F, L, 4),  K(F, L, 0)};
// The even ramp makes one more advance of 5 before its sweep at the colour end; the odd ramp
// starts with that sweep.
constexpr Step kThreeEvenBottom[] = {C(1, 62, 5), K(9, 100, 0), CAtEnd(1, 64), K(9, 96, 0), C(1, 62, 5), C(1, 60, 3),
                                     K(F, 88, 0), C(1, 58, 5),  K(F, L, 0),    K(F, L, 3),  K(F, L, 0)};
constexpr Step kThreeOddBottom[] = {CAtEnd(1, 64), K(9, 104, 0), C(1, 62, 5), K(9, 100, 0), C(1, 60, 3),
                                    K(9, 96, 0),   C(1, 58, 5),  K(F, L, 0),  K(F, L, 3),   K(F, L, 0)};
// The last nozzle grows with the paper: from 104, where the odd state's band ends, each advance of
// 32 adds 32, giving 136, 168 and 200. The three advances add up to 96, the same figure as
// to_k_room.
constexpr Step kThreeToK[] = {K(9, 136, 32), K(9, 168, 32), K(9, 200, 32)};
// The first advance is 31 because the sweep before the odd state already went one row further than
// D.
constexpr Step kThreeOddToK[] = {K(9, 136, 31), K(9, 168, 32), K(9, 200, 32)};

// Both black bands are 96 nozzles long. They sit one nozzle apart, 8..103 and 9..104, in step with
// the extra row that D + 1 adds and D - 1 takes back.
constexpr MultiPassTable kThreePass{
    .top_state = "Top Of Form Pass",
    .colour_top_state = "CMY at TOF Pass",
    .to_k_state = "Begin KCMY to K transition",
    .odd_to_k_state = "Begin Odd KCMY to K transition",
    .odd_to_k_label = "Odd KCMY to K",
    .odd_bottom_label = "KCMY Bottom of page",
    .bottom_before_gobble = true,
    .top_printing = kThreeTop,
    .k_flush = kThreeKFlush,
    .k_to_colour_ink_last = 64,
    .k_to_colour = kThreeKToColour,
    .k_bottom = kThreeKBottom,
    .even_flush = kThreeEvenFlush,
    .odd_flush = kThreeOddFlush,
    .even_black_first = 8,
    .even_black_last = 103,
    .odd_black_first = 9,
    .odd_black_last = 104,
    .even_ink_offset = 0,
    .even_bottom = kThreeEvenBottom,
    .odd_bottom = kThreeOddBottom,
    .to_k_nozzle = 96,
    .to_k_room = 96,
    .even_to_k_offset = 1,
    .odd_to_k_offset = -1,
    .to_k = kThreeToK,
    .odd_to_k = kThreeOddToK,
};

// The fine machine.
constexpr Step kFineTop[] = {CAtTop(15, 22), C(13, 28, 5), C(11, 34, 3), C(9, 40, 5), C(7, 46, 3),
                             C(5, 52, 5),    C(3, 58, 3),  C(1, 64, 5),  K(73, 120, 0)};
constexpr Step kFineKFlush[] = {K(F, 116, 4), K(F, 112, 4), K(F, 108, 4)};
// The band 25..120 follows a sum of 16, and 24..119 follows 16 + 17 = 33: again one nozzle lower
// after an odd sum.
constexpr Step kFineKToColour[] = {CBeforeEnd(1, 64, 16), K(25, 120, 0), CBeforeEnd(1, 64, 17), K(24, 119, 0)};
constexpr Step kFineKBottom[] = {KAtEnd(), K(F, L, 4), K(F, L, 4), K(F, L, 4)};
// From one black sweep to the next, the last nozzle rises by 16 less the colour advance between
// them: 131 + 16 - 3 is 144, and 144 + 16 - 5 is 155. The odd flush keeps the same rule with 3 and
// 5 exchanged, so an advance cannot change without the nozzles after it.
constexpr Step kFineEvenFlush[] = {C(1, 62, 5), K(73, 131, 0), C(1, 60, 3), K(73, 144, 0), C(1, 58, 5), K(73, 155, 0),
                                   C(1, 56, 3), K(73, 168, 0), C(1, 54, 5), K(73, 179, 0), C(1, 52, 3), K(73, 192, 0),
                                   C(1, 50, 5), K(F, L, 0),    K(F, L, 3),  K(F, L, 0)};
constexpr Step kFineOddFlush[] = {C(1, 62, 3), K(73, 132, 0), C(1, 60, 5), K(73, 143, 0), C(1, 58, 3), K(73, 156, 0),
                                  C(1, 56, 5), K(73, 167, 0), C(1, 54, 3), K(73, 180, 0), C(1, 52, 5), K(73, 191, 0),
                                  C(1, 50, 3), K(F, L, 0),    K(F, L, 4),  K(F, L, 0)};
// From the sweep at the colour end onwards the steps equal those of the odd ramp, so the two tails
// belong together. Unlike a flush, colour keeps its full band 1..64 there.
constexpr Step kFineEvenBottom[] = {C(1, 62, 5), K(73, 115, 0), CAtEnd(1, 64), K(73, 132, 0), C(1, 64, 5),
                                    K(73, 143, 0), C(1, 64, 3), K(73, 156, 0), C(1, 64, 5), K(73, 167, 0),
                                    C(1, 64, 3), K(73, 180, 0), C(1, 64, 5), K(73, 191, 0), C(1, 64, 3),
                                    K(73, 204, 0), C(1, 64, 5), K(F, L, 0),    K(F, L, 3),  K(F, L, 0)};
constexpr Step kFineOddBottom[] = {CAtEnd(1, 64), K(73, 132, 0), C(1, 64, 5), K(73, 143, 0), C(1, 64, 3),
                                   K(73, 156, 0), C(1, 64, 5),   K(73, 167, 0), C(1, 64, 3), K(73, 180, 0),
                                   C(1, 64, 5),   K(73, 191, 0), C(1, 64, 3),  K(73, 204, 0), C(1, 64, 5),
                                   K(F, L, 0),    K(F, L, 3),    K(F, L, 0)};
constexpr Step kFineToK[] = {K(25, 120, 32)};
constexpr Step kFineOddToK[] = {K(25, 120, 31)};

constexpr MultiPassTable kFine{
    .top_state = "Top of Form",
    .colour_top_state = "CMY at TOF",
    .to_k_state = "KCMY to K",
    .odd_to_k_state = "KCMY Odd to K",
    .odd_to_k_label = "KCMY Odd to K",
    .odd_bottom_label = "KCMY Odd Bottom of page",
    .bottom_before_gobble = false,
    .top_printing = kFineTop,
    .k_flush = kFineKFlush,
    .k_to_colour_ink_last = 64,
    .k_to_colour = kFineKToColour,
    .k_bottom = kFineKBottom,
    .even_flush = kFineEvenFlush,
    .odd_flush = kFineOddFlush,
    .even_black_first = 72,
    .even_black_last = 119,
    .odd_black_first = 73,
    .odd_black_last = 120,
    .even_ink_offset = 1,
    .even_bottom = kFineEvenBottom,
    .odd_bottom = kFineOddBottom,
    .to_k_nozzle = 80,
    .to_k_room = 160,
    .even_to_k_offset = 0,
    .odd_to_k_offset = 0,
    .to_k = kFineToK,
    .odd_to_k = kFineOddToK,
};

// The four-pass machine: the fine machine's states with ramps of its own.
constexpr Step kFourTop[] = {CAtTop(15, 22), C(13, 28, 5), C(11, 34, 3), C(9, 40, 5), C(7, 46, 3),
                             C(5, 52, 5),    C(3, 58, 3),  C(1, 64, 5),  K(57, 120, 0)};
constexpr Step kFourKFlush[] = {K(F, 132, 4), K(F, 128, 4), K(F, 124, 4)};
// The sums 33, 48 and 65 in front of the black sweeps give the bands 8..135, 9..136 and 8..135,
// one nozzle lower after each odd sum.
constexpr Step kFourKToColour[] = {CBeforeEnd(1, 64, 16), CBeforeEnd(1, 64, 17), K(8, 135, 0), CBeforeEnd(1, 64, 15),
                                   K(9, 136, 0),          CBeforeEnd(1, 64, 17), K(8, 135, 0)};
constexpr Step kFourEvenFlush[] = {C(1, 62, 5), K(57, 131, 0), C(1, 60, 3), K(57, 144, 0), C(1, 58, 5),
                                   K(57, 155, 0), C(1, 56, 3), K(57, 168, 0), C(1, 54, 5), K(57, 179, 0),
                                   C(1, 52, 3), K(57, 192, 0), C(1, 50, 5), K(F, L, 0),    K(F, L, 0),
                                   K(F, L, 3),  K(F, L, 0)};
constexpr Step kFourOddFlush[] = {C(1, 62, 3), K(57, 132, 0), C(1, 60, 5), K(57, 143, 0), C(1, 58, 3),
                                  K(57, 156, 0), C(1, 56, 5), K(57, 167, 0), C(1, 54, 3), K(57, 180, 0),
                                  C(1, 52, 5), K(57, 191, 0), C(1, 50, 3), K(F, L, 0),    K(F, L, 0),
                                  K(F, L, 4),  K(F, L, 0)};
// With 21 steps this is the longest ramp; check any addition against the 22 items an
// ActionSequence can hold.
constexpr Step kFourEvenBottom[] = {C(1, 62, 5),   K(57, 115, 0), CAtEnd(1, 64), K(57, 132, 0), C(1, 64, 5),
                                    K(57, 143, 0), C(1, 64, 3),   K(57, 156, 0), C(1, 64, 5),   K(57, 167, 0),
                                    C(1, 64, 3),   K(57, 180, 0), C(1, 64, 5),   K(57, 191, 0), C(1, 64, 3),
                                    K(57, 204, 0), C(1, 64, 5),   K(F, L, 0),    K(F, L, 0),    K(F, L, 3),
                                    K(F, L, 0)};
constexpr Step kFourOddBottom[] = {CAtEnd(1, 64), K(57, 132, 0), C(1, 64, 5),   K(57, 143, 0), C(1, 64, 3),
                                   K(57, 156, 0), C(1, 64, 5),   K(57, 167, 0), C(1, 64, 3),   K(57, 180, 0),
                                   C(1, 64, 5),   K(57, 191, 0), C(1, 64, 3),   K(57, 204, 0), C(1, 64, 5),
                                   K(F, L, 0),    K(F, L, 0),    K(F, L, 3),    K(F, L, 0)};
constexpr Step kFourToK[] = {K(9, 136, 16)};
constexpr Step kFourOddToK[] = {K(9, 136, 15)};

// The black-only bottom ramp is the fine machine's own, so a change to kFineKBottom alters both
// machines. The black band is 57..120 in both phases, without the one-nozzle shift.
constexpr MultiPassTable kFourPass{
    .top_state = "Top of Form",
    .colour_top_state = "CMY at TOF",
    .to_k_state = "KCMY to K",
    .odd_to_k_state = "KCMY Odd to K",
    .odd_to_k_label = "KCMY Odd to K",
    .odd_bottom_label = "KCMY Odd Bottom of page",
    .bottom_before_gobble = false,
    .top_printing = kFourTop,
    .k_flush = kFourKFlush,
    .k_to_colour_ink_last = 72,
    .k_to_colour = kFourKToColour,
    .k_bottom = kFineKBottom,
    .even_flush = kFourEvenFlush,
    .odd_flush = kFourOddFlush,
    .even_black_first = 57,
    .even_black_last = 120,
    .odd_black_first = 57,
    .odd_black_last = 120,
    .even_ink_offset = 0,
    .even_bottom = kFourEvenBottom,
    .odd_bottom = kFourOddBottom,
    .to_k_nozzle = 104,
    .to_k_room = 240,
    .even_to_k_offset = 0,
    .odd_to_k_offset = 0,
    .to_k = kFourToK,
    .odd_to_k = kFourOddToK,
};

// One of the two combined-printing states: advance D + step each sweep
// and hand over to the other.
struct Phase {
  MachineState* state;
  MachineState* other;
  MachineState* to_k;
  int32_t step;  // +1 or -1
  std::span<const Step> flush;
  std::span<const Step> bottom;
  uint16_t black_first, black_last;
  // May differ from step: the three-pass even sweep advances D + 1 but looks for ink at D, while
  // the fine one looks at D + 1.
  int32_t ink_offset;  // of the sweep's own guard, relative to D
  const char* to_k_label;
  const char* bottom_label;
  int32_t to_k_offset;
};

// Adds one phase's transitions to its state: flush, guarded sweep, gobbling of blanks, change to
// black-only and a last sweep without conditions, with the bottom ramp in one of two places. Both
// sweeps lead to the other phase, so the advances D + 1 and D - 1 alternate and each pair moves
// the paper by 2D.
void AddCombinedPrinting(MachineKit& kit, const MultiPassTable& t, const Phase& ph, MachineState* smart) {
  const MachineParameters& p = kit.p();
  const int32_t advance = p.d + ph.step;
  // Strictly less, and the bottom ramp tests at-least on the same two values, so the two cannot
  // both hold. With p.d 16 and step +1, a colour end at pos + 17 belongs to the bottom ramp and
  // one at pos + 18 to the sweep.
  const MachineCondition* before_end = kit.Less(kit.Pos(advance), kit.ColourEnd());

  AddFlush(p, ph.state, 0, kit.Specs(ph.flush), 1, 0, 1, smart);
  AddKcmySweep(p, ph.state, kit.black_of_colour(), ph.black_first, ph.black_last, kit.colour(), p.g, p.h,
               kHeadMarkPlus, advance, nullptr, nullptr,
               kit.And(kit.Ink(kit.c_list(), 1, p.g, p.h, p.d + ph.ink_offset), before_end), ph.other);
  // A lambda, because the table decides whether this transition goes before or after the gobbling
  // of blanks and the change to black-only.
  auto bottom = [&] {
    AddSequence(p, ph.state, kit.Or(kit.Reach(1, 1, 64, p.d), kit.WAvail(1, 64)),
                kit.AtLeast(kit.Pos(advance), kit.ColourEnd()), kit.Specs(ph.bottom), false, {}, ph.bottom_label,
                smart);
  };
  if (t.bottom_before_gobble) bottom();
  AddGobbleBlanks(p, ph.state, p.n_c, p.n_m);
  const int32_t to_k_offset = p.d + ph.to_k_offset;
  // Leaves for black-only when no colour ink lies under nozzles p.g to to_k_nozzle and enough page
  // remains: with a room of 96, a colour end at pos + 96 is refused and one at pos + 97 accepted.
  // No steps are given here since the target state prints the ramp.
  AddSequence(p, ph.state, kit.Or(kit.Reach(1, 1, t.to_k_nozzle, to_k_offset), kit.Avail(1, t.to_k_nozzle)),
              kit.And(kit.Not(kit.Ink(kit.c_list(), 1, p.g, t.to_k_nozzle, to_k_offset)),
                      kit.Less(kit.Pos(t.to_k_room), kit.ColourEnd())),
              {}, false, {}, ph.to_k_label, ph.to_k);
  if (!t.bottom_before_gobble) bottom();
  // Same pens and advance as the guarded sweep, but with no ink or page-end condition passed, so
  // the phases can go on alternating when the earlier transitions do not apply.
  AddKcmySweep(p, ph.state, kit.black_of_colour(), ph.black_first, ph.black_last, kit.colour(), p.g, p.h,
               kHeadMarkPlus, advance, nullptr, nullptr, nullptr, ph.other);
}

// "Gobble color", "Mark Smart Pass" and the ramp back to black-only
// sweeps.
void AddToK(MachineKit& kit, MachineState* state, std::span<const Step> ramp, const char* label,
            MachineState* k_only) {
  const MachineParameters& p = kit.p();
  AddGobbleColour(p, state, 0, static_cast<uint16_t>(p.n_k + 20), p.n_m);
  AddMarkSmartPass(p, state);
  // Both conditions are always_true, so the ramp waits for nothing of its own before it leads to
  // black-only printing.
  AddSequence(p, state, p.always_true, p.always_true, kit.Specs(ramp), false, {}, label, k_only);
}

MachineState* BuildMultiPassMachine(const MachineParameters& p, const MultiPassTable& t) {
  MachineKit kit(p);
  MachineState* top = kit.State(t.top_state);
  MachineState* colour_top = kit.State(t.colour_top_state);
  MachineState* smart = kit.State("Smart Pass");
  MachineState* k_only = kit.State("K-only printing");
  MachineState* even = kit.State("KCMY printing");
  MachineState* odd = kit.State("KCMY Odd printing");
  MachineState* shingled = kit.State("Enter shingled region");
  MachineState* to_k = kit.State(t.to_k_state);
  MachineState* odd_to_k = kit.State(t.odd_to_k_state);
  // All states are made before any is linked, because the links form cycles: even and odd, for
  // one, name each other as targets. One state that could not be made ends the build before a
  // transition is added.
  for (MachineState* s : {top, colour_top, smart, k_only, even, odd, shingled, to_k, odd_to_k}) {
    if (s == nullptr) return nullptr;
  }
  const uint16_t nk8 = static_cast<uint16_t>(kit.nk() + 8);

  AddColourAtTopOfForm(p, top, colour_top);
  AddGoTo(p, top, smart);

  AddGobbleBlanks(p, colour_top, p.n_c, p.n_m);
  // The advances sum to an odd number in each table, 13 for three passes (5 + 3 + 5) and 29 for
  // the other two. The ramp therefore enters the odd state, whose D - 1 follows the final 5 as it
  // would follow D + 1.
  AddSequence(p, colour_top, kit.Avail(1, 64), p.always_true, kit.Specs(t.top_printing), false, {}, "TOF Printing",
              odd);

  AddEndOfPage(p, smart);
  AddGobbleBlanks(p, smart, nk8, p.n_m);
  AddSmartPass(p, smart, p.first, p.last, 8, kit.k_list(), kit.c_list(), 15, kDirectionNearest, smart);
  // The subtractions give the first nozzle of a band ending at p.c or p.h: with p.c 200 and p.n_k
  // 32 the band is 169..200.
  AddPositionPaper(p, smart, static_cast<uint16_t>(p.c - p.n_k + 1), 0, 1, static_cast<uint16_t>(p.h - p.n_m + 1), 1,
                   1, shingled);

  // "K-only printing".
  AddFlush(p, k_only, 0, kit.Specs(t.k_flush), 0, 0, 0, smart);
  AddGobbleColour(p, k_only, 0, static_cast<uint16_t>(p.n_k + 20), p.n_m);
  // This ramp also ends on an odd sum of advances (129, 33 or 65), hence the odd state as its
  // target.
  AddSequence(p, k_only, kit.Reach(1, 1, 64, 4 * p.d), kit.Ink(kit.c_list(), 1, p.g, t.k_to_colour_ink_last, p.a),
              kit.Specs(t.k_to_colour), true, kit.c_list(), "K to KCMY Odd Transition", odd);
  AddSequence(p, k_only, kit.Or(kit.Reach(0, 0, kLastNozzle, p.a), kit.WAvail(0, kit.nk())),
              kit.And(kit.AtLeast(kit.Pos(p.a), kit.BlackEnd()),
                      kit.Not(kit.Ink(kit.c_list(), 0, kFirstNozzle, kLastNozzle, p.a))),
              kit.Specs(t.k_bottom), false, {}, "K-only Bottom of page", smart);
  AddMarkSmartPass(p, k_only);
  AddNoDataTransition(p, k_only, kit.k_list(), 0, p.b, p.c, p.a, smart);
  AddKOnlySweep(p, k_only, kit.black(), p.b, p.c, kHeadMarkPlus, p.a, nullptr, nullptr, nullptr, k_only);

  AddCombinedPrinting(kit, t,
                      {even, odd, to_k, +1, t.even_flush, t.even_bottom, t.even_black_first, t.even_black_last,
                       t.even_ink_offset, "KCMY to K", "KCMY Bottom of page", t.even_to_k_offset},
                      smart);
  AddCombinedPrinting(kit, t,
                      {odd, even, odd_to_k, -1, t.odd_flush, t.odd_bottom, t.odd_black_first, t.odd_black_last, -1,
                       t.odd_to_k_label, t.odd_bottom_label, t.odd_to_k_offset},
                      smart);

  // "Enter shingled region".
  AddKcmySweep(p, shingled, kit.black_of_colour(), p.e, p.f, kit.colour(), p.g, p.h, kHeadAtRows, 0, nullptr,
               kit.Or(kit.Reach(0, 0, kLastNozzle, 0), kit.Or(kit.Avail(0, kit.nk()), kit.Avail(1, 64))),
               kit.Ink(kit.c_list(), 0, kFirstNozzle, kLastNozzle, 0), even);
  // Without colour ink in reach, the shingled state prints black alone and goes on to black-only
  // sweeps instead of the even phase.
  AddKOnlySweep(p, shingled, kit.black(), p.b, p.c, kHeadMarkPlus, 0, nullptr, nullptr, nullptr, k_only);

  AddToK(kit, to_k, t.to_k, "KCMY to K Transition", k_only);
  AddToK(kit, odd_to_k, t.odd_to_k, "KCMY Odd to K Transition", k_only);
  return top;
}

}  // namespace

// The returned top state is the node from which polling of the machine starts.
MachineState* BuildThreePassMachine(const MachineParameters& p) { return BuildMultiPassMachine(p, kThreePass); }
MachineState* BuildFineMachine(const MachineParameters& p) { return BuildMultiPassMachine(p, kFine); }
MachineState* BuildFourPassMachine(const MachineParameters& p) { return BuildMultiPassMachine(p, kFourPass); }
