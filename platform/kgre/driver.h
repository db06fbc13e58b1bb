/*
 * Fixes the binary contract through which the engine and a printer driver call each other. A
 * driver's EnableDriverFn fills DriverEnableData with index and function pairs, and the engine
 * reaches the other entries through those indices. EnablePDEVFn fills GdiInfo and DevInfo and
 * returns the driver's own device pointer, which the later device calls take back; EnableSurfaceFn
 * turns that device into the surface that the document, page, band and drawing calls work on.
 */
#pragma once
// The printer graphics driver contract between the engine and a driver:
// the records the driver fills at enable, its entry indices and the
// argument lists of the entries the engine calls.
#include <cstdint>

#include "platform/kgre/brush.h"
#include "platform/kgre/clip.h"
#include "platform/kgre/color_adjustment.h"
#include "platform/kgre/line_attrs.h"
#include "platform/kgre/path.h"
#include "platform/kgre/spool.h"
#include "platform/kgre/surface.h"
#include "platform/kgre/types.h"
#include "platform/kgre/xlate.h"

namespace kgre {

// Pointers are all this header needs of these types. EngineDevice and Palette are defined in
// engine.h, which includes this header, so including it here would form a circle.
struct EngineDevice;
struct Palette;
struct Font;
struct TextString;
struct Transform;

inline constexpr uint32_t kEngineVersion = 0x20000;

// Entry indices.
enum : uint32_t {
  // The values are the slots of EngineDevice::entries and follow the Windows driver interface's
  // numbering, so they must not be renumbered to close the gaps. A slot that is not filled stays
  // null.
  kIndexEnablePDEV = 0,
  kIndexCompletePDEV = 1,
  kIndexDisablePDEV = 2,
  kIndexEnableSurface = 3,
  kIndexDisableSurface = 4,
  kIndexResetPDEV = 7,
  kIndexRealizeBrush = 12,
  kIndexStrokePath = 14,
  kIndexFillPath = 15,
  kIndexStrokeAndFillPath = 16,
  kIndexPaint = 17,
  kIndexBitBlt = 18,
  kIndexCopyBits = 19,
  kIndexStretchBlt = 20,
  kIndexTextOut = 23,
  kIndexLineTo = 31,
  kIndexSendPage = 32,
  kIndexStartPage = 33,
  kIndexEndDoc = 34,
  kIndexStartDoc = 35,
  kIndexStartBanding = 57,
  kIndexNextBand = 58,
  // The size of the entry array, not the number of names above: valid indices run from 0 to 88,
  // and a driver's index has to be below this before it selects a slot.
  kIndexCount = 89,
};

// Drawing calls a surface hooks.
enum : uint32_t {
  // Bits to be combined for EngAssociateSurface, which stores them with the device: hooking BitBlt
  // and CopyBits gives 0x1 | 0x400 = 0x401.
  kHookBitBlt = 0x1,
  kHookStretchBlt = 0x2,
  kHookTextOut = 0x8,
  kHookPaint = 0x10,
  kHookStrokePath = 0x20,
  kHookFillPath = 0x40,
  kHookStrokeAndFillPath = 0x80,
  kHookLineTo = 0x100,
  kHookCopyBits = 0x400,
};

// Fill options.
enum : uint32_t {
  // The two rules differ where outlines overlap. Inside two nested loops drawn in the same
  // direction, alternate counts 2 crossings, an even number, and leaves a hole; winding sums to 2,
  // which is not zero, and fills.
  kFillAlternate = 0x1,
  kFillWinding = 0x2,
};

struct DriverEntry {
  uint32_t index;
  // Untyped because each entry has its own signature. The caller casts it to the type that belongs
  // to the index, as BrushGetRealization does with RealizeBrushFn, and the compiler cannot catch a
  // mismatched pair.
  void* function;
};

// What the driver hands the engine at DrvEnableDriver.
struct DriverEnableData {
  uint32_t driver_version;
  // The number of records at entries; it is unrelated to kIndexCount, as a driver may list its
  // entries sparsely.
  uint32_t count;
  const DriverEntry* entries;
};

// Graphics capabilities.
// A driver without kCapsGeometricWide is given no geometric line wider than
// a pixel: the engine widens such lines and fills them.
enum : uint32_t {
  kCapsGeometricWide = 0x2,
  kCapsHalftone = 0x10,
};

// The device information a driver fills; the engine gives its size.
struct DevInfo {
  uint32_t graphics_caps;
  uint32_t font_count;
  uint32_t dither_format;
  uint16_t dither_cx;
  uint16_t dither_cy;
  // A palette from EngCreatePalette goes back through EngDeletePalette, which matches its
  // allocation.
  Palette* default_palette;
};

// The device's metrics a driver fills; unlisted fields stay 0.
struct GdiInfo {
  // The driver fills this record through a pointer and a byte size, so both sides must agree on
  // the order and width of the fields.
  uint32_t version;
  uint32_t technology;
  uint32_t horz_size;  // millimetres
  uint32_t vert_size;
  uint32_t horz_res;  // dots
  uint32_t vert_res;
  // Colour depth is this times planes: 8 bits on 3 planes make 24.
  uint32_t bits_pixel;
  uint32_t planes;
  uint32_t num_colors;
  uint32_t raster_caps;
  // Dots per inch, tying size to resolution: 210 mm at 600 dots per inch is 210 / 25.4 * 600,
  // about 4961 dots.
  uint32_t log_pixels_x;
  uint32_t log_pixels_y;
  uint32_t text_caps;
  uint32_t dac_red, dac_green, dac_blue;
  uint32_t aspect_x;
  uint32_t aspect_y;
  // The diagonal of the two aspects above: 3 and 4 give 5.
  uint32_t aspect_xy;
  int32_t vrefresh;
  uint32_t desktop_horz_res, desktop_vert_res;
  uint32_t blt_alignment;
  // A styled line advances by step / den_style_step units per dot: 2 over 50 makes one dash unit
  // 25 dots long.
  uint32_t style_step_x;
  uint32_t style_step_y;
  uint32_t den_style_step;
  // In dots, from the sheet's corner to the printable area; physical_size is the whole sheet,
  // margins included.
  Point physical_offset;
  Size physical_size;
  uint32_t num_palette_reg;
  uint32_t ht_pattern_size;
  uint32_t ht_output_format;
  uint32_t ht_flags;
  uint32_t primary_order;
  uint32_t device_pels_dpi;
};

using EnablePDEVFn = void* (*)(const void* devmode, const char16_t* logical_address, uint32_t pattern_count,
                                Surface** patterns, uint32_t gdi_size, GdiInfo* gdi, uint32_t dev_size, DevInfo* dev,
                                EngineDevice* engine_device, const char16_t* device_name, SpoolSink* spooler);
using CompletePDEVFn = void (*)(void* device, EngineDevice* engine_device);
using ResetPDEVFn = BOOL (*)(void* old_device, void* new_device);
using DisablePDEVFn = void (*)(void* device);
using EnableSurfaceFn = Surface* (*)(void* device);
using DisableSurfaceFn = void (*)(void* device);
using StartDocFn = BOOL (*)(Surface* surface, const char16_t* name, uint32_t job_id);
using EndDocFn = BOOL (*)(Surface* surface, uint32_t flags);
using PageFn = BOOL (*)(Surface* surface);
using BandFn = BOOL (*)(Surface* surface, Point* origin);
using BitBltFn = BOOL (*)(Surface* target, Surface* source, Surface* mask, Clip* clip, Translation* xlate,
                          Rect* target_rect, Point* source_point, Point* mask_point, Brush* brush, Point* brush_origin,
                          Rop4 rop4);
using StretchBltFn = BOOL (*)(Surface* target, Surface* source, Surface* mask, Clip* clip, Translation* xlate,
                              ColorAdjustment* adjustment, Point* halftone_origin, Rect* target_rect,
                              Rect* source_rect, Point* mask_point, uint32_t mode);
using CopyBitsFn = BOOL (*)(Surface* target, Surface* source, Clip* clip, Translation* xlate, Rect* target_rect,
                            Point* source_point);
using LineToFn = BOOL (*)(Surface* target, Clip* clip, Brush* brush, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          Rect* bounds, Mix mix);
using PaintFn = BOOL (*)(Surface* target, Clip* clip, Brush* brush, Point* brush_origin, Mix mix);
using StrokePathFn = BOOL (*)(Surface* target, Path* path, Clip* clip, Transform* xform, Brush* brush,
                              Point* brush_origin, LineAttrs* attrs, Mix mix);
using FillPathFn = BOOL (*)(Surface* target, Path* path, Clip* clip, Brush* brush, Point* brush_origin, Mix mix,
                            uint32_t options);
using StrokeAndFillPathFn = BOOL (*)(Surface* target, Path* path, Clip* clip, Transform* xform, Brush* stroke,
                                     LineAttrs* attrs, Brush* fill, Point* brush_origin, Mix fill_mix,
                                     uint32_t options);
using RealizeBrushFn = BOOL (*)(Brush* brush, Surface* target, Surface* pattern, Surface* mask, Translation* xlate,
                                uint32_t hatch);
using TextOutFn = BOOL (*)(Surface* target, TextString* text, Font* font, Clip* clip, Rect* extra, Rect* opaque,
                           Brush* foreground, Brush* opaque_brush, Point* brush_origin, Mix mix);

using EnableDriverFn = BOOL (*)(uint32_t engine_version, uint32_t size, DriverEnableData* data);

}  // namespace kgre
