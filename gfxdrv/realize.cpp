// Physical pens and brushes, and their recorder objects per layer.
#include "gfxdrv/realize.h"

#include <cstring>
#include <memory>
#include <new>

#include "comsvc/cs_handles.h"
#include "gfxdrv/brush_pattern.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/page_palette.h"
#include "gfxdrv/realized_object_cache.h"
#include "platform/win/global_memory.h"
#include "render/rendpipe.h"

namespace {

// Turns logical pens and brushes into physical records and, on demand, into the recorder's own
// objects. A realised record starts with empty slots unless it comes back from the job's cache,
// and a slot is filled the first time the object is needed for that layer type and variant. The
// layer functions recolour a working copy, so the logical values in the record stay as drawn for
// the other layers. Deleting hands the record with its slot handles to the cache, or frees them
// when the cache does not take it. The job data supplies the cache and the palette tracking, and
// failures on the layer path are left in the context's last error.
constexpr uint32_t kRgb = 0xFFFFFF;
// Blue 1 in a 0x00BBGGRR colour. LayerPattern arrives at the same value by setting plane 2 of a
// black pixel to 1.
constexpr uint32_t kNearBlack = 0x010000;
constexpr int32_t kPenBytes = sizeof(PhysicalPen), kBrushBytes = sizeof(PhysicalBrush);
constexpr int32_t kBrushAnswer = 0x8000;
constexpr int32_t kNoMemory = -3;

bool PaletteLayer(uint16_t type) { return type == 2 || type == 10; }

// The colour flags of an object come only in 0 or 1; anything else is not
// an object this driver made.
bool Flagged(uint32_t black, uint32_t grey, uint32_t colour) { return black <= 1 && grey <= 1 && colour <= 1; }

// The page number is 0 when the context has no current page.
void Stamp(DeviceContext* dc, uint16_t* page, uint8_t* byte) {
  const DDIPage* current = CurrentPageOf(dc);
  *page = current ? current->PageNumber : 0;
  *byte = dc->penByte;
}

void Track(DeviceContext* dc, uint32_t colour) {
  if (const DDIJOBDATA* job = JobDataOf(dc); job && job->PaletteTracking) AddPaletteColour(dc, colour);
}

// The colour a layer takes: palette slots in palette layers, white for a
// knock-out, and black kept off pure 0 (which the recorder reads as no
// colour) otherwise.
uint32_t LayerColour(DeviceContext* dc, uint16_t type, uint32_t variant, uint32_t colour) {
  // The layer type is tested before the variant, so a knock-out in layer type 2 or 10 still yields
  // a palette slot, not white.
  if (PaletteLayer(type)) return FindPaletteColour(dc, (colour & kRgb) == 0 ? kNearBlack : colour);
  if (variant == kKnockOut) return kRgb;
  return (colour & kRgb) == 0 ? kNearBlack : colour;
}

// The recorder first tears down what the object holds, through the negated style and no device;
// only then does the memory go. The handle is freed even when it no longer leads to an object.
void FreeObject(DeviceContext* dc, int16_t style, uint32_t handle) {
  if (handle == 0) return;
  if (auto* object = static_cast<uint8_t*>(CSHandleGet(handle, kRecorderObjectHandleKind))) {
    RBRealizeObject(nullptr, dc, static_cast<int16_t>(-style), object, nullptr, nullptr);
    delete[] object;
  }
  CSHandleFree(handle);
}

template <class Physical>
void FreeObjects(DeviceContext* dc, int16_t style, Physical* object, uint32_t slots) {
  for (uint32_t i = 0; i < slots; ++i) {
    FreeObject(dc, style, SlotOf(*object, i));
    // Emptying the slot keeps a second release of the same record from freeing the handle twice.
    SetSlot(*object, i, 0);
  }
}

// Makes the recorder object from a working copy of the logical values.
void* Realize(RBDEVICE* device, DeviceContext* dc, int16_t style, const void* copy, uint32_t* slot) {
  // Called without an output buffer, the recorder answers the size to allocate; the second call
  // fills that buffer. A size of 0 counts as failure.
  const uint32_t size = RBRealizeObject(device, dc, style, copy, nullptr, nullptr);
  auto* object = size ? new (std::nothrow) uint8_t[size]() : nullptr;
  if (!object) {
    dc->lastError = kNoMemory;
    return nullptr;
  }
  // The slot is written only once the recorder has succeeded. Otherwise it keeps the caller's 0,
  // which leaves the layer's slot empty, so the next request tries again.
  if (RBRealizeObject(device, dc, style, copy, object, nullptr) == 0 ||
      (*slot = CSHandleNew(object, kRecorderObjectHandleKind)) == 0) {
    RBRealizeObject(nullptr, dc, static_cast<int16_t>(-style), object, nullptr, nullptr);
    delete[] object;
    // A negative error already in the context is kept, as it may tell more than the general -3.
    if (dc->lastError >= 0) dc->lastError = kNoMemory;
    return nullptr;
  }
  return object;
}

// The pattern as a layer takes it: palette slots in palette layers, white
// for a knock-out (a one-bit pattern becomes a white brush), and black kept
// off pure 0 otherwise. False when the slots cannot be had.
bool LayerPattern(DeviceContext* dc, uint16_t type, uint32_t variant, PatternCopy* p, LogicalBrush* b) {
  const DEVBITMAP& h = p->header;
  if (h.planes == 1) {
    // A one-bit pattern has no colours of its own to change, so a knock-out replaces the whole
    // brush. The caller must therefore look at the style again afterwards.
    if (!PaletteLayer(type) && variant == kKnockOut) *b = LogicalBrush{kSolidBrush, kRgb, 0, 0};
    return true;
  }
  for (uint32_t r = 0; r < h.height; ++r)
    for (uint32_t x = 0; x < h.width; ++x) {
      uint8_t* px[3] = {p->Row(r, 0) + x, p->Row(r, 1) + x, p->Row(r, 2) + x};
      // Each plane holds one byte per pixel, so bytes 0x10, 0x20 and 0x30 from planes 0, 1 and 2
      // make 0x302010. In a palette layer all three planes then receive the same slot number.
      const uint32_t c = *px[0] | *px[1] << 8 | *px[2] << 16;
      if (PaletteLayer(type)) {
        const auto slot = static_cast<uint8_t>(FindPaletteColour(dc, c ? c : kNearBlack));
        *px[0] = *px[1] = *px[2] = slot;
      } else if (variant == kKnockOut) {
        *px[0] = *px[1] = *px[2] = 0xFF;
      } else if (c == 0) {
        *px[2] = 1;
      }
    }
  return true;
}

RealizedObjectCache* CacheOf(DeviceContext* dc, DDIJOBDATA* job) {
  // Room for 50 brushes and 10 pens. The result is null when memory runs out, and callers then
  // work without a cache.
  if (!job->ObjectCache) job->ObjectCache = new (std::nothrow) RealizedObjectCache(dc, 50, 10);
  return job->ObjectCache;
}

int32_t RealizePen(DeviceContext* dc, DDIJOBDATA* job, const LogicalPen& logical, PhysicalPen* out) {
  if (RealizedObjectCache* cache = CacheOf(dc, job); cache && cache->TakePen(logical, out)) return kPenBytes;
  PhysicalPen pen;
  // Zeroed slots are what marks the recorder objects as not yet made.
  std::memset(&pen, 0, sizeof pen);
  if (job->PaletteTracking) AddPaletteColour(dc, logical.colour);
  uint32_t black = 0, grey = 0, colour = 0;
  ClassifyColour(logical.colour, &black, &grey, &colour);
  pen.black = black, pen.grey = grey, pen.colour = colour;
  pen.logical = logical;
  // An inside-frame pen of width 1 becomes solid, while one of width 4 keeps its style. A negative
  // width ends as a null pen of width 0 whatever its style was.
  if (pen.logical.style == kInsideFramePen && pen.logical.widthX <= 1) pen.logical.style = kSolidPen;
  if (pen.logical.widthX < 0) pen.logical.style = kNullPen, pen.logical.widthX = 0;
  Stamp(dc, &pen.pageNumber, &pen.contextByte);
  *out = pen;
  return kPenBytes;
}

int32_t RealizeBrush(DeviceContext* dc, DDIJOBDATA* job, const LogicalBrush& given, PhysicalBrush* out) {
  LogicalBrush logical = given;
  // A hatch whose two colours are equal would look solid anyway, and an index above 5 names no
  // hatch. Clearing the unused fields also matters to the cache, which compares logical brushes
  // byte by byte.
  if (logical.style == kHatchedBrush &&
      (logical.hatch > 5 || (logical.background & kRgb) == (logical.colour & kRgb)))
    logical.style = kSolidBrush, logical.hatch = 0, logical.background = 0;
  if (logical.style == kSolidBrush || logical.style == kHollowBrush) logical.hatch = 0;
  // Solid black gives 0x8003, solid red 0x8001 and a hatch with a white foreground 0x8002.
  const int32_t answer = kBrushAnswer | (logical.style == kSolidBrush ? 1 : 0) |
                         ((logical.colour & kRgb) == 0 || (logical.colour & kRgb) == kRgb ? 2 : 0);
  PhysicalBrush brush;
  std::memset(&brush, 0, sizeof brush);
  if (logical.style == kPatternBrush) {
    uint32_t black = 0, grey = 0, colour = 0;
    // The physical brush gets its own copy of the pattern, and its colour field then holds the
    // handle of that copy. Until the handle exists the smart pointer owns the copy, so a failure
    // frees it. This branch returns before the cache is asked, since pattern brushes are not kept
    // there.
    std::unique_ptr<PatternCopy> copy(CopyPattern(dc, logical.colour, &black, &grey, &colour));
    const uint32_t handle = copy ? CSHandleNew(copy.get(), kOwnPatternHandleKind) : 0;
    if (!handle) return 0;
    if (copy->header.planes == 1) logical.background = kRgb;
    copy.release();
    brush.logical = logical;
    brush.logical.colour = handle;
    brush.black = black, brush.grey = grey, brush.colour = colour;
    Stamp(dc, &brush.pageNumber, &brush.contextByte);
    *out = brush;
    return answer;
  }
  if (RealizedObjectCache* cache = CacheOf(dc, job); cache && cache->TakeBrush(logical, out)) return answer;
  if ((logical.style == kSolidBrush || logical.style == kHatchedBrush) && job->PaletteTracking) {
    AddPaletteColour(dc, logical.colour);
    AddPaletteColour(dc, logical.background);
  }
  // The colour kinds stay 0 here; AddBrushKinds works them out from the logical colour or the
  // drawing mode when they are needed.
  brush.logical = logical;
  Stamp(dc, &brush.pageNumber, &brush.contextByte);
  *out = brush;
  return answer;
}

}  // namespace

void ReleaseRecorderObjects(DeviceContext* dc, PhysicalPen* pen) {
  FreeObjects(dc, kPenObject, pen, kPenSlots);
}

void ReleaseRecorderObjects(DeviceContext* dc, PhysicalBrush* brush) {
  FreeObjects(dc, kBrushObject, brush, kBrushSlots);
  FreePattern(brush);
}

void AddBrushKinds(const PhysicalBrush* brush, const DRAWMODE* mode, uint32_t* black, uint32_t* grey,
                   uint32_t* colour) {
  if (!brush) return;
  const LogicalBrush& b = brush->logical;
  // One plane of one bit makes planes equal to bitsPixel, which marks a two-colour pattern. A
  // pattern brush whose pattern cannot be found falls through to the last branch and counts as all
  // three kinds. Without a drawing mode, two-colour fills add nothing.
  const PatternCopy* pattern = PatternOf(*brush);
  if (b.style == kSolidBrush) {
    ClassifyColour(b.colour, black, grey, colour);
  } else if (b.style == kHatchedBrush || (pattern && pattern->header.planes == pattern->header.bitsPixel)) {
    // Two-colour fills draw in the drawing mode's colours.
    if (mode) {
      ClassifyColour(mode->LTextColor, black, grey, colour);
      ClassifyColour(mode->LbkColor, black, grey, colour);
    }
  } else if (pattern) {
    *black |= brush->black, *grey |= brush->grey, *colour |= brush->colour;
  } else if (b.style != kHollowBrush) {
    *black = *grey = *colour = 1;
  }
}

int32_t RealizeObject(DeviceContext* dc, int16_t style, void* logical, void* physical, const void*) {
  DDIJOBDATA* job = JobDataOf(dc);
  if (!job) return 0;
  // Comes before the style is looked at, so size queries and deletions flush the strips as well.
  if (!job->InternalRealisation) FlushDibStrips(dc);
  switch (style) {
    case kPenObject:
      if (!physical) return kPenBytes;
      if (!logical) return 0;
      return RealizePen(dc, job, *static_cast<const LogicalPen*>(logical), static_cast<PhysicalPen*>(physical));
    case kBrushObject:
      if (!physical) return kBrushBytes;
      if (!logical) return 0;
      return RealizeBrush(dc, job, *static_cast<const LogicalBrush*>(logical),
                          static_cast<PhysicalBrush*>(physical));
    case -kPenObject: {
      auto* pen = static_cast<PhysicalPen*>(logical);
      // For deletion the logical argument carries the physical object. A record whose flags are
      // not 0 or 1 is neither cached nor freed, because its slots could not be taken for real
      // handles.
      if (pen && Flagged(pen->black, pen->grey, pen->colour)) {
        RealizedObjectCache* cache = CacheOf(dc, job);
        // A kept pen is copied with its slot handles, so the cache owns the recorder objects from
        // here on and the caller's record must not be released again.
        if (!cache || !cache->PutPen(*pen)) ReleaseRecorderObjects(dc, pen);
      }
      return kPenBytes;
    }
    case -kBrushObject: {
      auto* brush = static_cast<PhysicalBrush*>(logical);
      if (brush && Flagged(brush->black, brush->grey, brush->colour)) {
        RealizedObjectCache* cache = CacheOf(dc, job);
        // Pattern brushes are refused by the cache and so are released at once, together with
        // their pattern.
        if (!cache || !cache->PutBrush(*brush)) ReleaseRecorderObjects(dc, brush);
      }
      return kBrushBytes;
    }
    default:
      return 0;
  }
}

uint32_t ColorInfo(DeviceContext* dc, uint32_t colour, uint32_t* physical) {
  if (physical) {
    *physical = colour;
    // A caller that passes no output gets the colour back without entering it in the palette.
    Track(dc, colour);
  }
  return colour;
}

void* RealizePenForLayer(RBDEVICE* device, DeviceContext* dc, uint16_t layer_type, uint32_t variant,
                         PhysicalPen* pen) {
  const uint32_t index = layer_type * 3u + variant;
  // The variant needs its own check: type 1 with variant 3 would give index 6, the slot of type 2
  // with variant 0. The 60 slots cover layer types 0 to 19.
  if (!pen || variant > kKnockOut || index >= kPenSlots) return nullptr;
  if (const uint32_t handle = SlotOf(*pen, index)) return CSHandleGet(handle, kRecorderObjectHandleKind);
  struct {
    LogicalPen pen;
    uint32_t zero;
  } copy{pen->logical, 0};
  copy.pen.colour = LayerColour(dc, layer_type, variant, copy.pen.colour);
  uint32_t handle = 0;
  void* object = Realize(device, dc, kPenObject, &copy, &handle);
  SetSlot(*pen, index, handle);
  return object;
}

void* RealizeBrushForLayer(RBDEVICE* device, DeviceContext* dc, uint16_t layer_type, uint32_t variant,
                           PhysicalBrush* brush) {
  const uint32_t index = layer_type * 3u + variant;
  // The 39 brush slots end at layer type 12 with variant 2, index 38; type 13 is refused although
  // a pen would accept it.
  if (!brush || variant > kKnockOut || index >= kBrushSlots) return nullptr;
  if (const uint32_t handle = SlotOf(*brush, index)) return CSHandleGet(handle, kRecorderObjectHandleKind);
#pragma pack(push, 1)
  struct {
    LogicalBrush brush;
    uint32_t zero;
  } copy{brush->logical, 0};
#pragma pack(pop)
  LogicalBrush& b = copy.brush;
  PatternCopy pattern;
  win::HGlobal header = 0;
  if (b.style == kPatternBrush) {
    const PatternCopy* own = PatternOf(*brush);
    if (!own) return nullptr;
    pattern = *own;
    // The header must point at this copy's bits, so that the recorder reads the recoloured pixels
    // and the brush's own pattern stays unchanged for other layers.
    pattern.header.bits = pattern.bits.data();
    if (!LayerPattern(dc, layer_type, variant, &pattern, &b)) {
      dc->lastError = kNoMemory;
      return nullptr;
    }
    // The style is tested again because a knocked-out one-bit pattern is a solid white brush by
    // now and needs no header.
    if (b.style == kPatternBrush) {
      // The recorder takes the pattern's header through a global memory
      // handle in the hatch field.
      header = win::GlobalAlloc(win::kGhnd, sizeof(DEVBITMAP));
      void* at = header ? win::GlobalLock(header) : nullptr;
      if (!at) {
        if (header) win::GlobalFree(header);
        dc->lastError = kNoMemory;
        return nullptr;
      }
      std::memcpy(at, &pattern.header, sizeof(DEVBITMAP));
      win::GlobalUnlock(header);
      b.colour = 0;
      b.hatch = static_cast<uint16_t>(header);
    }
  } else if (b.style != kHollowBrush) {
    b.colour = LayerColour(dc, layer_type, variant, b.colour);
    // Both colours of a hatch are mapped, so a knock-out outside the palette layers turns lines
    // and background white alike.
    if (b.style == kHatchedBrush) b.background = LayerColour(dc, layer_type, variant, b.background);
  }
  uint32_t handle = 0;
  void* object = Realize(device, dc, kBrushObject, &copy, &handle);
  // The header can go only after Realize, which passes the brush to the recorder twice, for the
  // size and for the object.
  if (header) win::GlobalFree(header);
  SetSlot(*brush, index, handle);
  return object;
}
