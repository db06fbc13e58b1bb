// Brush realisation: a brush group whose id is the device's brush count.
#include "kernel/km_entries.h"
#include "kernel/km_group.h"
#include "platform/kgre/errors.h"

namespace {

// Hatch colours: the two colours of a two-entry translation, else black on
// white.
void HatchColors(const kgre::Translation* x, uint32_t* c0, uint32_t* c1) {
  *c0 = 0;
  *c1 = 0xFFFFFF;
  if (!x) return;
  const bool indexed = x->src_type == kgre::kPalIndexed;
  // A null buffer with count 0 only asks for the number of entries.
  const uint32_t n = indexed ? kgre::XlateGetPalette(x, kgre::kSourcePalette, 0, nullptr) : x->entries;
  // Any other count keeps the black and white defaults, since a hatch has just two colours.
  if (n != 2) return;
  if (indexed) {
    uint32_t pal[2];
    if (kgre::XlateGetPalette(x, kgre::kSourcePalette, 2, pal) == 2) {
      *c0 = pal[0];
      *c1 = pal[1];
    }
  } else if (x->table.size() >= 2) {
    *c0 = x->table[1];
    *c1 = x->table[0];
  }
}

}  // namespace

BOOL DrvRealizeBrush(kgre::Brush* brush, kgre::Surface* target, kgre::Surface* pattern, kgre::Surface* mask,
                     kgre::Translation* xlate, uint32_t hatch) {
  KMDEVICE* d = KMValidSurfaceDevice(target);
  if (!d || !brush) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return kgre::kFalse;
  }
  // A solid brush needs no realisation and an existing one is kept, so the same brush is not sent
  // twice. A device in error also reports success, without sending anything.
  if (brush->solid_color != kgre::kNotSolid || brush->realization || (d->flags & KM_DEVICE_ERROR))
    return kgre::kTrue;
  // The realisation stored with the brush is just this id.
  auto* id = static_cast<uint32_t*>(kgre::BrushAllocRealization(brush, sizeof(uint32_t)));
  if (!id) {
    KMReportError(d, KM_BAD_OBJECT);
    d->flags |= KM_DEVICE_ERROR;
    return kgre::kFalse;
  }
  *id = d->brush_counter++;
  KM_BRUSH_PACKET p{};
  p.type = KM_BRUSH;
  p.hatch = hatch;
  p.mask_present = mask && mask->bits && mask->bit_bytes ? 1 : 0;
  // Only hatches carry colours in the packet; a pattern's colours travel with its bitmap.
  if (hatch < kgre::kHatchPattern) HatchColors(xlate, &p.color0, &p.color1);
  const uint32_t patterned = hatch >= kgre::kHatchPattern ? 1 : 0;
  // The group is told its bitmap count up front: a pattern with a mask gives 2, a plain hatch 0.
  KMGroup g(d, patterned + p.mask_present);
  g.Lead(&p);
  if (patterned) {
    if (pattern)
      g.Bitmap(pattern, xlate);
    else
      g.Report(KM_BAD_OBJECT);
  }
  if (p.mask_present) g.Bitmap(mask, nullptr);
  // Failures of the lead packet and the bitmaps are gathered in the group and judged once, here.
  if (g.status() == KM_OK) return kgre::kTrue;
  d->flags |= KM_DEVICE_ERROR;
  return kgre::kFalse;
}
