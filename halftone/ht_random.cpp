#include "halftone/ht_random.h"

namespace dotscrn {

namespace {

// A thread starts seeded with 1, as the run time's does.
thread_local uint32_t t_state = 1;

}  // namespace

void SeedRandom(uint32_t seed) { t_state = seed; }

int32_t NextRandom() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int32_t>((t_state >> 16) & 0x7FFF);
}

}  // namespace dotscrn
