// The page-scan registration of Output calls.
#include <algorithm>
#include <limits>

#include "gfxdrv/brush_pattern.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/layer_record.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/realize.h"

namespace {

// Raster operations that neither read nor depend on the destination.
bool KeepsDestination(int16_t rop2) {
  return rop2 == 1 || rop2 == 4 || rop2 == 9 || rop2 == 11 || rop2 == 13 || rop2 == 16;
}

}  // namespace

// Without a counts array, `count` is itself the number of points. With one, it is the number of
// entries to add up: two entries of 4 and 3 give 7 points. Entries are 16 bits wide when osVersion
// is 1, otherwise 32.
uint32_t OutputPointCount(const DeviceContext* dc, const OutputCall& c) {
  if (!c.counts) return c.count;
  const auto* bytes = static_cast<const uint8_t*>(c.counts);
  // Summed in 64 bits so that large entries cannot wrap before the cap of 65535 is applied.
  uint64_t total = 0;
  for (uint16_t i = 0; i < c.count; ++i)
    total += dc->osVersion == 1 ? LoadField<uint16_t>(bytes + 2 * i) : LoadField<uint32_t>(bytes + 4 * i);
  return static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint16_t>::max()));
}

// Works out the call's bounding box within its clip, then either queries that box (when `area` is
// given) or registers it with its colour kinds. The low word of the answer is 1 and the high word
// holds what the page scan returned. A call without points answers 1 and touches nothing.
uint32_t RegisterOutputArea(DDIJOBDATA* job, DDIPage* page, DeviceContext* dc, const OutputCall& c,
                            PSIOBJECT* area) {
  if (c.count == 0 || !c.points) return 1;
  PUBLICPAGEDATA& pd = page->PageData;
  // The page description's word at byte 26 (named notMirrored by the
  // engine) is cleared by scan-line, rectangle and alternate-polygon calls.
  if (c.style == kScanLines || c.style == kRectangle || c.style == kAlternatePolygon) pd.notMirrored = 0;

  PSIOBJECT rec{};
  // The box starts inside out so that the first point sets all of its sides.
  int32_t left = INT16_MAX, top = INT16_MAX, right = INT16_MIN, bottom = INT16_MIN;
  if (c.style == kScanLines) {
    // One row serves all spans: row 100 with spans 10-50 and 70-90 gives left 10, right 90, and
    // top and bottom both 100.
    top = bottom = c.points[0].y;
    for (uint16_t i = 1; i < c.count; ++i) {
      left = std::min<int32_t>(left, c.points[i].x);
      right = std::max<int32_t>(right, c.points[i].y);  // a span's end
    }
  } else {
    const uint32_t n = OutputPointCount(dc, c);
    for (uint32_t i = 0; i < n; ++i) {
      left = std::min<int32_t>(left, c.points[i].x), right = std::max<int32_t>(right, c.points[i].x);
      top = std::min<int32_t>(top, c.points[i].y), bottom = std::max<int32_t>(bottom, c.points[i].y);
    }
  }
  if (c.clip) {
    // A clip that misses the shape leaves left beyond right or top beyond bottom, and the box is
    // passed on that way.
    left = std::max<int32_t>(left, c.clip->left), top = std::max<int32_t>(top, c.clip->top);
    right = std::min<int32_t>(right, c.clip->right), bottom = std::min<int32_t>(bottom, c.clip->bottom);
  }
  rec.left = static_cast<int16_t>(left), rec.top = static_cast<int16_t>(top);
  rec.right = static_cast<int16_t>(right), rec.bottom = static_cast<int16_t>(bottom);
  if (area) {
    area->left = rec.left, area->top = rec.top, area->right = rec.right, area->bottom = rec.bottom;
    // A query ends here, before the palette or the job's registration flags are changed.
    return static_cast<uint32_t>(PSIGetAreaInfo(page->ScanInfo, area, dc, &pd)) << 16 | 1;
  }

  job->NothingRegistered = 0;
  const DRAWMODE* m = c.mode;
  const uint16_t brush_style = c.brush ? c.brush->logical.style : uint16_t{kHollowBrush};
  const PatternCopy* pattern = c.brush ? PatternOf(*c.brush) : nullptr;
  // Equal planes and bits per pixel hold for a one-bit pattern (1 and 1) but not for a colour one
  // (3 and 8). A two-colour brush takes its colours from the draw mode, so both go into the
  // palette.
  const bool two_colour =
      brush_style == kHatchedBrush || (pattern && pattern->header.planes == pattern->header.bitsPixel);
  if (two_colour && m && job->PaletteTracking) {
    AddPaletteColour(dc, m->LTextColor);
    AddPaletteColour(dc, m->LbkColor);
  }
  uint32_t dest = 0;
  const int16_t rop2 = m ? m->Rop2 : 13;
  if (!KeepsDestination(rop2)) {
    dest = 1;
    // Operation 6 inverts what is there without mixing in a colour, so it sets the destination
    // flag but not this one.
    if (rop2 != 6 && job->PaletteTracking) job->CombinesDestination = 1;
  }
  uint32_t black = 0, grey = 0, colour = 0;
  AddBrushKinds(c.brush, m, &black, &grey, &colour);
  // The pen's kinds are merged with the brush's, so one record covers both fill and outline.
  if (c.pen) black |= c.pen->black, grey |= c.pen->grey, colour |= c.pen->colour;
  rec.flags[kPSIBlack] = black;
  rec.flags[kPSIGrey] = grey;
  rec.flags[kPSIColour] = colour;
  rec.flags[kPSIPresent] = 1;
  rec.flags[kPSIDestination] = dest;
  return static_cast<uint32_t>(PSIRegisterObject(page->ScanInfo, &rec, dc, &pd)) << 16 | 1;
}
