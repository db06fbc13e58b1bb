// The hooked drawing calls: each becomes one packet group, nothing is drawn
// into the band.
#include <algorithm>
#include <cstring>

#include "kernel/km_entries.h"
#include "kernel/km_group.h"
#include "kernel/km_pool.h"
#include "platform/kgre/errors.h"

namespace {

// Turns engine drawing calls into packet groups, all by the same path: Device admits the call,
// KMGetBrushValue reduces brushes to a kind and a value, a leading packet is filled, and KMGroup
// writes it with its clip, lines and bitmaps. Done or PathDone then maps the writer's status to
// the engine's answer. A failure sets KM_DEVICE_ERROR, after which calls on that device answer
// TRUE and send nothing. Path calls fail with this -1, because their FALSE means that the path was
// refused, not that the device broke.
constexpr BOOL kPathError = -1;

uint32_t Present(const void* p) { return p ? 1 : 0; }
// A trivial clip counts as no clip, so it is neither announced in the leading packet nor written.
// The count and the later write must both rely on this answer.
uint32_t ClipPresent(const kgre::Clip* c) { return c && c->complexity != kgre::kClipTrivial ? 1 : 0; }
KM_RECT Km(const kgre::Rect* r) { return r ? KM_RECT{r->left, r->top, r->right, r->bottom} : KM_RECT{}; }
KM_POINT Km(const kgre::Point* p) { return p ? KM_POINT{p->x, p->y} : KM_POINT{}; }

// The call's device; null when the call ends at once, *answer then saying
// what it answers: TRUE for a device in error (nothing is sent), FALSE with
// last error 87 when there is no device.
KMDEVICE* Device(kgre::Surface* target, BOOL* answer) {
  KMDEVICE* d = KMValidSurfaceDevice(target);
  *answer = d ? kgre::kTrue : kgre::kFalse;
  return d && !(d->flags & KM_DEVICE_ERROR) ? d : nullptr;
}

BOOL Done(KMDEVICE* d, int32_t status, BOOL failure) {
  if (status == KM_OK) return kgre::kTrue;
  d->flags |= KM_DEVICE_ERROR;
  return failure;
}

// Lets a unique_ptr own the copied region, so that DrvBitBlt frees it on every return, and only
// after the group has been written.
struct RegionFree {
  void operator()(kgre::Surface* s) const { KMFreeBandRegion(s); }
};

// Path calls: a curved path was abandoned and is refused so that the engine
// retries with straight lines; other failures put the device in error.
BOOL PathDone(KMDEVICE* d, int32_t status) {
  // KM_ABANDONED must be caught before Done, which takes every status other than KM_OK for a
  // device failure and would silence the following calls.
  if (status == KM_ABANDONED) return kgre::kFalse;
  return Done(d, status, kPathError);
}

// A path call's group after its leading packet is filled: line attributes,
// the path's clip lines, the clip, each when present.
template <typename P>
BOOL WritePathGroup(KMDEVICE* d, P* lead, kgre::Surface* target, kgre::Path* path, kgre::Clip* clip,
                    const kgre::LineAttrs* attrs) {
  lead->path_present = Present(path);
  lead->clip_present = ClipPresent(clip);
  // The count must equal the number of sub-packets written below, as KMGroup counts down before
  // each one. With attributes, a path and a real clip the lead goes out with 3, then the others
  // with 2, 1 and 0. A count too small would wrap below zero, and one too large would never reach
  // the 0 that ends the group.
  KMGroup g(d, Present(attrs) + lead->path_present + lead->clip_present);
  g.Lead(lead);
  if (attrs) g.LineAttrs(attrs);
  if (path) g.ClipLines(path, clip, target, attrs);
  if (lead->clip_present) g.Clip(clip);
  return PathDone(d, g.status());
}

}  // namespace

// Reduces a brush to the two fields a packet carries. No brush is a success with KM_BRUSH_NONE, a
// solid brush gives its colour, and any other gives the first four bytes of its realization.
bool KMGetBrushValue(KMDEVICE* /*device*/, kgre::Brush* brush, uint32_t* kind, uint32_t* value) {
  *kind = KM_BRUSH_NONE;
  *value = 0;
  if (!brush) return true;
  if (brush->solid_color != kgre::kNotSolid) {
    *kind = KM_BRUSH_SOLID;
    *value = brush->solid_color;
    return true;
  }
  void* r = brush->realization;
  if (!r) {
    r = kgre::BrushGetRealization(brush);
    // The engine's answer counts only if it is also the realization now stored in the brush;
    // otherwise the brush is reported as not realised.
    if (!r || r != brush->realization) return false;
  }
  *kind = KM_BRUSH_REALIZED;
  std::memcpy(value, r, sizeof *value);
  return true;
}

// Walks the clipped lines and reports a gap when one does not start where the previous one ended.
// Lines (0,0)-(160,0) and (160,0)-(160,160) join; a third starting at (320,0) is a gap, so a
// second figure that starts elsewhere counts as one too. Paths with curves are not examined and
// answer false; WritePathGroup deals with them through KM_ABANDONED.
bool KMPathHasGaps(KMDEVICE* /*device*/, kgre::Path* path, kgre::Clip* clip, kgre::Surface* surface,
                   const kgre::LineAttrs* attrs) {
  if (!path || (path->flags & kgre::kPathBeziers)) return false;
  kgre::PathEnumClipLines(path, clip, surface, attrs);
  alignas(8) uint8_t record[4096];
  bool first = true;
  KM_CLIPLINE_RECORD prev{};
  for (bool more = true; more;) {
    uint32_t written = 0;
    more = kgre::ClipEnumPath(clip, path, sizeof record, record, &written);
    // An answer shorter than one record ends the walk even if more is announced, so stale buffer
    // bytes are never compared.
    if (written < sizeof(KM_CLIPLINE_RECORD)) break;
    KM_CLIPLINE_RECORD r;
    std::memcpy(&r, record, sizeof r);
    // A record with the same end points as the one before is the same line again, for instance
    // with further runs, and not a gap.
    const bool same_line = r.a.x == prev.a.x && r.a.y == prev.a.y && r.b.x == prev.b.x && r.b.y == prev.b.y;
    if (!first && !same_line && (r.a.x != prev.b.x || r.a.y != prev.b.y)) return true;
    first = false;
    prev = r;
  }
  return false;
}

kgre::Surface* KMCopyBandRegion(kgre::Surface* source, kgre::Rect* rect, kgre::Point* point, bool* empty) {
  *empty = false;
  // A source that is not one-bit or has no scan lines is answered like an empty region, not like a
  // memory failure.
  if (!source || !rect || !point || source->format != kgre::kBmf1Bpp || !source->scan0) {
    *empty = true;
    return nullptr;
  }
  // The rectangle is cut to the source, from the source point on.
  int64_t sx = point->x, sy = point->y;
  int64_t w = int64_t(rect->right) - rect->left, h = int64_t(rect->bottom) - rect->top;
  // A negative source point moves the start of the target as well. With point x -5, target 100 to
  // 150 and a source 40 wide, cut_left is 5, sx becomes 0, w is min(45, 40) = 40 and the target
  // ends up as 105 to 145. The 64-bit arithmetic keeps extreme coordinates from overflowing.
  const int64_t cut_left = std::max<int64_t>(0, -sx), cut_top = std::max<int64_t>(0, -sy);
  sx += cut_left;
  sy += cut_top;
  w = std::min(w - cut_left, int64_t(source->size.cx) - sx);
  h = std::min(h - cut_top, int64_t(source->size.cy) - sy);
  if (w <= 0 || h <= 0) {
    *empty = true;
    return nullptr;
  }
  rect->left += int32_t(cut_left);
  rect->top += int32_t(cut_top);
  rect->right = rect->left + int32_t(w);
  rect->bottom = rect->top + int32_t(h);

  // Widens the columns to whole 32-pixel words, so rows can be copied as bytes without shifting
  // bits. For sx 37 and w 30, left is 32 and right is 96: the copy is 64 pixels wide with a stride
  // of 8, and the point's x becomes 5. The last word may reach past the source's width, so source
  // rows must be padded to 32 bits.
  const int64_t left = sx / 32 * 32, right = (sx + w + 31) / 32 * 32;
  const int32_t width = int32_t(right - left), stride = width / 8;
  KMPoolPtr<> bits = KMPoolAlloc(size_t(stride) * size_t(h));
  if (!bits) return nullptr;
  kgre::Surface* copy =
      kgre::EngCreateBitmap({width, int32_t(h)}, stride, source->format, source->flags, bits.get());
  if (!copy) return nullptr;
  // Each side is addressed through its own scan0 and delta, so the row order of the two surfaces
  // need not agree.
  for (int64_t j = 0; j < h; ++j)
    std::memcpy(copy->scan0 + j * copy->delta, source->scan0 + (sy + j) * source->delta + left / 8, size_t(stride));
  copy->unique_id = source->unique_id;
  copy->type = source->type;
  // Until here an early return frees the bits; from now on they belong to the copy and
  // KMFreeBandRegion frees them.
  bits.release();
  point->x = int32_t(sx % 32);
  point->y = 0;
  return copy;
}

void KMFreeBandRegion(kgre::Surface* copy) {
  if (!copy) return;
  // The bits go first, because their address is read from the surface that the next call deletes.
  kgre::EngFreeMem(copy->bits);
  kgre::EngDeleteSurface(copy);
}

BOOL DrvBitBlt(kgre::Surface* target, kgre::Surface* source, kgre::Surface* mask, kgre::Clip* clip,
               kgre::Translation* xlate, kgre::Rect* target_rect, kgre::Point* source_point, kgre::Point* mask_point,
               kgre::Brush* brush, kgre::Point* brush_origin, kgre::Rop4 rop4) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  uint32_t kind, value;
  if (!KMGetBrushValue(d, brush, &kind, &value)) {
    // Without its brush the call can go only where the background raster
    // operation does not look at the pattern: then a white brush stands in.
    const uint32_t background = rop4 >> 8 & 0xFF;
    // A raster operation ignores the pattern when its two hex digits agree. 0xCC, a source copy,
    // goes on with the white brush; 0xF0, a pattern copy, has F and 0, so the call is dropped and
    // still answers TRUE.
    if ((background >> 4) != (background & 0xF)) return kgre::kTrue;
    kind = KM_BRUSH_SOLID;
    value = 0xFFFFFF;
  }
  // Local copies, because KMCopyBandRegion cuts the rectangle and point in place and the engine's
  // own must stay unchanged.
  kgre::Rect rect = target_rect ? *target_rect : kgre::Rect{};
  kgre::Point point = source_point ? *source_point : kgre::Point{};
  std::unique_ptr<kgre::Surface, RegionFree> copy;
  if (d->override_on && source) {
    bool empty;
    copy.reset(KMCopyBandRegion(source, &rect, &point, &empty));
    if (empty) return kgre::kTrue;
    if (!copy) {
      // No writer routine has run yet, so the error packet has to be sent here.
      KMReportError(d, KM_NO_MEMORY);
      return Done(d, KM_NO_MEMORY, kgre::kFalse);
    }
    source = copy.get();
    target_rect = &rect;
    source_point = &point;
  }
  // Zero-filled, so that fields of absent items go out as zeros and not as stray stack bytes.
  KM_BITBLT_PACKET p{};
  p.type = KM_BITBLT;
  p.source_present = Present(source);
  p.mask_present = Present(mask);
  p.clip_present = ClipPresent(clip);
  p.target_present = Present(target_rect);
  p.target = Km(target_rect);
  p.source_point_present = Present(source_point);
  p.source_point = Km(source_point);
  p.mask_point_present = Present(mask_point);
  p.mask_point = Km(mask_point);
  p.brush_kind = kind;
  p.brush_value = value;
  p.brush_origin_present = Present(brush_origin);
  p.brush_origin = Km(brush_origin);
  p.rop4 = rop4;
  p.converted_source = copy ? 1 : 0;
  KMGroup g(d, p.clip_present + p.mask_present + p.source_present);
  g.Lead(&p);
  if (p.clip_present) g.Clip(clip);
  // Mask and source pass through the same bitmap writer, mask first, so this order has to be kept.
  // Only the source takes the colour translation.
  if (mask) g.Bitmap(mask, nullptr);
  if (source) g.Bitmap(source, xlate);
  return Done(d, g.status(), kgre::kFalse);
}

BOOL DrvStretchBlt(kgre::Surface* target, kgre::Surface* source, kgre::Surface* mask, kgre::Clip* clip,
                   kgre::Translation* xlate, kgre::ColorAdjustment* adjustment, kgre::Point* halftone_origin,
                   kgre::Rect* target_rect, kgre::Rect* source_rect, kgre::Point* mask_point, uint32_t mode) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  KM_STRETCHBLT_PACKET p{};
  p.type = KM_STRETCHBLT;
  p.source_present = Present(source);
  p.mask_present = Present(mask);
  p.clip_present = ClipPresent(clip);
  p.color_adjustment_present = Present(adjustment);
  // Copies exactly the 24 bytes of the packet field; without an adjustment they stay zero.
  if (adjustment) std::memcpy(p.color_adjustment, adjustment, sizeof p.color_adjustment);
  p.halftone_origin_present = Present(halftone_origin);
  p.halftone_origin = Km(halftone_origin);
  p.target_present = Present(target_rect);
  p.target = Km(target_rect);
  p.source_rect_present = Present(source_rect);
  p.source_rect = Km(source_rect);
  p.mask_point_present = Present(mask_point);
  p.mask_point = Km(mask_point);
  p.mode = mode;
  KMGroup g(d, p.clip_present + p.mask_present + p.source_present);
  g.Lead(&p);
  if (p.clip_present) g.Clip(clip);
  if (mask) g.Bitmap(mask, nullptr);
  if (source) g.Bitmap(source, xlate);
  return Done(d, g.status(), kgre::kFalse);
}

BOOL DrvCopyBits(kgre::Surface* target, kgre::Surface* source, kgre::Clip* clip, kgre::Translation* xlate,
                 kgre::Rect* target_rect, kgre::Point* source_point) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  // This packet has no field to say that the source is absent, so a missing one is an error,
  // reported before any part of the group is written.
  if (!source) {
    KMReportError(d, KM_BAD_OBJECT);
    return Done(d, KM_BAD_OBJECT, kgre::kFalse);
  }
  KM_COPYBITS_PACKET p{};
  p.type = KM_COPYBITS;
  p.clip_present = ClipPresent(clip);
  p.target_present = Present(target_rect);
  p.target = Km(target_rect);
  p.source_point_present = Present(source_point);
  p.source_point = Km(source_point);
  // The source bitmap always follows, hence the 1: with a clip the group counts 2, 1, 0.
  KMGroup g(d, p.clip_present + 1);
  g.Lead(&p);
  if (p.clip_present) g.Clip(clip);
  g.Bitmap(source, xlate);
  return Done(d, g.status(), kgre::kFalse);
}

BOOL DrvLineTo(kgre::Surface* target, kgre::Clip* clip, kgre::Brush* brush, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2, kgre::Rect* bounds, kgre::Mix mix) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  KM_LINETO_PACKET p{};
  // A brush that cannot be realised drops the line but answers TRUE. Nothing has been sent by
  // then, so the stream stays whole and the device is not marked in error.
  if (!KMGetBrushValue(d, brush, &p.brush_kind, &p.brush_value)) return kgre::kTrue;
  p.type = KM_LINETO;
  p.clip_present = ClipPresent(clip);
  p.x1 = x1;
  p.y1 = y1;
  p.x2 = x2;
  p.y2 = y2;
  p.bounds_present = Present(bounds);
  p.bounds = Km(bounds);
  p.mix = mix;
  KMGroup g(d, p.clip_present);
  g.Lead(&p);
  if (p.clip_present) g.Clip(clip);
  return Done(d, g.status(), kgre::kFalse);
}

BOOL DrvPaint(kgre::Surface* target, kgre::Clip* clip, kgre::Brush* brush, kgre::Point* brush_origin, kgre::Mix mix) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  KM_PAINT_PACKET p{};
  if (!KMGetBrushValue(d, brush, &p.brush_kind, &p.brush_value)) return kgre::kTrue;
  p.type = KM_PAINT;
  p.clip_present = Present(clip);  // a Paint carries any clip, trivial ones too
  p.brush_origin_present = Present(brush_origin);
  p.brush_origin = Km(brush_origin);
  p.mix = mix;
  KMGroup g(d, p.clip_present);
  g.Lead(&p);
  // Tests the pointer itself to match the count above; ClipPresent would skip a trivial clip that
  // has already been announced.
  if (clip) g.Clip(clip);
  return Done(d, g.status(), kgre::kFalse);
}

BOOL DrvStrokePath(kgre::Surface* target, kgre::Path* path, kgre::Clip* clip, kgre::Transform* /*xform*/,
                   kgre::Brush* brush, kgre::Point* brush_origin, kgre::LineAttrs* attrs, kgre::Mix mix) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  KM_STROKEPATH_PACKET p{};
  if (!KMGetBrushValue(d, brush, &p.brush_kind, &p.brush_value)) return kgre::kTrue;
  p.type = KM_STROKEPATH;
  p.brush_origin_present = Present(brush_origin);
  p.brush_origin = Km(brush_origin);
  p.line_attrs_present = Present(attrs);
  p.mix = mix;
  // The path and clip fields are still unset here; WritePathGroup fills them before it writes the
  // packet.
  return WritePathGroup(d, &p, target, path, clip, attrs);
}

BOOL DrvFillPath(kgre::Surface* target, kgre::Path* path, kgre::Clip* clip, kgre::Brush* brush,
                 kgre::Point* brush_origin, kgre::Mix mix, uint32_t options) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  // Refused before anything is written, so FALSE leaves neither a partial group nor an error flag
  // behind. Stroking alone makes no such test.
  if (KMPathHasGaps(d, path, clip, target, nullptr)) return kgre::kFalse;
  KM_FILLPATH_PACKET p{};
  if (!KMGetBrushValue(d, brush, &p.brush_kind, &p.brush_value)) return kgre::kTrue;
  p.type = KM_FILLPATH;
  p.brush_origin_present = Present(brush_origin);
  p.brush_origin = Km(brush_origin);
  p.mix = mix;
  p.fill_options = options;
  return WritePathGroup(d, &p, target, path, clip, nullptr);
}

BOOL DrvStrokeAndFillPath(kgre::Surface* target, kgre::Path* path, kgre::Clip* clip, kgre::Transform* /*xform*/,
                          kgre::Brush* stroke, kgre::LineAttrs* attrs, kgre::Brush* fill, kgre::Point* brush_origin,
                          kgre::Mix fill_mix, uint32_t options) {
  BOOL answer;
  KMDEVICE* d = Device(target, &answer);
  if (!d) return answer;
  if (KMPathHasGaps(d, path, clip, target, attrs)) return kgre::kFalse;
  KM_STROKEANDFILLPATH_PACKET p{};
  // Both brushes must yield a value before the group starts; a null brush passes as KM_BRUSH_NONE,
  // while one that cannot be realised drops the whole call.
  if (!KMGetBrushValue(d, stroke, &p.stroke_brush_kind, &p.stroke_brush_value) ||
      !KMGetBrushValue(d, fill, &p.fill_brush_kind, &p.fill_brush_value))
    return kgre::kTrue;
  p.type = KM_STROKEANDFILLPATH;
  p.line_attrs_present = Present(attrs);
  p.brush_origin_present = Present(brush_origin);
  p.brush_origin = Km(brush_origin);
  p.fill_mix = fill_mix;
  p.fill_options = options;
  return WritePathGroup(d, &p, target, path, clip, attrs);
}
