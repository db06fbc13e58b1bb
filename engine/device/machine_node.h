#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/device/row_window.h"
#include "engine/prncore_api.h"

class PenLayout;
class RasterStore;
class SweepRecord;

// A node of a sweep state machine: a state or an action. Machines are
// polled; each run returns at most one sweep and leaves in `current` the
// node the next poll must run (none when the node has finished).
class PRNCORE_API MachineNode {
 public:
  virtual ~MachineNode();
  virtual std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) = 0;
};

class PRNCORE_API MachineCondition {
 public:
  virtual ~MachineCondition();
  virtual int32_t Evaluate() const = 0;
};

// A signed grid-row number.
class PRNCORE_API MachineValue {
 public:
  virtual ~MachineValue();
  virtual int32_t Evaluate() const = 0;
};

class PRNCORE_API RowRangeSource {
 public:
  virtual ~RowRangeSource();
  virtual void SetPlane(uint8_t plane) = 0;
  virtual RowWindow GetWindow() const = 0;
};

class PRNCORE_API MachineState : public MachineNode {
 public:
  static constexpr uint8_t kMaxTransitions = 10;

  explicit MachineState(std::string name) : name_(std::move(name)) {}
  // False when the state already holds ten transitions.
  bool AddTransition(const MachineCondition* ready, const MachineCondition* fire, MachineNode* action,
                     MachineState* target, std::string label);
  void Reset();
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;

  const std::string& name() const { return name_; }
  uint8_t transition_count() const { return count_; }
  const std::string& label(uint8_t i) const { return transitions_[i].label; }
  MachineState* target(uint8_t i) const { return transitions_[i].target; }
  uint8_t resume_index() const { return resume_; }
  bool active() const { return active_ != 0; }

 private:
  struct Transition {
    const MachineCondition* ready = nullptr;
    const MachineCondition* fire = nullptr;
    MachineNode* action = nullptr;
    MachineState* target = nullptr;
    std::string label;
  };
  // States entered within one poll without a sweep are bounded, so that a
  // loop of transitions that print nothing ends the poll instead of the
  // stack; the next poll goes on where this one stopped.
  static constexpr int kMaxStatesPerPoll = 64;
  std::unique_ptr<SweepRecord> RunEntered(RasterStore& store, const PenLayout& layout, MachineNode** current,
                                          int entered);

  std::array<Transition, kMaxTransitions> transitions_{};
  uint8_t count_ = 0;
  MachineNode* current_action_ = nullptr;
  MachineState* pending_target_ = nullptr;
  int32_t active_ = 0;
  uint8_t resume_ = 0;
  std::string name_;
};

class PRNCORE_API ActionSequence : public MachineNode {
 public:
  static constexpr uint8_t kMaxItems = 22;

  // False when the sequence is full.
  bool Add(MachineNode* node);
  std::unique_ptr<SweepRecord> Run(RasterStore& store, const PenLayout& layout, MachineNode** current) override;
  uint8_t count() const { return count_; }
  uint8_t index() const { return index_; }

 private:
  std::array<MachineNode*, kMaxItems> items_{};
  MachineNode* current_ = nullptr;
  uint8_t index_ = 0;
  uint8_t count_ = 0;
};
