// Conversions of the drawing-call mapping: coordinates, clip rectangles,
// mixes, raster operations, formats and pen styles.
#include <algorithm>

#include "engine/common/rop3.h"
#include "gfxdrv/map_records.h"
#include "gfxdrv/packet_bytes.h"

// Translates values of the packet stream into those the drawing entries take. The functions keep
// no state: packet fields are read at their byte offsets at each call, coordinates saturate
// instead of wrapping, and values that can't be translated are answered with false or 0 for the
// caller to act on.
uint32_t LineAttrs::Flags() const { return LoadField<uint32_t>(packet + 4); }
uint32_t LineAttrs::StyleCount() const { return LoadField<uint32_t>(packet + 8); }
uint32_t LineAttrs::Style(uint32_t i) const { return LoadField<uint32_t>(packet + 16 + 4 * size_t{i}); }

int16_t ClampToShort(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

int32_t FixToInt(int32_t v) {
  // Division truncates toward zero, so the remainder has the sign of v and each sign needs its own
  // test. 24 is 1 remainder 8 and gives 2; -24 is -1 remainder -8 and gives -2; 23 gives 1.
  int32_t q = v / 16;
  const int32_t r = v % 16;
  if (r >= 8) ++q;
  if (r <= -8) --q;
  return q;
}

bool GetClipRect(const CLIPLIST* list, uint32_t n, CVRECT* out) {
  if (!list || n >= list->total) return false;
  for (const uint8_t* run : list->packets) {
    const uint32_t count = LoadField<uint32_t>(run);
    // n is counted down across the packets. With runs of 3 and 2 rectangles, n = 4 passes the
    // first run and becomes index 1 of the second.
    if (n >= count) {
      n -= count;
      continue;
    }
    const uint8_t* r = run + 4 + 16 * size_t{n};
    out->left = ClampToShort(LoadField<int32_t>(r));
    out->top = ClampToShort(LoadField<int32_t>(r + 4));
    out->right = ClampToShort(LoadField<int32_t>(r + 8));
    out->bottom = ClampToShort(LoadField<int32_t>(r + 12));
    return true;
  }
  return false;
}

uint32_t ClipPasses(const CLIPLIST* list) { return list ? list->total : 1; }

bool MixToDrawMode(uint32_t mix, DRAWMODE* mode) {
  const uint32_t rop2 = mix & 0xFF;
  // The check comes before any write, so a refused mix leaves the mode untouched. 0x0B0D gives
  // rop2 13 with a transparent background.
  if (rop2 < 1 || rop2 > 16) return false;
  mode->Rop2 = static_cast<int16_t>(rop2);
  mode->bkMode = ((mix >> 8) & 0xFF) == 0x0B ? kTransparent : kOpaque;
  return true;
}

RasterOp RasterOpOf(uint8_t r) {
  RasterOp op{};
  op.code = Rop3TableCode(r);
  op.rop3 = r;
  // An operand matters when flipping its bit in the table index changes the result. These masks
  // pair the result bits that differ only in the source: 0xF0 gives 0xC0 ^ 0xC0 = 0, so it needs
  // none, while 0xCC does.
  op.usesSource = (((r & 0x33) << 2) ^ (r & 0xCC)) != 0;
  op.usesPattern = (((r & 0x0F) << 4) ^ (r & 0xF0)) != 0;
  // Picks the four result bits with the source bit clear and adds one. 0x5A gives (4 | 1) + 2 = 7.
  op.rop2 = static_cast<int16_t>((((r >> 2) & 0x0C) | 1) + (r & 3));
  return op;
}

RasterOp DecodeRop4(uint32_t rop4) { return RasterOpOf(static_cast<uint8_t>(rop4 >> 8)); }

uint16_t FormatBits(uint32_t format) {
  switch (format) {
    case 1: return 1;
    case 2:
    case 7: return 4;
    case 3:
    case 8: return 8;
    case 4: return 16;
    case 5: return 24;
    case 6: return 32;
    default: return 0;
  }
}

uint32_t FormatCompression(uint32_t format) { return format == 7 ? 2 : format == 8 ? 1 : 0; }

bool BuildPenStyle(const LineAttrs& attrs, PenStyleRecord* out) {
  const uint32_t n = attrs.StyleCount();
  if (n == 0) return false;
  const bool gap = (attrs.Flags() & kStyleStartsWithGap) != 0;
  // A leading gap is written as a line of length 0, and a second zero at the end keeps the count
  // even. Three styles with a gap need 6 + 2 = 8 entries.
  const uint64_t entries = uint64_t{n % 2 ? 2 * uint64_t{n} : n} + (gap ? 2 : 0);
  if (entries > UINT16_MAX) return false;
  out->entries.assign(static_cast<size_t>(entries), 0);
  uint16_t total = 0;
  size_t at = gap ? 1 : 0;
  const uint32_t rounds = n % 2 ? 2 : 1;  // an odd list is written twice
  for (uint32_t round = 0; round < rounds; ++round)
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = attrs.Style(i) * 5;
      out->entries[at++] = v;
      total = static_cast<uint16_t>(total + v);
    }
  // The style points into out->entries, so it holds only as long as that vector is neither resized
  // nor destroyed.
  out->style = {total, static_cast<uint16_t>(entries), out->entries.data()};
  return true;
}
