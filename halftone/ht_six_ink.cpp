// The six-ink generator: two media tables give cyan, magenta and yellow,
// and light cyan, light magenta and black.
#include <cstdint>

#include "halftone/ht_pixel_parts.h"
#include "halftone/ht_pixels.h"

namespace dotscrn {

namespace {

using pixels::ChunkySource;
using pixels::IndexSource;
using pixels::Ink;
using pixels::Rgb32Source;

// Indexes of six-ink input give their colour through the palette, whose
// entries carry it in bytes 1 to 3.
struct PaletteColourSource {
  IndexSource index;
  const uint32_t* palette;
  uint32_t limit;
  uint32_t Colour(uint32_t x) const { return palette[index.Colour(x)] >> 8; }
};

// Where each dye kind finds its amount among the six (cyan, magenta,
// yellow, light cyan, light magenta, black); the low black and yellow inks
// get none (slot 6).
int SlotOf(int32_t kind) {
  switch (kind) {
    case kHTDyeCHigh:
      return 0;
    case kHTDyeMHigh:
      return 1;
    case kHTDyeYHigh:
      return 2;
    case kHTDyeCLow:
      return 3;
    case kHTDyeMLow:
      return 4;
    case kHTDyeKHigh:
      return 5;
    default:
      return 6;
  }
}

void Amounts(uint32_t packed, uint8_t* out) {
  out[0] = static_cast<uint8_t>(packed >> 16);
  out[1] = static_cast<uint8_t>(packed >> 8);
  out[2] = static_cast<uint8_t>(packed);
}

// An entry's three amounts, each in a 16-bit lane of its own: sixteen of
// them (16 x 255) add up without reaching the next lane.
uint64_t Lanes(uint32_t entry) {
  return uint64_t(entry >> 20 & 0xFF) << 32 | uint64_t(entry >> 10 & 0xFF) << 16 | (entry & 0xFF);
}

template <class Source>
int32_t SixInkRow(THTWorld* w, const Source& src) {
  const THTRaster* r = w->raster;
  const THTBandTables& bt = w->bandTables;
  // Without both media tables there are no inks to give.
  if (!r || !r->dyes || !bt.mediaTables[0] || !bt.mediaTables[1]) return kHTError;
  const int dyes = std::min<int>(r->dyeCount, 6);
  Ink inks[6];
  int slot[6];
  for (int i = 0; i < dyes; ++i) {
    const bool black = r->dyes[i].kind == kHTDyeKHigh;
    inks[i] = black ? Ink::Of(w->planes[i], 0, w->kScaleX, w->kAniso, bt.kLevelCopies[0], bt.kLevelCopies[1])
                    : Ink::Of(w->planes[i], 0, w->cScaleX, w->cAniso, bt.cLevelCopies[0], bt.cLevelCopies[1]);
    slot[i] = SlotOf(r->dyes[i].kind);
  }
  const uint32_t x0 = bt.spanPixel;
  uint32_t width = x0 < src.limit ? std::min<uint32_t>(bt.spanWidth, src.limit - x0) : 0;
  for (int i = 0; i < dyes; ++i) width = inks[i].Fit(x0, width);
  for (int i = 0; i < dyes; ++i) inks[i].SetDirty(x0, width);

  uint8_t amount[7] = {};
  uint32_t last = UINT32_MAX;  // no colour has bits above 23
  for (uint32_t x = x0; x < x0 + width; ++x) {
    const uint32_t colour = src.Colour(x);
    if (colour != last) {
      last = colour;
      const auto a = static_cast<uint8_t>(colour), b = static_cast<uint8_t>(colour >> 8),
                 c = static_cast<uint8_t>(colour >> 16);
      Amounts(MediaLookup(bt.mediaTables[0], a, b, c), amount);
      Amounts(MediaLookup(bt.mediaTables[1], a, b, c), amount + 3);
    }
    for (int i = 0; i < dyes; ++i) inks[i].Put(x, amount[slot[i]]);
  }
  pixels::MarkDirty(w);
  return kHTOk;
}

}  // namespace

// Entries hold three 8-bit amounts at bits 20, 10 and 0. The cell is
// halved four times toward the colour (on bits 4 to 1 of its components);
// each halving keeps the corner on the colour's side and moves every other
// corner to the midpoint between it and that one, stored doubled (the sum
// of the two), so that no bit is lost and the last origin corner holds 16
// times the amounts. The sums run in lanes wide enough for 16 full amounts.
uint32_t MediaLookup(const uint32_t* table, uint8_t a, uint8_t b, uint8_t c) {
  if (a == 255 && b == 255 && c == 255) return 0;
  if (!table) return 0xFFFFFF;
  // Corner n of a cell: bit 0 one step along a, bit 1 along b, bit 2 along c.
  static constexpr uint32_t kCorner[8] = {0, 81, 9, 90, 1, 82, 10, 91};
  const auto* bytes = reinterpret_cast<const uint8_t*>(table);
  const uint32_t origin = (a >> 5) * 81u + (b >> 5) * 9u + (c >> 5);
  uint64_t corner[8];
  for (int n = 0; n < 8; ++n) corner[n] = Lanes(pixels::Load32(bytes + 4 * (origin + kCorner[n])));
  for (int bit = 4; bit >= 1; --bit) {
    const unsigned side = ((a >> bit) & 1u) | ((b >> bit) & 1u) << 1 | ((c >> bit) & 1u) << 2;
    const uint64_t kept = corner[side];
    for (uint64_t& v : corner) v += kept;
  }
  const uint64_t sum = corner[0];
  return uint32_t(sum >> 36 & 0xFF) << 16 | uint32_t(sum >> 20 & 0xFF) << 8 | uint32_t(sum >> 4 & 0xFF);
}

int32_t SixInkGenerator(THTWorld* w, void*) {
  const THTBandTables& bt = w->bandTables;
  switch (w->configuration.inputFormat) {
    case kHTInputChunky: {
      ChunkySource src;
      if (!ChunkySource::Make(static_cast<const THTChunky*>(bt.inputRow), &src)) return kHTError;
      return SixInkRow(w, src);
    }
    case kHTInputRGB32: {
      const auto* in = static_cast<const THTRGB32*>(bt.inputRow);
      Rgb32Source src;
      if (!Rgb32Source::Make(in ? &in->plane : nullptr, &src)) return kHTError;
      return SixInkRow(w, src);
    }
    case kHTInputIndex8: {
      const auto* in = static_cast<const THTIndex8*>(bt.inputRow);
      IndexSource index;
      if (!bt.palettePointer || !IndexSource::Make(in ? &in->plane : nullptr, &index)) return kHTError;
      return SixInkRow(w, PaletteColourSource{index, bt.palettePointer, index.limit});
    }
    default:
      return kHTError;
  }
}

}  // namespace dotscrn
