/*
 * Gives tests a synthesis table with results that can be worked out by hand. The counting and
 * reducing entries fail, while the border adds two pixels a side and the doubling takes them off
 * again, so an image of w x h goes through w + 4 x h + 4 and comes out 2w x 2h.
 */
#include "render/testing/fake_synthesis.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace rptest {

// A made-up non-null address that is only compared and must not be dereferenced.
REFINAREHANDLE* const kFakeSynthesisHandle = reinterpret_cast<REFINAREHANDLE*>(uintptr_t{8});

int32_t FakeSynthesisInit(REFINAREHANDLE** h) {
  *h = kFakeSynthesisHandle;
  return 0;
}

// Doubles 24-bit rows packed without padding. The caller provides *out with room for 3 * ow * oh
// bytes; a wrong handle returns -4 before anything is written.
int32_t FakeSynthesisDouble(REFINAREHANDLE* h, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const uint8_t* in, int32_t* out_rect, uint8_t** out) {
  if (h != kFakeSynthesisHandle) return -4;
  // The 8 is the four border pixels of each direction, doubled: w = 10 gives ow = 12, twice the 6
  // inner pixels.
  const int32_t w = right - left, hh = bottom - top, ow = 2 * w - 8, oh = 2 * hh - 8;
  for (int32_t y = 0; y < oh; ++y)  // top-down row y
    for (int32_t x = 0; x < ow; ++x)
      for (int c = 0; c < 3; ++c)
        (*out)[size_t(oh - 1 - y) * 3 * ow + 3 * x + c] = in[size_t(hh - 1 - (2 + y / 2)) * 3 * w + 3 * (2 + x / 2) + c];
  out_rect[0] = left, out_rect[1] = top, out_rect[2] = left + ow, out_rect[3] = top + oh;
  return 0;
}

int32_t FakeSynthesisDeInit(REFINAREHANDLE*) { return 0; }

namespace {

int32_t NoCounts(REFINAHANDLE*, uint16_t*, uint16_t*, const uint8_t*, int32_t, int32_t, int32_t) { return -1; }
int32_t NoArrays(REFINAHANDLE*, uint16_t*, uint16_t*, uint16_t*, uint16_t*, uint16_t*, const uint8_t*, int32_t,
                 int32_t, int32_t, int32_t, int32_t) {
  return -1;
}
int32_t NoDownSample(REFINAHANDLE*, const uint16_t*, const uint16_t*, const uint8_t*, uint8_t*, int32_t, int32_t) {
  return -1;
}

// Two pixels of repeated edge on every side; rows bottom-up, 24-bit.
void Border(REFINAHANDLE*, int32_t h, int32_t w, const uint8_t* in, uint8_t* out, int32_t in_stride,
            int32_t out_stride) {
  // Clamping repeats the edges: for w = 5, output columns 0 to 2 read column 0 and columns 6 to 8
  // read column 4.
  for (int32_t y = 0; y < h + 4; ++y)
    for (int32_t x = 0; x < w + 4; ++x)
      std::memcpy(out + size_t(y) * out_stride + 3 * size_t(x),
                  in + size_t(std::clamp(y - 2, 0, h - 1)) * in_stride + 3 * size_t(std::clamp(x - 2, 0, w - 1)), 3);
}

}  // namespace

const SynthesisOps& DoublingSynthesis() {
  static const SynthesisOps ops{NoCounts,          NoArrays,           NoDownSample,       Border,
                                FakeSynthesisInit, FakeSynthesisDouble, FakeSynthesisDeInit};
  return ops;
}

}  // namespace rptest
