#pragma once
// The pseudo-random generator of the dithering contexts: the C run time's
// linear congruential generator, written here so that every build makes the
// same prints (the C library's rand is a different generator). Like the run
// time's, its state belongs to the calling thread.
#include <cstdint>

namespace dotscrn {

// state = seed.
void SeedRandom(uint32_t seed);
// state = state x 214013 + 2531011 (mod 2^32); answers bits 16 to 30.
int32_t NextRandom();

}  // namespace dotscrn
