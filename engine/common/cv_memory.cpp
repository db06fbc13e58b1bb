/*
 * Forwards the shared memory entries to the common services, dropping the context argument and
 * turning their results into the codes of this layer.
 */
#include "engine/common/cv_routines.h"

void CVZeroMem(void* address, uint32_t count, void*) { CSZeroMemory(address, count); }

void CVCopyMem(const void* source, void* destination, uint32_t count, void*) {
  CSCopyMemory(source, destination, count);
}

int32_t CVAllocMemory(uint32_t size, CSMemObject* object, void*) {
  int32_t st = CSAllocMemory(size, 0, object, nullptr);
  // Only the out-of-memory code is translated; the lock, unlock and dispose entries below fold
  // every failure into kCVErrFailed.
  return st == kCSErrNoMemory ? kCVErrNoMemory : st;
}

int32_t CVLockMemory(CSMemObject object, void** address, void*) {
  return CSLockMemory(object, address) == kCSOk ? 0 : kCVErrFailed;
}

int32_t CVUnlockMemory(CSMemObject object, void*) {
  return CSUnlockMemory(object) == kCSOk ? 0 : kCVErrFailed;
}

int32_t CVDisposeMemory(CSMemObject object, void*) {
  return CSDisposeMemory(object) == kCSOk ? 0 : kCVErrFailed;
}

int32_t CVValidateMemory(CSMemObject object, void*) { return CSValidMemory(object) ? 1 : 0; }
