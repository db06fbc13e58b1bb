// The blit: a source bitmap (or none), the brush (or a solid colour) and
// the band, combined by a row routine under the blit lock.
#include <algorithm>
#include <memory>

#include "comsvc/cs_mutex.h"
#include "engine/common/rop3.h"
#include "plugins/rastx/blit_routines.h"
#include "plugins/rastx/rastx.h"
#include "plugins/rastx/render24_band.h"
#include "plugins/rastx/render24_brush.h"

namespace {

using render24::Channel;

// Colours of a table entry (blue, green, red) and of a 0x00BBGGRR value.
uint32_t EntryColour(const uint8_t* table, uint32_t index) {
  const uint8_t* e = table + 3 * size_t(index);
  return uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16;
}

// A source the routine can read: where its rows are, and how they are
// turned into bytes.
struct Source {
  enum Kind { kNone, kMono, kIndex8, kIndex4, kPlanes } kind = kNone;
  BITMAP_OBJ* object = nullptr;  // attached to the caller's bitmap
  uint16_t width = 0, height = 0;
  bool temporary = false;        // expanded into a row of bytes first
  uint32_t zero = 0, one = 0;    // a mono source's colours
  const uint8_t* table = nullptr;
  uint32_t entries = 0;          // of the colour table
};

// Reads the source header; false when nothing may be drawn from it.
bool OpenSource(DEVBITMAP* bitmap, uint8_t phase, const uint8_t* table, uint16_t tableCount, uint32_t text,
                uint32_t background, std::unique_ptr<BITMAP_OBJ>* attached, Source* s) {
  if (!render24::ValidHeader(bitmap)) return false;
  const int format = bitmap->planes << 8 | bitmap->bitsPixel;
  s->width = bitmap->width;
  s->height = bitmap->height;
  s->table = table;
  switch (format) {
    case 0x101:
      s->kind = Source::kMono;
      if (phase > 7 || uint32_t{phase} + bitmap->width > uint32_t{bitmap->widthBytes} * 8) return false;
      s->temporary = phase != 0;
      s->zero = text;
      s->one = background;
      if (table && tableCount != 1) {
        s->zero = EntryColour(table, 0);
        s->one = EntryColour(table, 1);
      }
      break;
    case 0x108:
    case 0x104:
      s->kind = format == 0x108 ? Source::kIndex8 : Source::kIndex4;
      if (s->kind == Source::kIndex4 && !table) return false;  // a 4-bit source needs its colours
      s->temporary = true;
      s->entries = tableCount ? tableCount : (s->kind == Source::kIndex8 ? 256u : 16u);
      break;
    case 0x308:
      s->kind = Source::kPlanes;
      break;
    default: return false;
  }
  int32_t st = 0;
  attached->reset(new BITMAP_OBJ(bitmap, &st));
  if (st != 0) return false;
  s->object = attached->get();
  return true;
}

// Expands `count` pixels of a source row into three planes of `count`
// bytes.
void Expand(const Source& s, const uint8_t* row, uint8_t phase, uint16_t count, uint8_t* out) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t colour;
    if (s.kind == Source::kMono) {
      const uint32_t bit = phase + i;
      colour = (row[bit >> 3] >> (7 - (bit & 7))) & 1 ? s.one : s.zero;
    } else {
      const uint32_t index = s.kind == Source::kIndex8 ? row[i] : (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F;
      if (!s.table) colour = index * 0x010101u;  // grey
      else colour = index < s.entries ? EntryColour(s.table, index) : 0;
    }
    for (int k = 0; k < 3; ++k) out[size_t(k) * count + i] = Channel(colour, k);
  }
}

// Bits of a mono row for a call without source: every pixel a 0 bit.
const uint8_t* ZeroBits() {
  static const uint8_t zeros[65536 / 8 + 1] = {};
  return zeros;
}

}  // namespace

int16_t RPBitBlt(DeviceContext* dc, DEVBITMAP* band, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                 DEVBITMAP* source, uint8_t rop, RPBRUSH* brush, const DRAWMODE* drawMode, uint16_t colourCount,
                 const uint8_t* colourTable, uint8_t phase) {
  try {
    CSMutex lock(kRPBlitMutex);
    // Text and background colours: the physical ones, or the logical pair
    // when either physical colour is no plain colour.
    uint32_t text = 0x000000, background = 0xFFFFFF;
    if (drawMode) {
      text = drawMode->TextColor;
      background = drawMode->bkColor;
      if ((text | background) & 0xFE000000u) {
        text = drawMode->LTextColor;
        background = drawMode->LbkColor;
      }
    }
    if (rop == 0xCC) brush = nullptr;

    BITMAP_OBJ* dst = render24::ColourBand(dc, band);
    if (!dst || !band) return 0;
    Source src;
    std::unique_ptr<BITMAP_OBJ> attached;
    if (source) {
      if (!OpenSource(source, phase, colourTable, colourCount, text, background, &attached, &src)) return 0;
    } else {
      src.width = width;
      src.height = height;
      src.zero = text;
      src.one = background;
    }

    if (x >= band->width || y >= band->height || width == 0 || height == 0) return 0;
    const int32_t lastColumn = std::min<int32_t>(x + std::min(width, src.width) - 1, band->width - 1);
    const int32_t lastRow = std::min<int32_t>(y + std::min(height, src.height) - 1, band->height - 1);
    if (lastColumn < x || lastRow < y) return 0;
    const uint16_t count = uint16_t(lastColumn - x + 1);

    // The brush: its pattern, its solid colour, or the text colour.
    const bool pattern = brush && brush->patternWidth > 0 && brush->patternHeight > 0 && brush->pattern;
    uint32_t solid = text;
    uint16_t xPhase = 0;
    if (pattern) {
      const int32_t pw = brush->patternWidth;
      xPhase = uint16_t(((int32_t(x) - brush->originX) % pw + pw) % pw);
      if (brush->monoCopy && (brush->monoCopy->foreground != text || brush->monoCopy->background != background))
        render24::ExpandMono(brush, text, background);
    } else if (brush) {
      solid = brush->colour;
    }

    CSMemBlock* tempBlock = nullptr;
    uint8_t* temp = nullptr;
    if (src.temporary) {
      temp = render24::Allocate(dc, 3u * count, &tempBlock, __LINE__);
      if (!temp) return 0;
    }
    struct TempRow {
      DeviceContext* dc;
      CSMemBlock* block;
      ~TempRow() { render24::Free(dc, block); }
    } tempRow{dc, tempBlock};

    if (lock.Aquire(kRPBlitWaitMs) != 0) return kRPFailed;
    const bool bytes = src.kind == Source::kPlanes || src.temporary;
    int16_t status = 0;
    const render24::BlitRoutine routine = render24::RPBuildBlitCode(
        rop, pattern ? brush->style : 0, solid, src.temporary ? count : (source ? source->widthBytes : 0),
        band->widthBytes, pattern ? uint16_t(brush->patternWidth) : 0, xPhase, count,
        bytes ? render24::kSourceBytes : render24::kSourceMono, src.zero, src.one, 0, &status);

    if (routine.entry && dst->SetRow(y) == 0) {
      for (int32_t r = y; r <= lastRow; ++r) {
        uint8_t* row = dst->GetRow(0);
        if (!row) break;
        const uint8_t* s = ZeroBits();
        if (src.object) {
          if (src.object->SetRow(uint32_t(r - y)) != 0) break;
          s = src.object->GetRow(0);
          if (src.temporary) {
            Expand(src, s, phase, count, temp);
            s = temp;
          }
        }
        const uint8_t* p = nullptr;
        if (pattern) {
          const int32_t ph = brush->patternHeight;
          p = brush->pattern + size_t(((brush->originY + r) % ph + ph) % ph) * 3 * size_t(brush->patternWidth);
        }
        render24::RunBlitRow(routine, s, row + x, p);
        if (r < lastRow && dst->NextRow() != 0) break;
      }
    }
    return lock.Release() == 0 ? int16_t(0) : kRPFailed;
  } catch (...) {
    return kRPFailed;
  }
}
