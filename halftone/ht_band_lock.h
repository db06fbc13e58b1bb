#pragma once
// The tables of one band. The configuration's tables are movable blocks
// and resources; locking gives their addresses, which the band keeps in the
// world's band tables and planes. The band keeps them locked except around
// a row the engine may yield during, and every pointer into them is
// recomputed per output row.
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

class BandLock {
 public:
  explicit BandLock(THTWorld* w) : w_(w) {}
  ~BandLock() { Unlock(); }
  BandLock(const BandLock&) = delete;
  BandLock& operator=(const BandLock&) = delete;

  // Locks every table the applied configuration holds: the threshold
  // matrix (which must be there), the plane rows into the world's planes,
  // the error and distance rows the algorithm uses, the noise table, the
  // level tables (a first one needs its second), the media tables, the
  // colour map, cache and interpolation offsets. kHTOk, -1400, or the
  // common services' status; whatever was locked stays so until Unlock.
  int32_t Lock();
  // Unlocks everything and clears the pointers into it: kHTOk, or the
  // status of the last unlock that failed.
  int32_t Unlock();

  // The threshold matrix, header first, while locked.
  const uint8_t* matrix() const { return matrix_; }

 private:
  uint8_t* LockBlock(CSMemObject block);

  static constexpr int kMaxBlocks = 20;  // six plane, six distance and six error rows, map, cache
  THTWorld* w_;
  const uint8_t* matrix_ = nullptr;
  CSMemObject blocks_[kMaxBlocks] = {};
  int count_ = 0;
  int32_t failure_ = kHTOk;
};

}  // namespace dotscrn
