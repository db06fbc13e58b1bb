#pragma once
// Physical pens and brushes: the logical values, the colour kinds the page
// scan registers and, per layer type and variant, the page recorder's own
// object, made the first time the object is recorded into such a layer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/common/draw_records.h"
#include "gfxdrv/gfxdrv_api.h"

struct DeviceContext;
struct RBDEVICE;

#pragma pack(push, 1)
struct LogicalPen {
  uint32_t style;  // 0 solid, 5 null, 6 inside frame
  int32_t widthX;
  int32_t widthY;
  uint32_t colour;  // 0x00BBGGRR
};
struct LogicalBrush {
  uint16_t style;  // 0 solid, 1 hollow, 2 hatched, 3 pattern
  uint32_t colour;
  uint16_t hatch;  // 0..5
  uint32_t background;
};
struct PhysicalPen {
  LogicalPen logical;
  uint16_t pageNumber;
  uint8_t contextByte;
  uint32_t black, grey, colour;
  uint32_t slots[60];  // handles of recorder objects: layer type x 3 + variant
};
struct PhysicalBrush {
  LogicalBrush logical;
  uint32_t unused;
  uint16_t pageNumber;
  uint8_t contextByte;
  uint32_t black, grey, colour;
  uint32_t slots[39];
};
#pragma pack(pop)
static_assert(sizeof(LogicalPen) == 16);
static_assert(sizeof(LogicalBrush) == 12);
static_assert(sizeof(PhysicalPen) == 271);
static_assert(sizeof(PhysicalBrush) == 187);

inline constexpr uint32_t kPenSlots = 60, kBrushSlots = 39;

// A slot of a physical object (the records are packed, so their slots are
// read and written as bytes).
template <class Physical>
uint32_t SlotOf(const Physical& object, uint32_t index) {
  uint32_t handle;
  std::memcpy(&handle, reinterpret_cast<const uint8_t*>(&object) + offsetof(Physical, slots) + 4 * index, 4);
  return handle;
}
template <class Physical>
void SetSlot(Physical& object, uint32_t index, uint32_t handle) {
  std::memcpy(reinterpret_cast<uint8_t*>(&object) + offsetof(Physical, slots) + 4 * index, &handle, 4);
}

// Object kinds of RealizeObject; negative styles delete.
enum : int16_t { kPenObject = 1, kBrushObject = 2 };
// Variants of a recorder object: as drawn, palette-indexed, all white.
enum : uint32_t { kAsDrawn = 0, kPaletteIndexed = 1, kKnockOut = 2 };
// Pen and brush styles read here.
enum : uint32_t { kSolidPen = 0, kNullPen = 5, kInsideFramePen = 6 };
enum : uint16_t { kSolidBrush = 0, kHollowBrush = 1, kHatchedBrush = 2, kPatternBrush = 3 };
// Kind of the handles in the slots.
inline constexpr uint32_t kRecorderObjectHandleKind = 0x47440002;

// Pens (1) and brushes (2) from logical ones; with a null physical object
// the size (271 or 187). A brush answers 0x8000, plus 1 when solid, plus 2
// when black or white; 0 for a pattern it cannot use. Styles -1 and -2
// delete a physical object (answering 271 or 187): it goes to the page's
// cache, or its recorder objects are freed. 0 for anything else or without
// a drawing state.
GFXDRV_API int32_t RealizeObject(DeviceContext* dc, int16_t style, void* logical, void* physical,
                                 const void* text_xform);
// The colour as it is; stored through `physical` and entered in the page
// palette while it is tracked.
GFXDRV_API uint32_t ColorInfo(DeviceContext* dc, uint32_t colour, uint32_t* physical);

// The recorder object of a layer type and variant, made when the slot is
// empty; null (the context's last error set) when it cannot be made.
void* RealizePenForLayer(RBDEVICE* device, DeviceContext* dc, uint16_t layer_type, uint32_t variant,
                         PhysicalPen* pen);
void* RealizeBrushForLayer(RBDEVICE* device, DeviceContext* dc, uint16_t layer_type, uint32_t variant,
                           PhysicalBrush* brush);

// The colour kinds a brush draws with: its colour; a hatch's or a one-bit
// pattern's drawing-mode colours; the kinds a three-plane pattern's
// realisation found; all three for anything else; nothing when hollow.
void AddBrushKinds(const PhysicalBrush* brush, const DRAWMODE* mode, uint32_t* black, uint32_t* grey,
                   uint32_t* colour);

// Deletes and frees every recorder object of the physical object (and a
// brush's own pattern).
void ReleaseRecorderObjects(DeviceContext* dc, PhysicalPen* pen);
void ReleaseRecorderObjects(DeviceContext* dc, PhysicalBrush* brush);
