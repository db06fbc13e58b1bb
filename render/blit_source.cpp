/*
 * Turns a bitmap record into the description the blits read, and refuses one whose format, palette
 * or rows do not fit, because the pixel readers index a row without checking bounds.
 */
#include "render/blit_source.h"

#include "render/rendpipe.h"
#include "render/rl_bytes.h"

namespace blit {

// The fields of s are set before the checks, so they count only when the result is true.
bool SourceOf(const RLObjectView& v, Source* s) {
  if (!v.record || !v.bits || v.size < sizeof(RPLBITMAPOBJ)) return false;
  const uint8_t* d = v.record + 12;
  s->phase = d[1];
  s->rows = rl::Get16(d + 2);
  s->width = rl::Get16(d + 4);
  s->planes = d[6];
  s->bitsPixel = d[7];
  s->rowBytes = rl::Get16(d + 8);
  s->paletteCount = rl::Get16(d + 16);
  s->palette = v.record + sizeof(RPLBITMAPOBJ);
  s->bits = v.bits;
  const bool planar = s->planes == 3 && s->bitsPixel == 8;
  const bool packed = s->planes == 1 && (s->bitsPixel == 1 || s->bitsPixel == 4 || s->bitsPixel == 8);
  if (!planar && !packed) return false;
  if (s->bitsPixel == 4 && s->paletteCount == 0) return false;
  if (planar) s->paletteCount = 0;
  const uint64_t bits_at = uint64_t(v.bits - v.record);
  if (sizeof(RPLBITMAPOBJ) + 3ull * s->paletteCount > bits_at) return false;
  // Phase 3 and width 30 at 1 bit need 33 bits, so a 4-byte row is refused.
  if ((uint64_t{s->phase} + s->width) * s->bitsPixel > uint64_t{s->rowBytes} * 8) return false;
  return bits_at + uint64_t{s->rows} * s->planes * s->rowBytes <= v.size;
}

}  // namespace blit
