// The four-ink generators share one frame, instantiated per input kind and
// per lookup so that the per-pixel path has no indirect call.
#include "halftone/ht_pixels.h"

#include <algorithm>
#include <cstring>

#include "engine/common/cv_plane.h"
#include "halftone/ht_pixel_parts.h"
#include "halftone/ht_tables.h"

namespace dotscrn {

namespace {

using pixels::ChunkySource;
using pixels::IndexSource;
using pixels::Ink;
using pixels::Rgb32Source;

// ---- lookups: a colour to its packed inks ----

// Interpolation alone; a pixel of the same colour as the one before it (to
// the bits the interpolation reads) reuses its inks.
struct DirectLookup {
  const uint8_t* map;
  const uint8_t* offsets;
  uint32_t key = UINT32_MAX, inks = 0;
  uint32_t operator()(uint32_t colour) {
    const uint32_t k = colour & 0xFEFEFE;
    if (k != key) key = k, inks = pixels::InterpolateInks(map, offsets, colour);
    return inks;
  }
};

// The colour cache: 4,096 entries of key and inks, keyed on the seven bits
// of each component that the interpolation reads, so it answers exactly
// what the interpolation would.
struct CachedLookup {
  const uint8_t* map;
  const uint8_t* offsets;
  uint32_t* cache;
  uint32_t key = UINT32_MAX, inks = 0;
  uint32_t operator()(uint32_t colour) {
    const uint32_t k = colour & 0xFEFEFE;
    if (k == key) return inks;
    key = k;
    const uint32_t entry = ((colour >> 17) & 15) << 8 | ((colour >> 9) & 15) << 4 | ((colour >> 1) & 15);
    uint32_t* e = cache + 2 * entry;
    if (e[0] != k) {
      e[0] = k;
      e[1] = pixels::InterpolateInks(map, offsets, colour);
    }
    return inks = e[1];
  }
};

struct PaletteLookup {
  const uint32_t* palette;
  uint32_t operator()(uint32_t index) const { return palette[index & 0xFF]; }
};

// ---- the frame ----

// The planes of the four inks of the ink set, in the order of the packed
// inks: black, cyan, magenta, yellow.
int InksOf(THTWorld* w, Ink* inks) {
  const THTBandTables& bt = w->bandTables;
  int n = 0;
  if (w->inkSet != kHTInkColour)
    inks[n++] = Ink::Of(w->planes[0], 0, w->kScaleX, w->kAniso, bt.kLevelCopies[0], bt.kLevelCopies[1]);
  if (w->inkSet != kHTInkBlack) {
    const int first = w->inkSet == kHTInkColour ? 0 : 1;
    for (int q = 0; q < 3; ++q)
      inks[n++] =
          Ink::Of(w->planes[first + q], 8 * (q + 1), w->cScaleX, w->cAniso, bt.cLevelCopies[0], bt.cLevelCopies[1]);
  }
  return n;
}

// Writes a pixel's packed inks to their planes.
struct InkWriter {
  const Ink* inks;
  int count;
  void operator()(uint32_t x, uint32_t packed) const {
    for (int i = 0; i < count; ++i) inks[i].Put(x, static_cast<uint8_t>(packed >> inks[i].shift));
  }
};

// The first ink at kFirst bytes a pixel, the others at kRest (black at
// twice the colour inks' resolution is the usual mix).
template <uint32_t kFirst, uint32_t kRest>
struct PlainWriter {
  uint8_t* rows[4] = {};
  unsigned shift[4] = {};
  int count;
  PlainWriter(const Ink* inks, int n) : count(n) {
    for (int i = 0; i < n; ++i) rows[i] = inks[i].row, shift[i] = inks[i].shift;
  }
  template <uint32_t kScale>
  static void Put(uint8_t* row, uint32_t x, uint8_t v) {
    uint8_t* d = row + size_t(x) * kScale;
    d[0] = v;
    if constexpr (kScale == 2) d[1] = v;
  }
  void operator()(uint32_t x, uint32_t packed) const {
    Put<kFirst>(rows[0], x, static_cast<uint8_t>(packed >> shift[0]));
    for (int i = 1; i < count; ++i) Put<kRest>(rows[i], x, static_cast<uint8_t>(packed >> shift[i]));
  }
};

// The span [x0, end) in groups of four pixels; with reuse on, a group whose
// input equals the previous row's keeps its bytes.
template <class Source, class Lookup, class Writer>
void Convert(const Source& src, Lookup& lookup, uint32_t x0, uint32_t end, bool reuse, const uint8_t* const prev[3],
             const Writer& write) {
  for (uint32_t x = x0; x < end; x += 4) {
    const uint32_t n = std::min<uint32_t>(4, end - x);
    if (reuse && src.Same(x, n, prev)) continue;
    for (uint32_t j = 0; j < n; ++j) write(x + j, lookup(src.Colour(x + j)));
  }
}

template <class Source, class Lookup>
int32_t FourInkRow(THTWorld* w, const Source& src, Lookup lookup) {
  THTBandTables& bt = w->bandTables;
  Ink inks[4];
  const int count = InksOf(w, inks);
  const uint32_t x0 = bt.spanPixel;
  uint32_t width = x0 < src.limit ? std::min<uint32_t>(bt.spanWidth, src.limit - x0) : 0;
  for (int i = 0; i < count; ++i) width = inks[i].Fit(x0, width);
  for (int i = 0; i < count; ++i) inks[i].SetDirty(x0, width);
  const uint32_t end = x0 + width;

  // An engine that fills one buffer for every row leaves nothing of the
  // previous row to compare with.
  const bool reuse =
      bt.prevInput[0] && src.Packed() && !src.Overwritten(bt.prevInput) && bt.prevInputBytes >= src.BytesTo(end);
  if (reuse) {
    // Pixels outside the previous span have no bytes of that row to keep.
    const uint32_t prev_start = bt.prevSpanPixel, prev_end = prev_start + bt.prevSpanWidth;
    for (int i = 0; i < count; ++i) {
      inks[i].Clear(x0, std::min(prev_start, end));
      inks[i].Clear(std::max(prev_end, x0), end);
    }
  }
  // Inks without level tables at one or two bytes a pixel (the usual
  // cases) are written straight; the rest through Ink::Put.
  const bool tables = std::any_of(inks, inks + count, [](const Ink& k) { return k.even != nullptr; });
  const auto rest = [&](uint32_t scale) {
    return std::all_of(inks + 1, inks + count, [&](const Ink& k) { return k.scale == scale; });
  };
  const uint32_t first = count > 0 ? inks[0].scale : 0;
  if (!tables && first == 1 && rest(1))
    Convert(src, lookup, x0, end, reuse, bt.prevInput, PlainWriter<1, 1>(inks, count));
  else if (!tables && first == 2 && rest(2))
    Convert(src, lookup, x0, end, reuse, bt.prevInput, PlainWriter<2, 2>(inks, count));
  else if (!tables && first == 2 && rest(1))
    Convert(src, lookup, x0, end, reuse, bt.prevInput, PlainWriter<2, 1>(inks, count));
  else
    Convert(src, lookup, x0, end, reuse, bt.prevInput, InkWriter{inks, count});

  if (src.Packed()) {
    src.Remember(bt.prevInput);
    bt.prevInputBytes = static_cast<uint32_t>(src.BytesTo(src.limit));
  } else {
    bt.prevInput[0] = bt.prevInput[1] = bt.prevInput[2] = nullptr;  // positions would not line up
  }
  bt.prevSpanPixel = x0;
  bt.prevSpanWidth = static_cast<uint16_t>(width);
  bt.prevSpanByteOffset = bt.spanByteOffset;
  pixels::MarkDirty(w);
  return kHTOk;
}

bool HaveMap(const THTBandTables& bt) { return bt.colorMap && bt.interpOffsets; }

const uint8_t* OffsetBytes(const THTBandTables& bt) { return reinterpret_cast<const uint8_t*>(bt.interpOffsets); }

template <class Source, class In>
int32_t Interpolated(THTWorld* w, const In* in, bool cached) {
  const THTBandTables& bt = w->bandTables;
  Source src;
  if (!HaveMap(bt) || !Source::Make(in, &src)) return kHTError;
  if (cached && bt.colorCache) return FourInkRow(w, src, CachedLookup{bt.colorMap, OffsetBytes(bt), bt.colorCache});
  return FourInkRow(w, src, DirectLookup{bt.colorMap, OffsetBytes(bt)});
}

}  // namespace

int32_t ChunkyGenerator(THTWorld* w, void*) {
  return Interpolated<ChunkySource>(w, static_cast<const THTChunky*>(w->bandTables.inputRow), true);
}

int32_t ChunkyDirectGenerator(THTWorld* w, void*) {
  return Interpolated<ChunkySource>(w, static_cast<const THTChunky*>(w->bandTables.inputRow), false);
}

int32_t Rgb32Generator(THTWorld* w, void*) {
  const auto* in = static_cast<const THTRGB32*>(w->bandTables.inputRow);
  return Interpolated<Rgb32Source>(w, in ? &in->plane : nullptr, true);
}

int32_t IndexedGenerator(THTWorld* w, void*) {
  const THTBandTables& bt = w->bandTables;
  const auto* in = static_cast<const THTIndex8*>(bt.inputRow);
  IndexSource src;
  if (!bt.palettePointer || !IndexSource::Make(in ? &in->plane : nullptr, &src)) return kHTError;
  return FourInkRow(w, src, PaletteLookup{bt.palettePointer});
}

int32_t GeneratePixels(THTWorld* w, void* p) {
  switch (w->pixelGenerator) {
    case kHTGenChunky:
      return ChunkyGenerator(w, p);
    case kHTGenChunkyDirect:
      return ChunkyDirectGenerator(w, p);
    case kHTGen32:
      return Rgb32Generator(w, p);
    case kHTGenIndexed:
      return IndexedGenerator(w, p);
    case kHTGenSixInk:
      return SixInkGenerator(w, p);
    default:
      return kHTError;
  }
}

}  // namespace dotscrn
