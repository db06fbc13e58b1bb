/*
 * Loads table resources and allocates movable blocks, handing each back through a slot the caller
 * owns. A table reaches its slot only after its size and lock have been checked, and the free
 * functions clear the slot again. The scoped types call these functions and release what they hold
 * in their destructors.
 */
#include "halftone/ht_table.h"

#include "comsvc/cs_module.h"
#include "halftone/ht_tables.h"
#include "halftone/ht_types.h"

namespace dotscrn {

int32_t LoadTable(uint32_t id, size_t min_size, CVResource* slot) {
  *slot = nullptr;
  CVResource res = nullptr;
  int32_t st = CVLoadResource(nullptr, id, &res);
  if (st != 0) return st;
  const void* address = nullptr;
  if (CSSizeofResource(nullptr, res) < min_size || CVLockResource(res, &address) != 0) {
    CVDisposeResource(res);
    return kHTError;
  }
  *slot = res;
  return kHTOk;
}

int32_t LoadMatrix(uint32_t id, CVResource* slot) {
  int32_t st = LoadTable(id, kMatrixHeader, slot);
  if (st != kHTOk) return st;
  const uint8_t* m = TableBytes(*slot);
  const size_t side = size_t(m[0]) + 1;
  // Testing m[1] < 8 first bounds the shift and caps the side at 128: bytes 127 and 7 pass if the
  // resource holds 4 + 16,384 bytes, while 255 and 8 are refused.
  const bool square = (side & (side - 1)) == 0 && m[1] < 8 && (size_t(1) << m[1]) == side &&
                      CSSizeofResource(nullptr, *slot) >= kMatrixHeader + side * side;
  if (!square) {
    FreeTable(slot);
    return kHTError;
  }
  return kHTOk;
}

const uint8_t* TableBytes(CVResource table) {
  const void* address = nullptr;
  return table && CVLockResource(table, &address) == 0 ? static_cast<const uint8_t*>(address) : nullptr;
}

void ScopedTable::Reset() { FreeTable(&res_); }

int32_t ScopedLock::Lock(CSMemObject object) {
  // Drops any earlier lock, so bytes() is null if the new lock fails.
  Unlock();
  void* address = nullptr;
  int32_t st = CSLockMemory(object, &address);
  if (st != kCSOk) return st;
  object_ = object;
  address_ = static_cast<uint8_t*>(address);
  return kHTOk;
}

int32_t ScopedLock::Unlock() {
  if (!object_) return kHTOk;
  int32_t st = CSUnlockMemory(object_);
  object_ = nullptr;
  address_ = nullptr;
  return st;
}

ScopedBlock::~ScopedBlock() {
  // Must precede the free, since lock_'s own destructor runs only after this body.
  lock_.Unlock();
  FreeBlock(&block_);
}

int32_t ScopedBlock::Allocate(uint32_t size) {
  if (int32_t st = AllocBlock(size, &block_); st != kCSOk) return st;
  return lock_.Lock(block_);
}

int32_t AllocBlock(uint32_t size, CSMemObject* slot) {
  *slot = nullptr;
  return CSAllocMemory(size, 0, slot, nullptr);
}

int32_t FreeBlock(CSMemObject* slot) {
  if (!*slot) return kHTOk;
  int32_t st = CSDisposeMemory(*slot);
  *slot = nullptr;
  return st;
}

int32_t FreeTable(CVResource* slot) {
  // An already cleared slot counts as success, so repeated calls are harmless.
  if (!*slot) return kHTOk;
  int32_t st = CVDisposeResource(*slot);
  *slot = nullptr;
  return st;
}

}  // namespace dotscrn
