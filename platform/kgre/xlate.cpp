/*
 * Builds colour translations and applies them one colour at a time. A lookup tries the table first
 * and falls back to a conversion chosen by the source type, so a table may cover just the lowest
 * colours. Palette queries serve indexed sources only.
 */
#include "platform/kgre/xlate.h"

#include <algorithm>
#include <bit>

#include "platform/kgre/errors.h"
#include "platform/kgre/types.h"

namespace kgre {
namespace {

// The masked field scaled to eight bits.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // Without this an empty mask would lead to a division by zero below.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t field = (value & mask) >> shift;
  uint32_t top = mask >> shift;
  // Half of top is added so that the division rounds. Mask 0xF800 with value 0x8000 gives field 16
  // of 31, which becomes 132.
  return (field * 255 + top / 2) / top;
}

}  // namespace

Translation IndexedTranslation(std::vector<uint32_t> palette) {
  Translation x;
  x.unique_id = NextUniqueId();
  x.flags = kXlateTable;
  x.src_type = kPalIndexed;
  x.entries = uint32_t(palette.size());
  // The table takes a copy before the move below empties the parameter.
  x.table = palette;
  x.source_palette = std::move(palette);
  return x;
}

Translation BitfieldTranslation(uint32_t red, uint32_t green, uint32_t blue) {
  Translation x;
  x.unique_id = NextUniqueId();
  x.src_type = kPalBitfields;
  x.red_mask = red;
  x.green_mask = green;
  x.blue_mask = blue;
  return x;
}

uint32_t XlateTranslate(const Translation* x, uint32_t color) {
  EngineCall("XlateTranslate");
  if (color < x->table.size()) return x->table[color];
  switch (x->src_type) {
    case kPalIndexed:
      return color < x->source_palette.size() ? x->source_palette[color] : 0;
    case kPalBitfields:
      return Channel(color, x->red_mask) | Channel(color, x->green_mask) << 8 | Channel(color, x->blue_mask) << 16;
    case kPalBgr:
      // Red and blue trade places: 0x112233 becomes 0x332211.
      return (color & 0xFF00) | (color & 0xFF) << 16 | (color >> 16 & 0xFF);
    default:
      return color & 0xFFFFFF;
  }
}

uint32_t XlateGetPalette(const Translation* x, uint32_t which, uint32_t count, uint32_t* out) {
  EngineCall("XlateGetPalette");
  if (which != kSourcePalette || x->src_type != kPalIndexed) return 0;
  // The size query comes before count is looked at, so count does not matter with a null out.
  if (!out) return uint32_t(x->source_palette.size());
  uint32_t n = std::min<uint32_t>(count, uint32_t(x->source_palette.size()));
  std::copy_n(x->source_palette.begin(), n, out);
  return n;
}

}  // namespace kgre
