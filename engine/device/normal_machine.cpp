/*
 * Wires up two state graphs and returns the top-of-form state of each as the way in, or null when
 * a state could not be made. The states point at one another in loops, so a builder creates them
 * all first, then adds the shared top-of-form and smart-pass transitions, and then those of its
 * own printing states. Nozzle limits and paper advances come from the machine parameters, pens,
 * ink lists and conditions from the kit. The graphs differ mainly in how combined printing returns
 * to black: through two states in the first, through one in the one-pass machine.
 */
#include <array>

#include "engine/device/machine_builders.h"
#include "engine/device/machine_fragments.h"
#include "engine/device/machine_kit.h"
#include "engine/device/machine_node.h"
#include "engine/device/sweep_record.h"

// The two normal-mode machines: colour at the top of the form first, then
// full-height black sweeps over blank gaps ("Smart Pass"), and combined
// ("KCMY printing") or black-only ("K-only printing") shingled sweeps as
// colour begins and ends.

namespace {

using P = StepPen;
using H = StepHead;

// Transitions name their target by pointer, so the whole set exists before the first one is added
// and is handed round as one value.
struct NormalStates {
  MachineState* top = nullptr;
  MachineState* cmy_at_top = nullptr;
  MachineState* top_to_kcmy = nullptr;
  MachineState* smart = nullptr;
  MachineState* k_only = nullptr;
  MachineState* kcmy = nullptr;
  MachineState* shingled = nullptr;
};

// Checked before any transition is added, so none is given a null source or target from this set.
bool Made(const NormalStates& s) {
  return s.top != nullptr && s.cmy_at_top != nullptr && s.top_to_kcmy != nullptr && s.smart != nullptr &&
         s.k_only != nullptr && s.kcmy != nullptr && s.shingled != nullptr;
}

// "Top of Form", "CMY at TOF", "TOF to KCMY Transition" and "Smart Pass",
// which both machines share; the paper is positioned for black nozzle
// `position_nozzle`.
void AddTopOfFormAndSmartPass(MachineKit& kit, const NormalStates& s, uint16_t position_nozzle) {
  // From the top the machine goes either to the colour pass or straight to the smart pass. The
  // colour branch runs through top_to_kcmy into kcmy and bypasses smart; the smart branch loops on
  // itself until the paper is positioned, then enters shingled.
  const MachineParameters& p = kit.p();
  AddColourAtTopOfForm(p, s.top, s.cmy_at_top);
  AddGoTo(p, s.top, s.smart);

  AddGobbleBlanks(p, s.cmy_at_top, p.n_c, p.n_m);
  // Prints with 32 colour nozzles, 3 to 34. The state it leads to advances by 4 and goes over to
  // the full colour range G..H.
  AddSequence(p, s.cmy_at_top, p.colour_fill, p.always_true, kit.Specs({{P::kColour, 3, 34, H::kColourTop, 0}}), false,
              {}, "TOF Pass 1", s.top_to_kcmy);

  AddKcmySweep(p, s.top_to_kcmy, kit.black_of_colour(), p.e, p.f, kit.colour(), p.g, p.h, kHeadMarkPlus, 4, nullptr,
               nullptr, nullptr, s.kcmy);

  AddEndOfPage(p, s.smart);
  // The sum is an int in C++, hence the cast back to the 16-bit parameter type.
  AddGobbleBlanks(p, s.smart, static_cast<uint16_t>(kit.nk() + 8), p.n_m);
  AddSmartPass(p, s.smart, p.first, p.last, 8, kit.k_list(), kit.c_list(), 15, kDirectionNearest, s.smart);
  // This already brings the paper to its place, which is why the sweeps that leave the shingled
  // state use an advance of 0.
  AddPositionPaper(p, s.smart, position_nozzle, 0, 1, 33, 1, 1, s.shingled);
}

// A state that could not be made stays null here; the builders find it through Made.
NormalStates MakeStates(MachineKit& kit) {
  NormalStates s;
  s.top = kit.State("Top of Form");
  s.cmy_at_top = kit.State("CMY at TOF");
  s.top_to_kcmy = kit.State("TOF to KCMY Transition");
  s.smart = kit.State("Smart Pass");
  s.k_only = kit.State("K-only printing");
  s.kcmy = kit.State("KCMY printing");
  s.shingled = kit.State("Enter shingled region");
  return s;
}

// "K-only Bottom of page": the black pen reaches the page end with no
// colour under it.
void AddKOnlyBottom(MachineKit& kit, MachineState* state, std::span<const SweepSpec> specs, MachineState* target) {
  const MachineParameters& p = kit.p();
  // Both conditions look at pos+A, the advance of the regular K-only sweep, so the page end is
  // noticed before that sweep would run past it.
  const MachineCondition* ready = kit.Or(kit.Reach(0, 0, kLastNozzle, p.a), kit.WAvail(0, kit.nk()));
  // Colour ink under any black nozzle blocks this exit, so that colour near the page end is left
  // to the combined sweeps.
  const MachineCondition* fire = kit.And(kit.AtLeast(kit.Pos(p.a), kit.BlackEnd()),
                                         kit.Not(kit.Ink(kit.c_list(), 0, kFirstNozzle, kLastNozzle, p.a)));
  AddSequence(p, state, ready, fire, specs, false, {}, "K-only Bottom of page", target);
}

// "KCMY Bottom of page": the colour pen reaches the page end.
void AddKcmyBottom(MachineKit& kit, MachineState* state, std::span<const SweepSpec> specs, MachineState* target) {
  const MachineParameters& p = kit.p();
  // Unlike the K-only bottom there is no ink test: reaching the colour end at pos+D, the advance
  // of the regular combined sweep, is enough.
  const MachineCondition* ready = kit.Or(kit.Reach(1, 1, 64, p.d), kit.WAvail(1, 64));
  AddSequence(p, state, ready, kit.AtLeast(kit.Pos(p.d), kit.ColourEnd()), specs, false, {}, "KCMY Bottom of page",
              target);
}

// "Gobble color", "Mark Smart Pass", "Flush" and a "K-only sweep" of
// nozzles B..last at pos+D: the two states that hand combined printing
// back to black-only printing.
void AddKcmyToK(MachineKit& kit, MachineState* state, uint16_t last, MachineState* smart, MachineState* k_only_target) {
  const MachineParameters& p = kit.p();
  AddGobbleColour(p, state, 0, static_cast<uint16_t>(p.n_k + 20), p.n_m);
  AddMarkSmartPass(p, state);
  // Black nozzles are one row apart, so after an advance of 4 nozzle C-4 stands over the row that
  // nozzle C was over. Ending the range there keeps the flush from reaching beyond the rows of the
  // sweep before it.
  const std::vector<SweepSpec> flush = kit.Specs({{P::kBlack, p.b, static_cast<uint16_t>(p.c - 4), H::kPos, 4}});
  AddFlush(p, state, 0, flush, 0, 0, 0, smart);
  AddKOnlySweep(p, state, kit.black(), p.b, last, kHeadMarkPlus, p.d, nullptr, nullptr, nullptr, k_only_target);
}

}  // namespace

MachineState* BuildNormalMachine(const MachineParameters& p) {
  MachineKit kit(p);
  NormalStates s = MakeStates(kit);
  // Follows a sweep with colour nozzles 3 to 34, just as top_to_kcmy follows the first colour
  // pass. Both advance by 4, print G..H and continue in kcmy.
  MachineState* special = kit.State("KCMY special start");
  MachineState* begin = kit.State("Begin KCMY to K transition");
  MachineState* next = kit.State("Continue KCMY to K transition");
  // The three states made only for this machine are not part of NormalStates, so Made does not
  // cover them.
  if (!Made(s) || special == nullptr || begin == nullptr || next == nullptr) return nullptr;
  // Black nozzle F+1 is the first one past the range E..F that prints together with colour; the
  // one-pass machine positions on p.first instead.
  AddTopOfFormAndSmartPass(kit, s, static_cast<uint16_t>(p.f + 1));
  const PenRecord& k_pen = kit.black();
  const PenRecord& kc_pen = kit.black_of_colour();
  const PenRecord& c_pen = kit.colour();
  const uint16_t e = p.e;
  const uint16_t f = p.f;

  // "K-only printing".
  AddFlush(p, s.k_only, 0, kit.Specs({{P::kBlack, p.b, static_cast<uint16_t>(p.c - 4), H::kPos, 4}}), 0, 0, 0, s.smart);
  AddGobbleColour(p, s.k_only, 0, static_cast<uint16_t>(p.n_k + 20), p.n_m);
  const uint16_t b_plus_a = static_cast<uint16_t>(p.b + p.a);
  // This condition is the one of the next call plus ink under colour nozzles 1 to 32, so wherever
  // it holds the next one holds too. Keep the narrower call in front. It prints with the upper
  // nozzles 3 to 34 and goes through the special start.
  AddKcmySweep(p, s.k_only, kc_pen, e, f, c_pen, 3, 34, kHeadMarkPlus, p.a, kit.ColourEnd(), kit.Reach(1, 0, 270, p.a),
               kit.And(kit.Ink(kit.c_list(), 0, b_plus_a, 270, p.a), kit.Ink(kit.c_list(), 1, 1, 32, p.a)), special);
  // Without the extra ink test the lower half of the colour pen, nozzles 33 to 64, starts the
  // colour, and kcmy can follow directly.
  AddKcmySweep(p, s.k_only, kc_pen, e, f, c_pen, 33, 64, kHeadMarkPlus, p.a, kit.ColourEnd(), kit.Reach(1, 0, 270, p.a),
               kit.Ink(kit.c_list(), 0, b_plus_a, 270, p.a), s.kcmy);
  // The whole black pen sweeps twice, at the black end and 4 further on; the one-pass machine
  // makes do with the first of these.
  AddKOnlyBottom(kit, s.k_only,
                 kit.Specs({{P::kBlack, kFirstNozzle, kLastNozzle, H::kBlackEnd, 0},
                            {P::kBlack, kFirstNozzle, kLastNozzle, H::kPos, 4}}),
                 s.smart);
  AddMarkSmartPass(p, s.k_only);
  AddNoDataTransition(p, s.k_only, kit.k_list(), 0, p.b, p.c, p.a, s.smart);
  AddKOnlySweep(p, s.k_only, k_pen, p.b, p.c, kHeadMarkPlus, p.a, nullptr, nullptr, nullptr, s.k_only);

  // "KCMY printing".
  AddKcmySweep(p, s.kcmy, kc_pen, e, f, c_pen, p.g, p.h, kHeadMarkPlus, p.d, nullptr, nullptr,
               kit.And(kit.Ink(kit.c_list(), 1, 1, 64, p.d), kit.Less(kit.Pos(p.d), kit.ColourEnd())), s.kcmy);
  // Colour finishes first and black catches up: the closing sweeps use the whole black pen, so
  // that the page can be left to the smart pass.
  AddKcmyBottom(kit, s.kcmy,
                kit.Specs({{P::kColour, p.g, p.h, H::kColourEnd, 0},
                           {P::kBlackOfColour, e, f, H::kPos, 0},
                           {P::kColour, p.g, p.h, H::kPos, 4},
                           {P::kBlackOfColour, kFirstNozzle, static_cast<uint16_t>(f + p.d - 4), H::kPos, 0},
                           {P::kBlackOfColour, kFirstNozzle, kLastNozzle, H::kPos, 4},
                           {P::kBlackOfColour, kFirstNozzle, kLastNozzle, H::kPos, 4}}),
                s.smart);
  AddGobbleBlanks(p, s.kcmy, p.n_c, p.n_m);
  // The colour pen has 64 nozzles, so testing up to 98 looks ahead of it. At the colour pitch of 2
  // rows, 98 nozzles span 196 rows, the distance used in the page-end test. The empty sweep list
  // means the state changes without printing.
  AddSequence(p, s.kcmy, kit.Or(kit.Reach(1, 1, 98, p.d), kit.Avail(1, 98)),
              kit.And(kit.Not(kit.Ink(kit.c_list(), 1, 1, 98, p.d)), kit.Less(kit.Pos(196), kit.ColourEnd())), {},
              false, {}, "KCMY to K", begin);
  // The same sweep as the first one of this state but without conditions, so the state has a way
  // on when no other transition applies.
  AddKcmySweep(p, s.kcmy, kc_pen, e, f, c_pen, p.g, p.h, kHeadMarkPlus, p.d, nullptr, nullptr, nullptr, s.kcmy);

  // "Enter shingled region".
  AddKcmySweep(p, s.shingled, kc_pen, e, f, c_pen, p.g, p.h, kHeadAtRows, 0, nullptr,
               kit.Or(kit.Reach(0, 0, kLastNozzle, 0), kit.Or(kit.Avail(0, kit.nk()), kit.Avail(1, 64))),
               kit.Ink(kit.c_list(), 0, kFirstNozzle, kLastNozzle, 0), s.kcmy);
  // Taken when the black pen sees no colour ink at the present position.
  AddKOnlySweep(p, s.shingled, k_pen, p.b, p.c, kHeadMarkPlus, 0, nullptr, nullptr, nullptr, s.k_only);

  // "KCMY special start".
  AddKcmySweep(p, special, kc_pen, e, f, c_pen, p.g, p.h, kHeadMarkPlus, 4, kit.ColourEnd(), nullptr, nullptr, s.kcmy);

  // The two states that hand combined printing back to black.
  AddKcmyToK(kit, begin, static_cast<uint16_t>(p.c - p.d), s.smart, next);
  // The first hand-over sweep stops at nozzle C-D and the second runs to C, so the black range
  // grows back to full in two advances of D. With C at 300 and D at 64 the first would end at 236.
  // A flush in either state leads to smart instead.
  AddKcmyToK(kit, next, p.c, s.smart, s.k_only);
  return s.top;
}

MachineState* BuildNormalOnePassMachine(const MachineParameters& p) {
  MachineKit kit(p);
  NormalStates s = MakeStates(kit);
  MachineState* to_k = kit.State("KCMY to K transition");
  if (!Made(s) || to_k == nullptr) return nullptr;
  AddTopOfFormAndSmartPass(kit, s, p.first);
  const PenRecord& k_pen = kit.black();
  const PenRecord& kc_pen = kit.black_of_colour();
  const PenRecord& c_pen = kit.colour();
  const uint16_t e = p.e;
  const uint16_t f = p.f;
  // Subtracts the advances of all passes but one from the pen height. With 300 nozzles, p_k 2 and
  // n_k 150 this gives 300 - 150 + 8 = 158; with p_k 1 it is 308, the nk() + 8 of the smart-pass
  // state.
  const uint16_t gobble_rows = static_cast<uint16_t>(kit.nk() - (p.p_k - 1) * p.n_k + 8);

  // "K-only printing".
  AddGobbleBlanks(p, s.k_only, gobble_rows, p.n_m);
  AddSmartPass(p, s.k_only, p.first, p.last, 8, kit.k_list(), kit.c_list(), 20, kDirectionIncreasing, s.smart);
  // The black ink test begins at nozzle B here, not at B+A as in the other machine, and a single
  // transition serves all colour starts.
  AddKcmySweep(p, s.k_only, kc_pen, e, f, c_pen, p.g, p.h, kHeadMarkPlus, p.d, kit.ColourEnd(),
               kit.Reach(1, 0, 270, p.a), kit.Ink(kit.c_list(), 0, p.b, 270, p.a), s.kcmy);
  AddFlush(p, s.k_only, kit.nk(), kit.Specs({{P::kBlack, kFirstNozzle, kLastNozzle, H::kPos, p.a}}), 0, 64, 1, s.smart);
  AddKOnlyBottom(kit, s.k_only, kit.Specs({{P::kBlack, kFirstNozzle, kLastNozzle, H::kBlackEnd, 0}}), s.smart);
  AddNoDataTransition(p, s.k_only, kit.k_list(), 0, p.b, p.c, p.a, s.smart);
  AddKOnlySweep(p, s.k_only, k_pen, p.b, p.c, kHeadMarkPlus, p.a, nullptr, nullptr, nullptr, s.k_only);

  // "KCMY printing".
  AddSequence(p, s.kcmy, p.colour_fill, kit.Not(kit.Ink(kit.c_list(), 1, 1, 64, p.d)), {}, false, {}, "KCMY to K",
              to_k);
  AddKcmyBottom(kit, s.kcmy,
                kit.Specs({{P::kColour, p.g, p.h, H::kColourEnd, 0},
                           {P::kBlackOfColour, e, f, H::kPos, 0},
                           {P::kColour, 31, 62, H::kPos, 4},
                           {P::kBlackOfColour, kFirstNozzle, kLastNozzle, H::kPos, 0},
                           {P::kBlackOfColour, kFirstNozzle, kLastNozzle, H::kPos, 0}}),
                s.smart);
  AddKcmySweep(p, s.kcmy, kc_pen, e, f, c_pen, p.g, p.h, kHeadMarkPlus, p.d, nullptr, nullptr, nullptr, s.kcmy);

  // "Enter shingled region".
  AddKcmySweep(p, s.shingled, kc_pen, e, f, c_pen, p.g, p.h, kHeadMarkPlus, 0, nullptr, nullptr,
               kit.Ink(kit.c_list(), 1, 1, 64, 0), s.kcmy);
  AddKOnlySweep(p, s.shingled, k_pen, p.b, p.c, kHeadMarkPlus, 0, nullptr, nullptr, nullptr, s.k_only);

  // "KCMY to K transition".
  AddGobbleBlanks(p, to_k, gobble_rows, p.n_m);
  AddSmartPass(p, to_k, p.first, p.last, 8, kit.k_list(), kit.c_list(), 20, kDirectionIncreasing, s.smart);
  // The sweep before this was a combined one, so the paper still moves by D once; from k_only on
  // the advance is A.
  AddKOnlySweep(p, to_k, k_pen, p.b, p.c, kHeadMarkPlus, p.d, nullptr, nullptr, nullptr, s.k_only);
  return s.top;
}
