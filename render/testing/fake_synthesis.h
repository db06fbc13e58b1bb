#pragma once
// A stand-in for the resolution synthesis that tests can predict: the pixel
// border repeats the edge pixels, and the render-time doubling turns every
// pixel of the bordered input, the two border pixels dropped, into a 2 x 2
// block (rows bottom-up, as the library's).
#include <cstdint>

#include "render/synthesis.h"

namespace rptest {

extern REFINAREHANDLE* const kFakeSynthesisHandle;

int32_t FakeSynthesisInit(REFINAREHANDLE** handle);
int32_t FakeSynthesisDouble(REFINAREHANDLE* handle, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const uint8_t* in, int32_t* out_rect, uint8_t** out);
int32_t FakeSynthesisDeInit(REFINAREHANDLE* handle);

// Marks only images drawn 2.25 times or more (replication checks fail),
// borders them and doubles them as above.
const SynthesisOps& DoublingSynthesis();

}  // namespace rptest
