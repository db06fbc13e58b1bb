// Bitmaps registered with the page scan and recorded into the layers.
#include "gfxdrv/bitmap_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/realize.h"
#include "render/rendpipe.h"

namespace {

constexpr uint32_t kRgb = 0xFFFFFF;
// Raster operations that copy or set without reading the destination.
constexpr uint32_t kPlainRops[] = {0x00000042, 0x000F0001, 0x00330008, 0x00AA0029,
                                   0x00CC0020, 0x00F00021, 0x00FF0062};
// Two that keep the destination only for one-bit text over a solid brush.
constexpr uint32_t kTextRops[] = {0x00B8074A, 0x00E20746};

bool OneOf(uint32_t v, const uint32_t* list, size_t n) { return std::find(list, list + n, v) != list + n; }
bool Plain(uint32_t rop) { return OneOf(rop, kPlainRops, std::size(kPlainRops)); }
bool TextRop(uint32_t rop) { return OneOf(rop, kTextRops, std::size(kTextRops)); }

// Bytes 10 20 30 (hex) give 0x102030, with red lowest; the fourth byte is ignored. The index is
// not checked, so callers stay within the table.
uint32_t EntryColour(const uint8_t* info, uint32_t i) {
  const uint8_t* q = info + kDibHeaderBytes + 4 * i;
  return q[2] | q[1] << 8 | q[0] << 16;  // blue, green, red on disk
}

// Gathers colour kinds from several sources, such as mode colours, table and brush, into one set
// of flags.
struct Kinds {
  uint32_t black = 0, grey = 0, colour = 0;
  void Classify(uint32_t c) { ClassifyColour(c, &black, &grey, &colour); }
  void All() { black = grey = colour = 1; }
};

}  // namespace

// Reads at fixed offsets up to byte 40, so the caller must supply a whole header. Nothing is
// judged here: a negative height or an odd bit count is passed on as it stands.
DibHeader ReadDibHeader(const uint8_t* info) {
  DibHeader h;
  h.width = LoadField<int32_t>(info + 4);
  h.height = LoadField<int32_t>(info + 8);
  h.planes = LoadField<uint16_t>(info + 12);
  h.bits = LoadField<uint16_t>(info + 14);
  h.compression = LoadField<uint32_t>(info + 16);
  h.imageSize = LoadField<uint32_t>(info + 20);
  h.coloursUsed = LoadField<uint32_t>(info + 32);
  h.coloursImportant = LoadField<uint32_t>(info + 36);
  return h;
}

// A 4-bit bitmap naming no count has 16 entries, one naming 10 has 10, and an 8-bit one naming 300
// is held to 256. Fixed buffers elsewhere rely on that limit.
uint32_t DibColourCount(const DibHeader& h) {
  if (h.bits > 8) return 0;
  const uint32_t full = 1u << h.bits;
  return h.coloursUsed ? std::min(h.coloursUsed, full) : full;
}

// Both uses share the clipped rectangle. A query fills the area and returns before any job state
// changes; a registration goes on to collect colour kinds, update the job and hand a new record to
// the scan.
uint32_t RegisterBitmapArea(DDIPage* page, DeviceContext* dc, const DibCall& c, PSIOBJECT* area) {
  PUBLICPAGEDATA& pd = page->PageData;
  pd.notMirrored = 0;  // byte 26, cleared by every bitmap registration
  int32_t left = c.destX, top = c.destY, right = c.destX + c.destWidth, bottom = c.destY + c.destHeight;
  if (c.clip) {
    left = std::max<int32_t>(left, c.clip->left), top = std::max<int32_t>(top, c.clip->top);
    right = std::min<int32_t>(right, c.clip->right), bottom = std::min<int32_t>(bottom, c.clip->bottom);
  }
  PSIOBJECT rec{};
  rec.left = static_cast<int16_t>(left), rec.top = static_cast<int16_t>(top);
  rec.right = static_cast<int16_t>(right), rec.bottom = static_cast<int16_t>(bottom);
  if (area) {
    area->left = rec.left, area->top = rec.top, area->right = rec.right, area->bottom = rec.bottom;
    // The answer is packed above the height: answer 1 with 64 source rows gives 0x00010040.
    return static_cast<uint32_t>(PSIGetAreaInfo(page->ScanInfo, area, dc, &pd)) << 16 | c.srcHeight;
  }

  DDIJOBDATA* job = JobDataOf(dc);
  job->NothingRegistered = 0;
  const DibHeader h = ReadDibHeader(c.info);
  const bool one_bit = h.planes == 1 && h.bits == 1;
  // Reading the destination is assumed unless the operation proves otherwise. The two text
  // operations are excused only for one-bit, one-plane text.
  uint32_t dest = 1;
  if (Plain(c.rop)) dest = 0;
  if (TextRop(c.rop)) dest = c.textBitmap && one_bit ? 0 : 1;
  if (dest && (h.bits == 4 || h.bits == 8)) job->CombinesDestination = 1;

  Kinds k;
  const DRAWMODE* m = c.mode;
  // In transparent mode the text and background colours of the mode count as well, except for
  // 24-bit bitmaps.
  if (m && m->bkMode == kTransparent && h.bits != 24) {
    k.Classify(m->LbkColor), k.Classify(m->LTextColor);
    if (job->PaletteTracking) AddPaletteColour(dc, m->LbkColor), AddPaletteColour(dc, m->LTextColor);
  }
  const auto classify_table = [&](uint32_t n, Kinds* into) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t colour = EntryColour(c.info, i);
      into->Classify(colour);
      if (job->PaletteTracking) AddPaletteColour(dc, colour);
    }
  };
  if (h.bits == 1 || h.bits == 4) {
    // One-bit bitmaps are examined for two entries whatever count the header gives.
    classify_table(h.bits == 1 ? 2 : DibColourCount(h), &k);
  } else if (h.bits == 8) {
    // Documents send one table for many bitmaps: it is examined once.
    const uint32_t n = DibColourCount(h);
    // Large enough because DibColourCount does not exceed 256.
    uint32_t table[256];
    for (uint32_t i = 0; i < n; ++i) table[i] = EntryColour(c.info, i);
    // A table once examined sets at least one flag.
    const bool seen_before = (job->DibBlack | job->DibGrey | job->DibColour) != 0;
    // The flag test matters for the first table: one full of zeros could otherwise match a
    // remembered table that is still blank. A match also skips entering the colours in the palette
    // again.
    if (!seen_before || !std::equal(table, table + n, job->DibColourTable)) {
      Kinds seen;
      classify_table(n, &seen);
      // Clears the tail so that no entries of an earlier, longer table remain behind a shorter
      // one.
      std::fill(std::begin(job->DibColourTable), std::end(job->DibColourTable), 0u);
      std::copy(table, table + n, job->DibColourTable);
      job->DibBlack = seen.black, job->DibGrey = seen.grey, job->DibColour = seen.colour;
    }
    // Merged rather than assigned, since the mode's colours may already have set flags.
    k.black |= job->DibBlack, k.grey |= job->DibGrey, k.colour |= job->DibColour;
  } else {
    // Without a table of at most 8 bits the colours cannot be listed, so palette tracking ends for
    // the job and all three kinds are assumed present.
    job->PaletteTracking = 0;
    job->PaletteCount = 128;
    job->CombinesDestination = 1;
    k.All();
  }
  AddBrushKinds(c.brush, m, &k.black, &k.grey, &k.colour);
  // The same test by which the recording code recognises solid black text; the upper byte of the
  // colour is ignored.
  const bool black_text = c.textBitmap && c.brush && c.brush->logical.style == kSolidBrush &&
                          (c.brush->logical.colour & kRgb) == 0;
  rec.flags[kPSIBlack] = k.black;
  rec.flags[kPSIColour] = k.colour;
  rec.flags[kPSIGrey] = k.grey;
  rec.flags[kPSIPresent] = 1;
  rec.flags[kPSIBlackText] = black_text ? 1 : 0;
  rec.flags[kPSIDestination] = dest;
  return static_cast<uint32_t>(PSIRegisterObject(page->ScanInfo, &rec, dc, &pd)) << 16 | c.srcHeight;
}
