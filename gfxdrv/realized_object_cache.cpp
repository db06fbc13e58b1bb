#include "gfxdrv/realized_object_cache.h"

#include <cstring>

namespace {

// Keeps a copy at the tail, the head going (with its recorder objects)
// when the list is full.
template <class Physical>
int32_t Keep(DeviceContext* dc, std::deque<Physical>& list, uint32_t capacity, const Physical& object) {
  if (capacity == 0) return 0;
  if (list.size() >= capacity) {
    ReleaseRecorderObjects(dc, &list.front());
    list.pop_front();
  }
  list.push_back(object);
  return 1;
}

// Moves the first object of these logical values out of the list.
template <class Physical, class Logical>
int32_t Take(std::deque<Physical>& list, const Logical& logical, Physical* out) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (std::memcmp(&it->logical, &logical, sizeof logical) != 0) continue;
    *out = *it;
    list.erase(it);
    return 1;
  }
  return 0;
}

}  // namespace

RealizedObjectCache::RealizedObjectCache(DeviceContext* dc, uint32_t brushes, uint32_t pens)
    : dc_(dc), brushCapacity_(brushes), penCapacity_(pens) {}

RealizedObjectCache::~RealizedObjectCache() {
  for (PhysicalBrush& b : brushes_) ReleaseRecorderObjects(dc_, &b);
  for (PhysicalPen& p : pens_) ReleaseRecorderObjects(dc_, &p);
}

int32_t RealizedObjectCache::PutBrush(const PhysicalBrush& brush) {
  // A pattern brush holds its own pattern, which goes with it.
  if (brush.logical.style == kPatternBrush) return 0;
  return Keep(dc_, brushes_, brushCapacity_, brush);
}

int32_t RealizedObjectCache::PutPen(const PhysicalPen& pen) { return Keep(dc_, pens_, penCapacity_, pen); }

int32_t RealizedObjectCache::TakeBrush(const LogicalBrush& logical, PhysicalBrush* out) {
  return Take(brushes_, logical, out);
}

int32_t RealizedObjectCache::TakePen(const LogicalPen& logical, PhysicalPen* out) { return Take(pens_, logical, out); }
