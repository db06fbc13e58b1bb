/*
 * Checks how a small state machine of guarded transitions behaves when polled, using guards and
 * actions that count their own calls. A poll calls Run on the current node and hands it the
 * address of the current pointer, so the node can name what runs next; the call yields a sweep
 * record or null. The tests wire states together from arena-made nodes, poll, then read the
 * counters and the current pointer to see what ran and where the machine stands. The last two
 * tests evaluate conditions and computed values directly, without polling.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/device/machine_actions.h"
#include "engine/device/machine_conditions.h"
#include "engine/device/machine_node.h"
#include "engine/device/machine_values.h"
#include "engine/device/mode_arena.h"
#include "engine/device/pen_layout.h"
#include "engine/device/raster_store.h"
#include "engine/device/sweep_record.h"

namespace {

// A guard that answers what the test sets and counts its evaluations.
class CountingCondition : public MachineCondition {
 public:
  explicit CountingCondition(bool value) : value(value) {}
  int32_t Evaluate() const override {
    ++evaluations;
    return value ? 1 : 0;
  }
  bool value;
  // Mutable because Evaluate is const in the interface but still has to count.
  mutable int evaluations = 0;
};

// An action that runs `stay` polls before it finishes and then answers a
// record (with `sweep`) or none; counts its runs.
class CountingAction : public MachineNode {
 public:
  CountingAction(bool sweep, int stay = 0) : sweep(sweep), stay(stay) {}
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout&, MachineNode** current) override {
    ++runs;
    // finished_runs keeps the run count of the last finish, so the delay starts afresh on each
    // reuse. With stay 2, runs 1 and 2 are unfinished and run 3 finishes; the next finish is run
    // 6.
    const bool finished = runs > stay + finished_runs;
    *current = finished ? nullptr : this;
    if (finished) finished_runs = runs;
    // Null has two meanings here, still running or finished without a sweep; only *current tells
    // them apart.
    if (!finished || !sweep) return nullptr;
    return std::make_unique<SweepRecord>(&store, runs, 0, 0, std::span<const RowWindow>(),
                                         std::span<const SweepPen>());
  }
  bool sweep;
  int stay;
  int runs = 0;
  int finished_runs = 0;
};

// The nodes are raw pointers from the arena, which the tests never delete; they must not be used
// after the fixture is gone.
struct MachineTest : ::testing::Test {
  RasterStore store{nullptr};
  PenLayout layout;
  ModeArena arena;
  MachineNode* current = nullptr;

  CountingCondition* Cond(bool v) { return arena.Make<CountingCondition>(v); }
  CountingAction* Act(bool sweep, int stay = 0) { return arena.Make<CountingAction>(sweep, stay); }
  // Run may overwrite the very pointer it was called through. Once that is null the machine has
  // ended, and further polls give null without calling a node.
  std::unique_ptr<SweepRecord> Poll() { return current != nullptr ? current->Run(store, layout, &current) : nullptr; }
};

TEST_F(MachineTest, AFalseReadyGuardStopsTheScanAndTheNextScanResumesThere) {
  MachineState* s = arena.Make<MachineState>("S");
  CountingCondition* ready0 = Cond(true);
  CountingCondition* fire0 = Cond(false);
  CountingCondition* ready1 = Cond(false);
  CountingCondition* ready2 = Cond(true);
  CountingAction* act1 = Act(true);
  s->AddTransition(ready0, fire0, Act(true), s, "zero");
  s->AddTransition(ready1, Cond(true), act1, s, "one");
  s->AddTransition(ready2, Cond(true), Act(true), s, "two");
  current = s;

  // Transition 0 is ready but does not fire, so the scan passes on to transition 1, whose false
  // ready guard stops it there.
  EXPECT_EQ(Poll(), nullptr);
  EXPECT_EQ(current, s);
  EXPECT_EQ(s->resume_index(), 1);
  EXPECT_EQ(ready2->evaluations, 0);  // later transitions are not looked at
  EXPECT_EQ(Poll(), nullptr);
  EXPECT_EQ(ready0->evaluations, 1);  // the scan resumed at transition 1

  ready1->value = true;
  auto r = Poll();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(act1->runs, 1);
  EXPECT_EQ(current, s);
  // Entering the state again reset it: the next scan starts at 0.
  EXPECT_EQ(s->resume_index(), 0);
  Poll();
  EXPECT_EQ(ready0->evaluations, 2);
}

// Without a sweep to hand back, one poll carries on through A and B and ends only at C, whose
// action gives a record.
TEST_F(MachineTest, ActionsWithoutSweepRunOnIntoTheTargetsWithinOnePoll) {
  MachineState* a = arena.Make<MachineState>("A");
  MachineState* b = arena.Make<MachineState>("B");
  MachineState* c = arena.Make<MachineState>("C");
  CountingAction* to_b = Act(false);
  CountingAction* to_c = Act(false);
  CountingAction* print = Act(true);
  a->AddTransition(Cond(true), Cond(true), to_b, b, "");
  b->AddTransition(Cond(true), Cond(true), to_c, c, "");
  c->AddTransition(Cond(true), Cond(true), print, c, "");
  current = a;
  auto r = Poll();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(to_b->runs, 1);
  EXPECT_EQ(to_c->runs, 1);
  EXPECT_EQ(print->runs, 1);
  EXPECT_EQ(current, c);
}

TEST_F(MachineTest, AnUnfinishedActionKeepsTheStateAndRunsAgainWithoutRescanning) {
  MachineState* s = arena.Make<MachineState>("S");
  CountingCondition* ready = Cond(true);
  // Two unfinished runs, then a third that finishes with the record.
  CountingAction* slow = Act(true, 2);
  s->AddTransition(ready, Cond(true), slow, s, "");
  current = s;
  EXPECT_EQ(Poll(), nullptr);
  EXPECT_EQ(Poll(), nullptr);
  // Still 1 after two polls: the second poll went straight to the running action instead of asking
  // the guards again.
  EXPECT_EQ(ready->evaluations, 1);
  EXPECT_TRUE(s->active());
  EXPECT_NE(Poll(), nullptr);
  EXPECT_EQ(slow->runs, 3);
}

TEST_F(MachineTest, ATransitionWithoutTargetEndsTheMachine) {
  MachineState* s = arena.Make<MachineState>("S");
  CountingAction* end = Act(false);
  s->AddTransition(Cond(true), Cond(true), end, nullptr, "End of page");
  current = s;
  EXPECT_EQ(Poll(), nullptr);
  EXPECT_EQ(current, nullptr);
  // This null comes from the null check in Poll, so the end action is not run a second time.
  EXPECT_EQ(Poll(), nullptr);
  EXPECT_EQ(end->runs, 1);
}

// The state targets itself and its action never sweeps, so running on within one poll would never
// end. The poll must give up after a bounded number of rounds, leaving the machine in the same
// state; the test fixes only the range, above 1 and below 1000 runs.
TEST_F(MachineTest, ALoopThatNeverPrintsEndsThePollNotTheStack) {
  MachineState* s = arena.Make<MachineState>("S");
  CountingAction* nothing = Act(false);
  s->AddTransition(Cond(true), Cond(true), nothing, s, "");
  current = s;
  EXPECT_EQ(Poll(), nullptr);
  EXPECT_EQ(current, s);
  EXPECT_GT(nothing->runs, 1);
  EXPECT_LT(nothing->runs, 1000);
}

TEST_F(MachineTest, ASequenceReturnsItsItemsSweepAndContinuesWithTheNextItemNextPoll) {
  ActionSequence* seq = arena.Make<ActionSequence>();
  CountingAction* first = Act(false);
  CountingAction* second = Act(true);
  CountingAction* third = Act(true);
  seq->Add(first);
  seq->Add(second);
  seq->Add(third);
  MachineState* s = arena.Make<MachineState>("S");
  MachineState* t = arena.Make<MachineState>("T");
  s->AddTransition(Cond(true), Cond(true), seq, t, "");
  current = s;

  // The first item has no sweep, so the second runs in the same poll; its record ends the poll
  // before the third is reached.
  auto r = Poll();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(first->runs, 1);
  EXPECT_EQ(second->runs, 1);
  EXPECT_EQ(third->runs, 0);
  EXPECT_EQ(current, s);  // the sequence still runs
  r = Poll();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(third->runs, 1);
  EXPECT_EQ(current, t);  // finished with a sweep: the target runs next poll
  // The index is back at the start, so the sequence can be run again from its first item.
  EXPECT_EQ(seq->index(), 0);
}

TEST_F(MachineTest, AStateHoldsTenTransitionsAndASequenceTwentyTwoItems) {
  MachineState* s = arena.Make<MachineState>("S");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(s->AddTransition(Cond(true), Cond(true), Act(false), s, "")) << i;
  // The eleventh transition is refused by a false return, so code that builds larger states has to
  // check the result.
  EXPECT_FALSE(s->AddTransition(Cond(true), Cond(true), Act(false), s, ""));
  ActionSequence* seq = arena.Make<ActionSequence>();
  for (int i = 0; i < 22; ++i) EXPECT_TRUE(seq->Add(Act(false))) << i;
  EXPECT_FALSE(seq->Add(Act(false)));
}

TEST_F(MachineTest, ConditionsCombineLazily) {
  CountingCondition* t = Cond(true);
  CountingCondition* f = Cond(false);
  EXPECT_EQ(AnyOf(t, f).Evaluate(), 1);
  EXPECT_EQ(f->evaluations, 0);
  EXPECT_EQ(AllOf(f, t).Evaluate(), 0);
  // Still the one evaluation made by AnyOf: the false first operand settled AllOf without asking
  // t.
  EXPECT_EQ(t->evaluations, 1);
  EXPECT_EQ(Negation(f).Evaluate(), 1);
}

TEST_F(MachineTest, ExtremeAndAlignedValues) {
  int32_t mark = 10;
  MarkPlus a(5, &mark);
  MarkPlus b(-3, &mark);
  ExtremeValue lowest;
  // With no candidates added the answer is the kNone marker, not a number to use.
  EXPECT_EQ(lowest.Evaluate(), ExtremeValue::kNone);
  lowest.Add(&a, nullptr, kExtremeLower);
  lowest.Add(&b, nullptr, kExtremeLower);
  // The candidates are 10 + 5 = 15 and 10 - 3 = 7.
  EXPECT_EQ(lowest.Evaluate(), 7);
  ExtremeValue highest;
  AlwaysFalse off;
  highest.Add(&a, &off, kExtremeRaise);
  EXPECT_EQ(highest.Evaluate(), ExtremeValue::kNone);
  highest.Add(&b, nullptr, kExtremeRaise);
  // The 15 is still shut out by its false guard, so the highest is 7.
  EXPECT_EQ(highest.Evaluate(), 7);
  EXPECT_EQ(AlignedValue(&a, 0, -4, 0).Evaluate(), 12);
  // 15 + 3 = 18, cut down to a multiple of 4, is 16; without the 3 added, 15 gave 12.
  EXPECT_EQ(AlignedValue(&a, 3, -4, 0).Evaluate(), 16);
  // The values read the mark through its pointer when evaluated, so b now gives -9 - 3 = -12,
  // already a multiple of 4.
  mark = -9;
  EXPECT_EQ(AlignedValue(&b, 0, -4, 0).Evaluate(), -12);
}

}  // namespace
