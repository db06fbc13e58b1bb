/*
 * Declares the functions in two groups, told apart by their first parameter: the RL ones work on
 * an RLDEVICE store, the RB ones on an RBDEVICE. RLModuleRenderType stands apart and takes a name
 * alone. Result types differ from function to function (int32_t, uint32_t, uint16_t or none), so a
 * caller must not treat them alike.
 */
#pragma once
// The bodies of RENDPIPE's exported entries. The entries themselves
// (exports.cpp) run each body guarded, so that no exception leaves the
// library; the library's own code calls the entries.
#include "render/rendpipe.h"

namespace rendpipe {

int32_t RLOpenPage(RLDEVICE* store, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                   DeviceContext* context);
// size is 16 bits wide, so one call describes at most 65535 bytes; a length of 65536 would arrive
// as 0.
int32_t RLWriteBlock(RLDEVICE* store, const void* bytes, uint16_t size, uint32_t available);
int32_t RLSpoolBlock(RLDEVICE* store, const void* trailer, uint16_t size, uint32_t not_read);
int32_t RLRenderRPL(RLDEVICE* store, uint16_t band, DEVBITMAP* bitmap, uint16_t first, uint16_t last);
int32_t RLFreeRPL(RLDEVICE* store, uint16_t band);
int32_t RLClosePage(RLDEVICE* store, DeviceContext* context);
int32_t RBOpenPage(RBDEVICE* device, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                   DeviceContext* context);
int32_t RBClosePage(RBDEVICE* device, DeviceContext* context);
uint32_t RBPixel(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, uint32_t colour, const DRAWMODE* mode,
                 uint16_t w, uint16_t h);
uint16_t RBOutput(RBDEVICE* device, void* target, uint16_t style, uint16_t count, CVPOINT* points, const void* pen,
                  void* brush, const DRAWMODE* mode, const CVRECT* clip, const CVPENSTYLE* pen_style,
                  const void* polygon_counts, uint32_t clip_region);
uint32_t RBRealizeObject(RBDEVICE* device, void* target, int16_t style, const void* logical, void* physical,
                         const void* text_xform);
// Destination positions are signed, but source positions and extents are not: an extent of -1
// would arrive as 65535, so the sign cannot ask for a mirrored copy.
int32_t RBBitBlt(RBDEVICE* device, void* target, int16_t dest_x, int16_t dest_y, const DEVBITMAP* source,
                 uint16_t src_x, uint16_t src_y, uint16_t x_ext, uint16_t y_ext, int32_t rop, void* brush,
                 const DRAWMODE* mode, uint16_t scale);
// Source and destination have extents of their own here, unlike in RBBitBlt, where one pair serves
// both.
uint16_t RBStretchDIBits(RBDEVICE* device, void* target, int32_t get, int16_t dest_x, int16_t dest_y, uint16_t dest_xe,
                         uint16_t dest_ye, uint16_t src_x, uint16_t src_y, uint16_t src_xe, uint16_t src_ye,
                         const void* bits, const void* info, const void* translate, uint32_t rop, void* brush,
                         const DRAWMODE* mode, const CVRECT* clip, int32_t synthesis, REFINAHANDLE* refina,
                         int32_t black_lift);
int32_t RBNTTextOut(RBDEVICE* device, DeviceContext* context, const KM_TEXTOUT_PACKET* packet, const Res_2d* res,
                    const char16_t* printer, REFINAHANDLE* refina, const CVRECT* clip);
// Has no result, so unlike RBClosePage it cannot report a failure by its return value.
void RBNTTextClosePage(RBDEVICE* device, DeviceContext* context);
// mode is not const here, unlike in the other bodies that take a DRAWMODE, so do not count on it
// being unchanged after the call.
uint32_t RBExtTextOut(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, const CVRECT* clip,
                      const uint8_t* string, int16_t count, uint8_t* font, DRAWMODE* mode, const void* text_xform,
                      const int16_t* advances, const CVRECT* opaque, uint16_t options, const void* unused,
                      const Res_2d* res, int32_t rotate_glyphs);
uint32_t RLModuleRenderType(const char16_t* name);

}  // namespace rendpipe
