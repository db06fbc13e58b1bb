#pragma once
// Access to the library's table resources and movable blocks, with the
// sizes checked: a table shorter than its format is refused before any
// routine reads it.
#include <cstddef>
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "engine/common/cv_routines.h"

namespace dotscrn {

// Loads table `id` into *slot once its size reaches min_size. -1415 when it
// is absent (the table routines' code); -1400 when it is too short (it is
// then not kept).
int32_t LoadTable(uint32_t id, size_t min_size, CVResource* slot);

// Loads a threshold matrix and checks that its header describes a square
// power-of-two matrix that the resource holds whole.
int32_t LoadMatrix(uint32_t id, CVResource* slot);

// The bytes of a loaded table (resources never move here).
const uint8_t* TableBytes(CVResource table);

// A table used only during one step, disposed on every way out.
class ScopedTable {
 public:
  ScopedTable() = default;
  ~ScopedTable() { Reset(); }
  ScopedTable(const ScopedTable&) = delete;
  ScopedTable& operator=(const ScopedTable&) = delete;
  int32_t Load(uint32_t id, size_t min_size) { return LoadTable(id, min_size, &res_); }
  const uint8_t* bytes() const { return TableBytes(res_); }
  void Reset();

 private:
  CVResource res_ = nullptr;
};

// A movable block locked for one step, unlocked on every way out.
class ScopedLock {
 public:
  ScopedLock() = default;
  ~ScopedLock() { Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  int32_t Lock(CSMemObject object);
  uint8_t* bytes() const { return address_; }
  int32_t Unlock();

 private:
  CSMemObject object_ = nullptr;
  uint8_t* address_ = nullptr;
};

// A movable block that lives for one step: allocated and locked, then
// unlocked and freed on every way out.
class ScopedBlock {
 public:
  ScopedBlock() = default;
  ~ScopedBlock();
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  int32_t Allocate(uint32_t size);
  uint8_t* bytes() const { return lock_.bytes(); }

 private:
  CSMemObject block_ = nullptr;
  ScopedLock lock_;
};

// Allocates a movable block of `size` bytes (zero-filled) into *slot; the
// common services' status on failure.
int32_t AllocBlock(uint32_t size, CSMemObject* slot);
// Frees the block in *slot and clears the slot; the free's status.
int32_t FreeBlock(CSMemObject* slot);
// Disposes the table in *slot and clears the slot.
int32_t FreeTable(CVResource* slot);

}  // namespace dotscrn
