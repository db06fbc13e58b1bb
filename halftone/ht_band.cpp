// Band entry points. The row loop that drives the pixel generators and the
// dithering kernels over a band is not carried yet, so every band is
// refused; skipping blank rows works in full.
#include <cstring>

#include "halftone/dotscrn.h"
#include "halftone/ht_guard.h"
#include "halftone/ht_table.h"
#include "halftone/ht_world.h"

using dotscrn::Guarded;

namespace {

// Sets the first `count` bytes of a movable row, locked for the change.
int32_t FillRow(CSMemObject row, uint8_t value, uint32_t count) {
  if (!row) return kHTOk;
  dotscrn::ScopedLock lock;
  if (int32_t st = lock.Lock(row); st != kHTOk) return st;
  std::memset(lock.bytes(), value, count);
  return lock.Unlock();
}

}  // namespace

int32_t HTHalfToneBand(THTWorld*, uint32_t, void*) { return kHTError; }

int32_t HTSkipWhiteSpace(THTWorld* w, uint32_t rows, void*) {
  return Guarded([&] {
    if (!w || w->pageState != kHTOpen) return kHTError;
    if (rows == 0) return kHTOk;
    w->work.pageRow += rows;
    const int32_t algorithm = w->configuration.algorithm;
    const bool fed = algorithm >= kHTSprings && algorithm <= kHTPlaneDependentFED;
    if (algorithm != kHTErrorDiffusion && !fed) return kHTOk;
    // The diffusion state starts afresh after the gap: every error row
    // cleared whole, guards included, and every distance row as far from
    // any dot as it goes, as at the start of a page.
    const uint8_t far = algorithm == kHTSprings ? 9 : 72;
    const bool black = w->inkSet != kHTInkColour, colour = w->inkSet != kHTInkBlack;
    const int last = w->inkSet == kHTInkSix ? 5 : 3;
    THTConfigHandles& h = w->work.handles;
    for (int p = 0; p <= last; ++p) {
      if ((p == 0 && !black) || (p > 0 && !colour)) continue;
      const uint32_t row_bytes = p == 0 ? h.kRowBytes : h.cRowBytes;
      if (int32_t st = FillRow(h.errorRows[p], 0, 2 * row_bytes + 4); st != kHTOk) return st;
      if (fed)
        if (int32_t st = FillRow(h.diffusionRows[p], far, row_bytes); st != kHTOk) return st;
    }
    return kHTOk;
  });
}
