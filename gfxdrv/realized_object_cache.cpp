#include "gfxdrv/realized_object_cache.h"

#include <cstring>

RealizedObjectCache::RealizedObjectCache(DeviceContext* dc, uint32_t brushes, uint32_t pens)
    : dc_(dc), brushCapacity_(brushes), penCapacity_(pens) {}

RealizedObjectCache::~RealizedObjectCache() {
  for (PhysicalBrush& b : brushes_) ReleaseRecorderObjects(dc_, &b);
  for (PhysicalPen& p : pens_) ReleaseRecorderObjects(dc_, &p);
}

int32_t RealizedObjectCache::PutBrush(const PhysicalBrush& brush) {
  if (brushCapacity_ == 0 || brush.logical.style == kPatternBrush) return 0;
  if (brushes_.size() >= brushCapacity_) {
    ReleaseRecorderObjects(dc_, &brushes_.front());
    brushes_.pop_front();
  }
  brushes_.push_back(brush);
  return 1;
}

int32_t RealizedObjectCache::PutPen(const PhysicalPen& pen) {
  if (penCapacity_ == 0) return 0;
  if (pens_.size() >= penCapacity_) {
    ReleaseRecorderObjects(dc_, &pens_.front());
    pens_.pop_front();
  }
  pens_.push_back(pen);
  return 1;
}

int32_t RealizedObjectCache::TakeBrush(const LogicalBrush& logical, PhysicalBrush* out) {
  for (auto it = brushes_.begin(); it != brushes_.end(); ++it) {
    if (std::memcmp(&it->logical, &logical, sizeof logical) != 0) continue;
    *out = *it;
    brushes_.erase(it);
    return 1;
  }
  return 0;
}

int32_t RealizedObjectCache::TakePen(const LogicalPen& logical, PhysicalPen* out) {
  for (auto it = pens_.begin(); it != pens_.end(); ++it) {
    if (std::memcmp(&it->logical, &logical, sizeof logical) != 0) continue;
    *out = *it;
    pens_.erase(it);
    return 1;
  }
  return 0;
}
