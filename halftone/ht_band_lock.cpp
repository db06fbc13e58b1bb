/*
 * Makes the memory a halftone band works on addressable and publishes the addresses in the world's
 * planes and band tables. Lock fills the pointers according to ink set and algorithm, and Unlock
 * releases the blocks and clears the pointers again. Addresses may differ after each Lock, so a
 * caller that unlocks in mid-band must take them afresh. A Lock that fails halfway keeps its
 * blocks recorded, and the next Unlock releases them.
 */
#include "halftone/ht_band_lock.h"

#include <algorithm>

#include "halftone/ht_table.h"

namespace dotscrn {

namespace {

bool Diffusing(int32_t a) { return a == kHTErrorDiffusion || (a >= kHTSprings && a <= kHTPlaneDependentFED); }
bool SpacingRows(int32_t a) { return a >= kHTSprings && a <= kHTPlaneDependentFED; }

// The planes of the ink set, in the order of the world's planes; black
// first unless the set is colour only.
int PlanesOf(int32_t ink_set) {
  switch (ink_set) {
    case kHTInkBlack:
      return 1;
    case kHTInkColour:
      return 3;
    case kHTInkFour:
      return 4;
    default:
      return 6;
  }
}

// A level-table set: the first table needs its second, the third may be
// missing. Each found one is copied into `to` (and the first two into
// `copies`).
bool LevelTables(const CVResource* from, const uint8_t** to, const uint8_t** copies) {
  // A set without a first table is no error; its pointers stay null.
  if (!from[0]) return true;
  if (!from[1]) return false;
  for (int n = 0; n < 3; ++n) to[n] = TableBytes(from[n]);
  copies[0] = to[0], copies[1] = to[1];
  return to[0] && to[1];
}

}  // namespace

uint8_t* BandLock::LockBlock(CSMemObject block) {
  // Tested before locking, so that no block is locked without a slot to unlock it from. failure_
  // stays kHTOk here, and Lock then answers kHTError.
  if (count_ == kMaxBlocks) return nullptr;
  void* address = nullptr;
  if (int32_t st = CSLockMemory(block, &address); st != kCSOk) {
    failure_ = st;
    return nullptr;
  }
  blocks_[count_++] = block;
  return static_cast<uint8_t*>(address);
}

int32_t BandLock::Lock() {
  // Releases what an earlier call still holds and nulls the pointers, so optional tables that are
  // not configured read as null below.
  Unlock();
  failure_ = kHTOk;
  THTWorld& w = *w_;
  THTBandTables& bt = w.bandTables;
  const THTConfigHandles& h = w.work.handles;
  auto fail = [&] { return failure_ != kHTOk ? failure_ : kHTError; };
  // Run raises the mark once per band. Locking again after a yield therefore keeps the previous
  // input rows.
  if (bt.firstRowOfBand) {
    bt.firstRowOfBand = 0;
    std::fill(bt.prevInput, bt.prevInput + 3, nullptr);
  }
  matrix_ = TableBytes(h.thresholdMatrix);
  if (!matrix_) return kHTError;

  const bool black = w.inkSet != kHTInkColour, colour = w.inkSet != kHTInkBlack;
  const int planes = PlanesOf(w.inkSet);
  for (int p = 0; p < planes; ++p) {
    uint8_t* row = LockBlock(h.planeRows[p]);
    if (!row) return fail();
    // Plane 0 is black only if the set has black; in a colour-only set it is a colour plane and
    // takes the colour width.
    const uint32_t bytes = black && p == 0 ? h.kRowBytes : h.cRowBytes;
    w.planes[p] = THTPlane{row, static_cast<uint16_t>(std::min<uint32_t>(bytes, UINT16_MAX)), 0, 0, 1};
  }

  // Error and distance rows of the inks present: black, cyan, magenta,
  // yellow, light cyan, light magenta (the last two with six inks). Rows
  // the configuration did not allocate stay without pointers.
  const int32_t algorithm = w.configuration.algorithm;
  if (Diffusing(algorithm))
    for (int p = 0; p < 6; ++p) {
      // Here the index is fixed by ink, unlike the planes above: a colour-only set uses rows 1 to
      // 3 but planes 0 to 2.
      if ((p == 0 && !black) || (p > 0 && !colour) || (p > 3 && w.inkSet != kHTInkSix)) continue;
      if (SpacingRows(algorithm) && h.diffusionRows[p]) {
        uint8_t* row = LockBlock(h.diffusionRows[p]);
        if (!row) return fail();
        bt.diffusionBase[p] = bt.diffusionPos[p] = row;
      }
      if (h.errorRows[p]) {
        uint8_t* row = LockBlock(h.errorRows[p]);
        if (!row) return fail();
        // Entry 0 follows the guard entry.
        bt.errorBase[p] = bt.errorPos[p] = reinterpret_cast<int16_t*>(row) + 1;
      }
    }
  // Addresses from TableBytes are not recorded in blocks_, so Unlock only drops these pointers.
  if (h.noiseTable) bt.noiseTable = reinterpret_cast<const int16_t*>(TableBytes(h.noiseTable));

  if (black && !LevelTables(h.kLevels, bt.kLevels, bt.kLevelCopies)) return kHTError;
  if (colour) {
    if (!LevelTables(h.cLevels, bt.cLevels, bt.cLevelCopies)) return kHTError;
    for (int n = 0; n < 2; ++n)
      if (h.mediaTables[n]) bt.mediaTables[n] = reinterpret_cast<const uint32_t*>(TableBytes(h.mediaTables[n]));
  }

  if (h.colorMap && !(bt.colorMap = LockBlock(h.colorMap))) return fail();
  if (h.colorCache) {
    uint8_t* cache = LockBlock(h.colorCache);
    if (!cache) return fail();
    bt.colorCache = reinterpret_cast<uint32_t*>(cache);
  }
  if (h.interpOffsets) bt.interpOffsets = reinterpret_cast<const uint16_t*>(TableBytes(h.interpOffsets));
  return kHTOk;
}

int32_t BandLock::Unlock() {
  int32_t st = kHTOk;
  // A failed unlock does not stop the loop; the remaining blocks are still released, and the last
  // failure is answered.
  for (int n = 0; n < count_; ++n)
    if (int32_t u = CSUnlockMemory(blocks_[n]); u != kCSOk) st = u;
  // With the count at zero a second Unlock releases nothing twice.
  count_ = 0;
  matrix_ = nullptr;
  THTWorld& w = *w_;
  THTBandTables& bt = w.bandTables;
  for (THTPlane& p : w.planes) p.row = nullptr;
  std::fill(bt.kLevels, bt.kLevels + 3, nullptr);
  std::fill(bt.cLevels, bt.cLevels + 3, nullptr);
  std::fill(bt.kLevelCopies, bt.kLevelCopies + 2, nullptr);
  std::fill(bt.cLevelCopies, bt.cLevelCopies + 2, nullptr);
  std::fill(bt.mediaTables, bt.mediaTables + 2, nullptr);
  std::fill(bt.diffusionPos, bt.diffusionPos + 6, nullptr);
  std::fill(bt.diffusionBase, bt.diffusionBase + 6, nullptr);
  std::fill(bt.errorPos, bt.errorPos + 6, nullptr);
  std::fill(bt.errorBase, bt.errorBase + 6, nullptr);
  bt.interpOffsets = nullptr;
  bt.colorCache = nullptr;
  bt.colorMap = nullptr;
  bt.noiseTable = nullptr;
  // These row pointers are dropped along with the matrix; OutputRow calls SetMatrixRows again
  // before each printed row.
  bt.kMatrixRow = bt.kMatrixRow2 = bt.cMatrixRow = bt.myMatrixRow = nullptr;
  bt.kMatrixRow2Phased = bt.cMatrixRowPhased = bt.myMatrixRowPhased = nullptr;
  return st;
}

}  // namespace dotscrn
