#pragma once
// KGRAPH's entries for the engine and the routines behind them. The
// library's export table wraps each entry in a guard that turns a fault
// into the entry's failure value.
#include <cstdint>

#include "kernel/km_device.h"
#include "platform/kgre/font.h"
#include "platform/kgre/driver.h"
#include "platform/kgre/engine.h"

using kgre::BOOL;

// Device and surface.
void* DrvEnablePDEV(const void* devmode, const char16_t* logical_address, uint32_t pattern_count,
                    kgre::Surface** patterns, uint32_t gdi_size, kgre::GdiInfo* gdi, uint32_t dev_size,
                    kgre::DevInfo* dev, kgre::EngineDevice* engine_device, const char16_t* device_name,
                    kgre::SpoolSink* spooler);
void DrvCompletePDEV(void* device, kgre::EngineDevice* engine_device);
BOOL DrvResetPDEV(void* old_device, void* new_device);
void DrvDisablePDEV(void* device);
kgre::Surface* DrvEnableSurface(void* device);
void DrvDisableSurface(void* device);

// Document, page and banding.
BOOL DrvStartDoc(kgre::Surface* surface, const char16_t* name, uint32_t job_id);
BOOL DrvEndDoc(kgre::Surface* surface, uint32_t flags);
BOOL DrvStartPage(kgre::Surface* surface);
BOOL DrvSendPage(kgre::Surface* surface);
BOOL DrvStartBanding(kgre::Surface* surface, kgre::Point* origin);
BOOL DrvNextBand(kgre::Surface* surface, kgre::Point* origin);

// Drawing calls.
BOOL DrvBitBlt(kgre::Surface* target, kgre::Surface* source, kgre::Surface* mask, kgre::Clip* clip,
               kgre::Translation* xlate, kgre::Rect* target_rect, kgre::Point* source_point, kgre::Point* mask_point,
               kgre::Brush* brush, kgre::Point* brush_origin, kgre::Rop4 rop4);
BOOL DrvStretchBlt(kgre::Surface* target, kgre::Surface* source, kgre::Surface* mask, kgre::Clip* clip,
                   kgre::Translation* xlate, kgre::ColorAdjustment* adjustment, kgre::Point* halftone_origin,
                   kgre::Rect* target_rect, kgre::Rect* source_rect, kgre::Point* mask_point, uint32_t mode);
BOOL DrvCopyBits(kgre::Surface* target, kgre::Surface* source, kgre::Clip* clip, kgre::Translation* xlate,
                 kgre::Rect* target_rect, kgre::Point* source_point);
BOOL DrvLineTo(kgre::Surface* target, kgre::Clip* clip, kgre::Brush* brush, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2, kgre::Rect* bounds, kgre::Mix mix);
BOOL DrvPaint(kgre::Surface* target, kgre::Clip* clip, kgre::Brush* brush, kgre::Point* brush_origin, kgre::Mix mix);
BOOL DrvStrokePath(kgre::Surface* target, kgre::Path* path, kgre::Clip* clip, kgre::Transform* xform,
                   kgre::Brush* brush, kgre::Point* brush_origin, kgre::LineAttrs* attrs, kgre::Mix mix);
BOOL DrvFillPath(kgre::Surface* target, kgre::Path* path, kgre::Clip* clip, kgre::Brush* brush,
                 kgre::Point* brush_origin, kgre::Mix mix, uint32_t options);
BOOL DrvStrokeAndFillPath(kgre::Surface* target, kgre::Path* path, kgre::Clip* clip, kgre::Transform* xform,
                          kgre::Brush* stroke, kgre::LineAttrs* attrs, kgre::Brush* fill, kgre::Point* brush_origin,
                          kgre::Mix fill_mix, uint32_t options);
BOOL DrvTextOut(kgre::Surface* target, kgre::TextString* text, kgre::Font* font, kgre::Clip* clip, kgre::Rect* extra,
                kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush, kgre::Point* brush_origin,
                kgre::Mix mix);
BOOL DrvRealizeBrush(kgre::Brush* brush, kgre::Surface* target, kgre::Surface* pattern, kgre::Surface* mask,
                     kgre::Translation* xlate, uint32_t hatch);

// Routines behind them.
void KMDefaultDevMode(DRIVERDEVMODE* dm, const char16_t* name, bool metric);
void KMFillDevInfo(KMDEVICE* device, uint32_t size, kgre::DevInfo* info);
void KMFillGdiInfo(KMDEVICE* device, uint32_t size, kgre::GdiInfo* info);
void KMSetBandGeometry(KMDEVICE* device, int32_t width, int32_t height, int32_t x_resolution, int32_t y_resolution);
void KMClearBand(KMDEVICE* device);
uint32_t KMNextTileIndex(const KMDEVICE* device);
void KMMarkTileDone(KMDEVICE* device);
// False when the brush cannot be realised; else its (kind, value) fields.
bool KMGetBrushValue(KMDEVICE* device, kgre::Brush* brush, uint32_t* kind, uint32_t* value);
bool KMPathHasGaps(KMDEVICE* device, kgre::Path* path, kgre::Clip* clip, kgre::Surface* surface,
                   const kgre::LineAttrs* attrs);
// A packed copy of the region of a one-bit source that the target rectangle
// covers from the source point, 32-pixel aligned; the rectangle and point
// are cut to the source. Null with *empty set when nothing is left, null
// alone when memory ran out. Delete with KMFreeBandRegion.
kgre::Surface* KMCopyBandRegion(kgre::Surface* source, kgre::Rect* target_rect, kgre::Point* source_point,
                                bool* empty);
void KMFreeBandRegion(kgre::Surface* copy);

// Text output.
bool KMCanSendText(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                   kgre::Rect* extra, kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush,
                   kgre::Point* brush_origin, kgre::Mix mix);
BOOL KMWriteTextPacket(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                       kgre::Rect* extra, kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush,
                       kgre::Point* brush_origin, kgre::Mix mix);
BOOL KMTextAsBitmap(kgre::Surface* target, kgre::TextString* str, kgre::Font* font, kgre::Clip* clip,
                    kgre::Rect* extra, kgre::Rect* opaque, kgre::Brush* foreground, kgre::Brush* opaque_brush,
                    kgre::Point* brush_origin, kgre::Mix mix);
// Whites the whole band rows that the rectangle covers.
BOOL KMClearBandRows(kgre::Surface* surface, const kgre::Rect& rows);

// The font answer cache in the font's consumer field.
inline constexpr uintptr_t KM_FONT_ACCEPTED = 0x524E0000;
inline constexpr uintptr_t KM_FONT_REFUSED = 0x524E0001;

// The device behind a surface, or null.
KMDEVICE* KMSurfaceDevice(kgre::Surface* surface);
// The same, or null with last error 87 when it is no valid device.
KMDEVICE* KMValidSurfaceDevice(kgre::Surface* surface);
// The print modes.
bool KMIsPoster(const KMDEVICE* device);
bool KMIsHalfPage(const KMDEVICE* device);
