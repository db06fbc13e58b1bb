/*
 * Runs a machine of states by polling: a poll scans the current state's transitions, runs the
 * chosen action and moves on to its target, handing back at most one sweep. Nodes report what to
 * run next through the current pointer, where null means finished. Progress is kept in the objects
 * between polls, so a state is reset when a transition enters it.
 */
#include "engine/device/machine_node.h"

#include "engine/device/sweep_record.h"

MachineNode::~MachineNode() = default;
MachineCondition::~MachineCondition() = default;
MachineValue::~MachineValue() = default;
RowRangeSource::~RowRangeSource() = default;

bool MachineState::AddTransition(const MachineCondition* ready, const MachineCondition* fire, MachineNode* action,
                                 MachineState* target, std::string label) {
  // A full table refuses the transition and stays unchanged, so callers need to check the result.
  if (count_ >= kMaxTransitions) return false;
  transitions_[count_++] = Transition{ready, fire, action, target, std::move(label)};
  return true;
}

void MachineState::Reset() {
  active_ = 0;
  resume_ = 0;
  current_action_ = nullptr;
  pending_target_ = nullptr;
}

std::unique_ptr<SweepRecord> MachineState::Run(RasterStore& store, const PenLayout& layout, MachineNode** current) {
  return RunEntered(store, layout, current, 0);
}

namespace {
// A missing guard (its object could not be made) holds the machine back
// rather than letting a transition fire on nothing.
bool Holds(const MachineCondition* c) { return c != nullptr && c->Evaluate() != 0; }
}  // namespace

std::unique_ptr<SweepRecord> MachineState::RunEntered(RasterStore& store, const PenLayout& layout,
                                                      MachineNode** current, int entered) {
  *current = this;
  if (active_ == 0) {
    // Order matters: a transition that isn't ready blocks those after it, and the next poll
    // resumes there. One that is ready but doesn't fire is passed over.
    for (uint8_t i = resume_; i < count_; ++i) {
      const Transition& t = transitions_[i];
      if (!Holds(t.ready)) {
        resume_ = i;
        break;
      }
      if (Holds(t.fire)) {
        active_ = 1;
        current_action_ = t.action;
        pending_target_ = t.target;
        break;
      }
    }
  }
  if (active_ == 0) return nullptr;

  std::unique_ptr<SweepRecord> result;
  if (current_action_ != nullptr) {
    result = current_action_->Run(store, layout, &current_action_);
    if (current_action_ != nullptr) return result;
  }
  // Copied first because a state may target itself, and Reset clears pending_target_.
  MachineState* target = pending_target_;
  if (target == nullptr) {
    *current = nullptr;
    return result;
  }
  target->Reset();
  // A sweep goes back before the target runs, and the entry cap stops a loop of states without
  // sweeps from recursing endlessly.
  if (result != nullptr || entered + 1 >= kMaxStatesPerPoll) {
    *current = target;
    return result;
  }
  return target->RunEntered(store, layout, current, entered + 1);
}

bool ActionSequence::Add(MachineNode* node) {
  if (count_ >= kMaxItems) return false;
  items_[count_++] = node;
  return true;
}

std::unique_ptr<SweepRecord> ActionSequence::Run(RasterStore& store, const PenLayout& layout, MachineNode** current) {
  if (count_ == 0) {
    *current = nullptr;
    return nullptr;
  }
  if (current_ == nullptr) {
    current_ = items_[0];
    index_ = 0;
  }
  std::unique_ptr<SweepRecord> result;
  for (;;) {
    // A missing item counts as one that finished without a sweep.
    if (current_ != nullptr) result = current_->Run(store, layout, &current_);
    if (current_ != nullptr) break;
    if (++index_ >= count_) {
      // current_ is already null here, so a later Run starts again from item 0.
      index_ = 0;
      *current = nullptr;
      return result;
    }
    current_ = items_[index_];
    // Looping on would let the next item's result overwrite this sweep.
    if (result != nullptr) break;
  }
  *current = this;
  return result;
}
