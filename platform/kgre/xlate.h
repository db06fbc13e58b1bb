#pragma once
#include <cstdint>
#include <vector>

#include "platform/kgre/export.h"

namespace kgre {

// Translation flags.
enum : uint32_t {
  kXlateTrivial = 0x1,
  kXlateTable = 0x2,
  kXlateToMono = 0x4,
};

// Palette kinds.
enum : uint32_t {
  kPalIndexed = 0x1,
  kPalBitfields = 0x2,
  kPalRgb = 0x4,  // 0x00BBGGRR
  kPalBgr = 0x8,  // 0x00RRGGBB
};

// Which palette XlateGetPalette reads.
enum : uint32_t {
  kSourcePalette = 1,
  kDestPalette = 2,
};

// A colour translation from a source surface's colours into the device's
// RGB palette (0x00BBGGRR). `entries` is the translation's entry count; the
// table, when there is one, maps the first colours; an indexed source keeps
// its palette, a bit-field source its three masks.
struct Translation {
  uint32_t unique_id = 0;
  uint32_t flags = 0;
  uint32_t src_type = kPalRgb;
  uint32_t dst_type = kPalRgb;
  uint32_t entries = 0;
  std::vector<uint32_t> table;  // empty: none

  // The engine's side.
  std::vector<uint32_t> source_palette;
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
};

// An indexed source whose table is its own palette.
KGRE_API Translation IndexedTranslation(std::vector<uint32_t> palette);
// A bit-field source (16 or 32 bits per pixel) without a table.
KGRE_API Translation BitfieldTranslation(uint32_t red, uint32_t green, uint32_t blue);

// The device colour of a source colour or index.
KGRE_API uint32_t XlateTranslate(const Translation* xlate, uint32_t color);
// Copies up to `count` entries of the palette into `out`; with a null out,
// answers the palette's size. 0 for a palette the translation lacks.
KGRE_API uint32_t XlateGetPalette(const Translation* xlate, uint32_t which, uint32_t count, uint32_t* out);

}  // namespace kgre
