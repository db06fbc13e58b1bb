/*
 * Holds one resizable block of pipeline memory whose capacity moves in granule steps, using the
 * context and sizes that Init stores.
 */
#include "render/work_array.h"

#include <algorithm>

#include "engine/dev_cont.h"
#include "render/rbpastub.h"
#include "render/rendpipe.h"

void WorkArray::Init(DeviceContext* context, uint16_t element_size, uint16_t granule) {
  Free();
  // Replaced only after Free, which needs the context the old block came from.
  context_ = context;
  // Both sizes are divisors in Resize, so zero becomes 1.
  elementSize_ = std::max<uint16_t>(element_size, 1);
  granule_ = std::max<uint16_t>(granule, 1);
}

int WorkArray::Resize(uint32_t n) {
  if (n == 0) {
    Free();
    return 1;
  }
  if (uint64_t{n} * elementSize_ > kMaxBytes) {
    // Larger than the array may ever be: refused, not cut short.
    if (context_) context_->lastError = kRPErrNoMemory;
    return 0;
  }
  // With granule 8, n = 10 gives 16 and n = 16 gives 24, unless the byte limit caps it.
  const uint32_t capacity =
      std::min<uint32_t>((n / granule_ + 1) * granule_, kMaxBytes / elementSize_);
  if (capacity == capacity_ && data_) return 1;
  void* p = nullptr;
  int32_t st = block_ ? RBPAResize(context_, &block_, &p, kMemGeneral, capacity * elementSize_)
                      : RBPAAlloc(context_, &block_, &p, kMemGeneral, capacity * elementSize_);
  if (st < 0 || !p) {
    if (context_) context_->lastError = kRPErrNoMemory;
    return 0;
  }
  data_ = static_cast<uint8_t*>(p);
  // Fits 16 bits, as capacity never exceeds 0xFE00.
  capacity_ = static_cast<uint16_t>(capacity);
  return 1;
}

void WorkArray::Free() {
  if (block_) RBPAFree(context_, &block_, kMemGeneral);
  data_ = nullptr;
  capacity_ = 0;
  count = 0;
  position = 0;
}
