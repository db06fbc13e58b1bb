/*
 * Supplies the table of synthesis functions, chosen when the program is built: with
 * RENDPIPE_HAVE_UPSCUTIL it holds the library's functions, otherwise nulls. Callers therefore
 * check SynthesisAvailable before they use the record-time entries; it does not look at the three
 * Refina entries.
 */
#include "render/synthesis.h"

#ifdef RENDPIPE_HAVE_UPSCUTIL
#include "plugins/upscutil/upscutil.h"

namespace {

// Adapts DoRefinaRE, which works with RefinaRect, to the table's plain integers. out_rect may be
// null, and the status is passed on unchanged.
int32_t DoRefina(REFINAREHANDLE* handle, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 const uint8_t* source_pixels, int32_t* out_rect, uint8_t** out_buffer) {
  RefinaRect out{};
  const int32_t st = DoRefinaRE(handle, RefinaRect{left, top, right, bottom}, source_pixels, &out, out_buffer);
  if (out_rect) {
    out_rect[0] = out.left, out_rect[1] = out.top, out_rect[2] = out.right, out_rect[3] = out.bottom;
  }
  return st;
}

constexpr SynthesisOps kUpscutil = {CheckPixelCounts, SetReplicationArrays, DownSampleDIB, AddPixelBorder,
                                    RefinaInitRE,     DoRefina,             RefinaDeInitRE};

}  // namespace

const SynthesisOps& DefaultSynthesis() { return kUpscutil; }
#else
const SynthesisOps& DefaultSynthesis() {
  static constexpr SynthesisOps kNone{};
  return kNone;
}
#endif

bool SynthesisAvailable(const SynthesisOps& ops) {
  return ops.CheckPixelCounts && ops.SetReplicationArrays && ops.DownSampleDIB && ops.AddPixelBorder;
}
