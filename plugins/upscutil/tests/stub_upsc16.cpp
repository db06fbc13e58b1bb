// A stand-in for the thunk module "UPSC16.DLL" of the 16-bit system family:
// its set-up fills two contexts, its tear-down wants the first one back, and
// its doubling paints each output plane with a value of its own.
#include <cstdint>

#include "plugins/upscale/refina_image.h"

namespace {
constexpr uint32_t kContext1 = 0x1616, kContext2 = 0x2626;
}

extern "C" __attribute__((visibility("default"))) int32_t InitRefina(uint32_t* context1, uint32_t* context2) {
  *context1 = kContext1;
  *context2 = kContext2;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t ExitRefina(uint32_t context1) {
  return context1 == kContext1 ? 0 : -77;
}

// Descriptors without the marks 99 and 117 get planes of 1.
extern "C" __attribute__((visibility("default"))) int32_t DoRefina(const REFINAIMAGE* in, const REFINAIMAGE* out,
                                                                    const char*) {
  const bool marked = in->mark0 == 99 && in->mark1 == 117 && out->mark0 == 99 && out->mark1 == 117;
  for (int p = 0; p < kRefinaPlanes; ++p)
    for (int r = 0; r < out->rows; ++r)
      for (int c = 0; c < out->columns; ++c) out->planes[p][r][c] = marked ? uint8_t(50 * (p + 1)) : uint8_t(1);
  return 0;
}
