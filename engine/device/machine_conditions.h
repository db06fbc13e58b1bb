#pragma once
#include <cstdint>
#include <vector>

#include "engine/device/machine_node.h"
#include "engine/prncore_api.h"

class PenLayout;
class RasterStore;

// The guards of the sweep state machines: small reads of the raster store's
// counters, re-evaluated on every poll.

class PRNCORE_API AlwaysTrue : public MachineCondition {
 public:
  int32_t Evaluate() const override { return 1; }
};

class PRNCORE_API AlwaysFalse : public MachineCondition {
 public:
  int32_t Evaluate() const override { return 0; }
};

// a, or else b.
class PRNCORE_API AnyOf : public MachineCondition {
 public:
  AnyOf(const MachineCondition* a, const MachineCondition* b) : a_(a), b_(b) {}
  int32_t Evaluate() const override;

 private:
  const MachineCondition* a_;
  const MachineCondition* b_;
};

// a, and then b.
class PRNCORE_API AllOf : public MachineCondition {
 public:
  AllOf(const MachineCondition* a, const MachineCondition* b) : a_(a), b_(b) {}
  int32_t Evaluate() const override;

 private:
  const MachineCondition* a_;
  const MachineCondition* b_;
};

class PRNCORE_API Negation : public MachineCondition {
 public:
  explicit Negation(const MachineCondition* a) : a_(a) {}
  int32_t Evaluate() const override;

 private:
  const MachineCondition* a_;
};

class PRNCORE_API ValueLess : public MachineCondition {
 public:
  ValueLess(const MachineValue* a, const MachineValue* b) : a_(a), b_(b) {}
  int32_t Evaluate() const override;

 private:
  const MachineValue* a_;
  const MachineValue* b_;
};

// At least n rows of the plane not yet covered by a planned sweep.
class PRNCORE_API UnmarkedAtLeast : public MachineCondition {
 public:
  UnmarkedAtLeast(uint16_t n, const RasterStore* store, uint8_t plane) : n_(n), store_(store), plane_(plane) {}
  int32_t Evaluate() const override;

 private:
  uint16_t n_;
  const RasterStore* store_;
  uint8_t plane_;
};

// At least n pending rows (clamped to the row limit).
class PRNCORE_API PendingAtLeast : public MachineCondition {
 public:
  PendingAtLeast(uint16_t n, const RasterStore* store, uint8_t plane) : n_(n), store_(store), plane_(plane) {}
  int32_t Evaluate() const override;

 private:
  uint16_t n_;
  const RasterStore* store_;
  uint8_t plane_;
};

// Which rows the window conditions count.
enum : int32_t { kCountPending = 0, kCountUnmarked = 1 };

// The page is complete and at most n rows are left.
class PRNCORE_API PageEndWithin : public MachineCondition {
 public:
  PageEndWithin(uint16_t n, const RasterStore* store, uint8_t plane, int32_t which)
      : n_(n), store_(store), plane_(plane), which_(which) {}
  int32_t Evaluate() const override;

 private:
  uint16_t n_;
  const RasterStore* store_;
  uint8_t plane_;
  int32_t which_;
};

// The row limit is active with a value under the mask, and at most n rows
// are left before it.
class PRNCORE_API LimitWithin : public MachineCondition {
 public:
  LimitWithin(uint16_t n, uint16_t mask, const RasterStore* store, uint8_t plane, int32_t which)
      : n_(n), mask_(mask), store_(store), plane_(plane), which_(which) {}
  int32_t Evaluate() const override;

 private:
  uint16_t n_;
  uint16_t mask_;
  const RasterStore* store_;
  uint8_t plane_;
  int32_t which_;
};

// Runs of blank (BlankAhead) or inked (InkAhead) rows near the start of a
// plane's pending (unmarked) rows, over the listed planes.
class PRNCORE_API RunAhead : public MachineCondition {
 public:
  static constexpr size_t kMaxPlanes = 7;
  RunAhead(uint8_t plane, uint16_t run, uint16_t offset, uint16_t length, const RasterStore* store)
      : plane_(plane), run_(run), offset_(offset), length_(length), store_(store) {}
  // False when seven planes are listed already.
  bool AddPlane(uint8_t plane);

 protected:
  // The bounds of the search over the window, or false when it is empty.
  bool Bounds(const RowWindow& w, int32_t& start, int32_t& end) const;

  uint8_t plane_;
  uint16_t run_;
  uint16_t offset_;
  uint16_t length_;
  const RasterStore* store_;
  std::vector<uint8_t> planes_;
};

class PRNCORE_API BlankAhead : public RunAhead {
 public:
  using RunAhead::RunAhead;
  int32_t Evaluate() const override;
};

class PRNCORE_API InkAhead : public RunAhead {
 public:
  using RunAhead::RunAhead;
  int32_t Evaluate() const override;
};

// The pending rows of a plane reach the row under a nozzle at the sweep
// mark plus k, or the page is complete.
class PRNCORE_API WindowReaches : public MachineCondition {
 public:
  WindowReaches(int32_t pen, uint16_t nozzle, uint8_t plane, int32_t offset, const int32_t* mark,
                const PenLayout* layout, const RasterStore* store)
      : pen_(pen), nozzle_(nozzle), plane_(plane), offset_(offset), mark_(mark), layout_(layout), store_(store) {}
  int32_t Evaluate() const override;

 private:
  int32_t pen_;
  uint16_t nozzle_;
  uint8_t plane_;
  int32_t offset_;
  const int32_t* mark_;
  const PenLayout* layout_;
  const RasterStore* store_;
};

// Some pending row under the nozzles a..b at the sweep mark plus k has ink
// in one of the listed planes.
class PRNCORE_API InkUnderNozzles : public MachineCondition {
 public:
  static constexpr size_t kMaxPlanes = 7;
  InkUnderNozzles(int32_t pen, uint16_t first, uint16_t last, int32_t offset, const int32_t* mark,
                  const PenLayout* layout, const RasterStore* store)
      : pen_(pen), first_(first), last_(last), offset_(offset), mark_(mark), layout_(layout), store_(store) {}
  bool AddPlane(uint8_t plane);
  int32_t Evaluate() const override;

 private:
  int32_t pen_;
  uint16_t first_;
  uint16_t last_;
  int32_t offset_;
  const int32_t* mark_;
  const PenLayout* layout_;
  const RasterStore* store_;
  std::vector<uint8_t> planes_;
};

class PRNCORE_API RangeAtLeast : public MachineCondition {
 public:
  RangeAtLeast(const RowRangeSource* range, uint16_t n) : range_(range), n_(n) {}
  int32_t Evaluate() const override;

 private:
  const RowRangeSource* range_;
  uint16_t n_;
};
