#pragma once
// The page's deleted pens and brushes with their recorder objects, so that
// the same logical object asked for again on the page takes them back.
#include <cstdint>
#include <deque>

#include "gfxdrv/realize.h"

class RealizedObjectCache {
 public:
  // A capacity of 0 keeps nothing of that kind.
  RealizedObjectCache(DeviceContext* dc, uint32_t brushes, uint32_t pens);
  // Frees every object still held, with its recorder objects.
  ~RealizedObjectCache();
  RealizedObjectCache(const RealizedObjectCache&) = delete;
  RealizedObjectCache& operator=(const RealizedObjectCache&) = delete;

  // Keeps a copy, the oldest going when full; 1 when kept (never a pattern
  // brush), else 0.
  int32_t PutBrush(const PhysicalBrush& brush);
  int32_t PutPen(const PhysicalPen& pen);
  // Moves the first object of the same logical values into *out: 1, or 0.
  int32_t TakeBrush(const LogicalBrush& logical, PhysicalBrush* out);
  int32_t TakePen(const LogicalPen& logical, PhysicalPen* out);

 private:
  DeviceContext* dc_;
  uint32_t brushCapacity_, penCapacity_;
  std::deque<PhysicalBrush> brushes_;
  std::deque<PhysicalPen> pens_;
};
