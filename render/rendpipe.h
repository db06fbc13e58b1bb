#pragma once
// RENDPIPE: records each page layer's drawing calls into banded render
// lists, keeps them in memory, in the spill file or in the front-end spool
// file, and plays them back band by band.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/common/draw_records.h"

#define RENDPIPE_API __attribute__((visibility("default")))

struct DeviceContext;
struct DEVBITMAP;
struct RBDEVICE;
struct REFINAHANDLE;
struct RLDEVICE;
struct Res_2d;
struct KM_TEXTOUT_PACKET;

static_assert(std::endian::native == std::endian::little, "render-list records are little-endian");

// Statuses of recording and of the render-list store.
enum : int32_t {
  kRPErrBitmapFormat = -1610,  // a bitmap target of another format than 1 x 1 or 3 x 8
  kRPErrRenderType = -1611,    // render type refused by the recorder
  kRPErrNoMemory = -1612,      // pipeline memory exhausted
  kRPErrWrite = -1613,         // write to the spool file or the spill file failed
  kRPErrLayer = -1614,         // a record for a layer other than 1 or 2
  kRPErrArgument = -1616,      // missing argument, inconsistent band geometry, no layer
  kRPErrBand = -1617,          // band 0 or above the band count
  kRPErrGeometry = -1618,      // band geometry does not match the page
  kRPErrDuplicateId = -1619,   // an object id written twice into a store
  kRPErrBlock = -1620,         // a block cannot be received, loaded, spilled or rendered
  kRPErrObjectSize = -1621,    // a block larger than 0xFFFB bytes
  kRPErrRenderList = -1622,    // invalid render list, object or band bitmap at playback
  kRPErrModule = -1623,        // the renderer module cannot be loaded
};

// RENDERTYPE: the pixel format a layer is rendered in. Values above 17 are
// handles (RLModuleRenderType) naming an external renderer module.
enum : uint32_t {
  kRenderMono = 0,      // one bit per pixel
  kRenderPlanes3 = 4,   // three one-bit planes
  kRenderIndex8 = 10,   // eight-bit palette index
  kRenderType14 = 14,   // accepted by the recorder, served by no renderer
  kRenderRGB24 = 15,    // three eight-bit planes
  kRenderLastInternal = 17,
};

// Kinds of the handles that RENDPIPE keeps in 32-bit slots.
enum : uint32_t {
  kRPHandleModuleName = 0x52500001,  // a render type: the module's file name
  kRPHandleMatrix = 0x52500002,      // a threshold matrix of a page description
  kRPHandlePattern = 0x52500003,     // a brush's in-memory pattern object
};

// Block kinds: band lists, their continuations, and the object types.
enum : int16_t {
  kBlockGlyphBatch = 1,
  kBlockBrush = 2,
  kBlockBitmap = 3,
  kBlockBandList = 4,
  kBlockContinuation = 9,
  kBlockStretched = 11,
  kBlockPattern = 12,
};

// Ids from here up are never handed out: selected by id they are a solid
// colour brush of RGB id & 0xFFFFFF.
inline constexpr uint32_t kSolidBrushId = 0xFF000000;
// The largest block a store takes.
inline constexpr uint32_t kMaxBlockBytes = 0xFFFB;
// Entries of a full object index block.
inline constexpr uint16_t kIndexBlockEntries = 6551;

#pragma pack(push, 1)

// Starts every block.
struct RPLBLOCKHDR {
  int32_t id;      // unique within the layer (1, 2, 3, ...)
  int16_t kind;    // 4 band list, 9 continuation, else the object type
  uint16_t band;   // band index (kinds 4, 9) or use count (objects)
  uint32_t size;   // total bytes, header included
};
static_assert(sizeof(RPLBLOCKHDR) == 12);

// Band lists and their continuations; the opcode stream follows.
struct RPLBANDHDR {
  RPLBLOCKHDR hdr;
  int16_t firstRow;      // band index x band height
  int16_t lastRow;       // the band's last row on the page
  uint8_t reserved[4];   // written as zero, read as nothing
  uint16_t bodyLength;   // bytes of the opcode stream
};
static_assert(sizeof(RPLBANDHDR) == 22);

// Type 1: a glyph batch; the offset table and the glyphs follow.
struct RPLGLYPHOBJ {
  RPLBLOCKHDR hdr;
  uint16_t count;  // 1..255
};
static_assert(sizeof(RPLGLYPHOBJ) == 14);

// Type 2: a brush.
struct RPLBRUSHOBJ {
  RPLBLOCKHDR hdr;
  uint16_t style;   // 2 hatched, 3 pattern, others as given
  uint32_t colour;  // RGB; for style 3 the pattern object's id
  uint16_t hatch;   // 0..5
  uint32_t word8;   // the logical brush's bytes 8 to 11
  uint32_t word12;  // and 12 to 15
};
static_assert(sizeof(RPLBRUSHOBJ) == 28);

// Bitmap objects: the descriptor of their pixels.
struct RPLBITMAPDESC {
  uint8_t zero;
  uint8_t phase;         // first pixel's position in the row's first byte
  uint16_t rows;
  uint16_t width;        // pixels
  uint8_t planes;        // 1 or 3
  uint8_t bitsPixel;     // per plane: 1, 4, 8 or 24
  uint16_t rowBytes;     // bytes per row of one plane
  uint16_t segmentIndex; // the three segment fields are 0: the bits are flat
  uint16_t segmentRows;
  uint16_t segmentFill;
  uint16_t paletteCount; // blue, green, red triples after the header
  uint32_t bits;         // kept 0: the store answers the bits' address
};
static_assert(sizeof(RPLBITMAPDESC) == 22);

// Types 3 (bitmap piece) and 12 (8 x 8 pattern of a brush): the palette,
// 1 to 4 bytes of padding and the rows, top row first, follow.
struct RPLBITMAPOBJ {
  RPLBLOCKHDR hdr;
  RPLBITMAPDESC desc;
};
static_assert(sizeof(RPLBITMAPOBJ) == 34);
static_assert(offsetof(RPLBITMAPOBJ, desc.paletteCount) == 28);
static_assert(offsetof(RPLBITMAPOBJ, desc.bits) == 30);

// Type 11: a piece of a stretched DIB; the palette, 0 to 3 bytes of padding
// and the rows, top row first, follow.
struct RPLSTRETCHOBJ {
  RPLBLOCKHDR hdr;
  int16_t source[4];       // the whole call's source rectangle
  int16_t dest[4];         // the whole call's destination rectangle
  int16_t piece[4];        // source columns and rows of this piece
  int16_t clip[4];         // destination clip of this piece
  uint8_t reserved44[4];
  uint32_t synthesis;      // non-zero: doubled by resolution synthesis
  uint8_t reserved52[12];
  RPLBITMAPDESC desc;
};
static_assert(sizeof(RPLSTRETCHOBJ) == 86);
static_assert(offsetof(RPLSTRETCHOBJ, synthesis) == 48);
static_assert(offsetof(RPLSTRETCHOBJ, desc.paletteCount) == 80);
static_assert(offsetof(RPLSTRETCHOBJ, desc.bits) == 82);

// The page index of a spooled layer. Offsets are spool-file positions,
// stored complemented so that 0 means none.
struct RPLOBJENTRY {
  int32_t id;
  uint32_t offset;  // complemented
  uint16_t size;    // low 16 bits of the block's size
};
static_assert(sizeof(RPLOBJENTRY) == 10);

// An object index block: count entries follow.
struct RPLINDEXBLOCK {
  uint32_t number;    // 1 for the first
  uint32_t previous;  // complemented offset of the previous block, 0 for the first
  uint16_t count;     // at most 6551
};
static_assert(sizeof(RPLINDEXBLOCK) == 10);

struct RPLBANDENTRY {
  uint32_t offset;  // complemented offset of the band's kind-4 block, 0 = no list
  uint16_t size;
};
static_assert(sizeof(RPLBANDENTRY) == 6);

// The page index trailer: one RPLBANDENTRY per band follows.
struct RPLPAGEINDEX {
  uint32_t lastId;     // last id handed out in the layer
  uint16_t count;      // entries of the last index block
  uint32_t lastBlock;  // complemented offset of the last index block, 0 = none
};
static_assert(sizeof(RPLPAGEINDEX) == 10);

// The description of one page layer, kept with the page and written into
// the front-end spool file with it.
struct PAGESTUFFtag {
  int16_t xRes, yRes;              // device resolution
  int16_t printableWidth;          // 4
  int16_t printableLength;         // 6
  int16_t originColumn;            // 8: the layer's origin on the page
  int16_t originRow;               // 10
  uint8_t cellMultX, cellMultY;    // 12: device over drawing resolution
  uint8_t styleScaleX, styleScaleY;  // 14: for x-major and y-major lines
  uint8_t matrixWidth;             // 16: custom threshold matrices
  uint8_t matrixHeight;            // 17
  uint32_t matrix[3];              // 18: handles; 0 = the renderer's defaults
  uint16_t pageLength;             // 30: rows
  int16_t pageWidth;               // 32: columns
  uint16_t bandCount;              // 34
  uint16_t bandHeight;             // 36
  uint16_t lastBandHeight;         // 38
  int16_t drawXRes, drawYRes;      // 40: resolution of the caller's coordinates
  int16_t scale;                   // 44: percent
  uint8_t rotated;                 // 46: length and width exchange roles
  uint8_t paletteMatch;            // 47: render type 10: 0 exact, else nearest
  uint8_t layer;                   // 48: 1 black, 2 colour, 0 none
  uint8_t flags;                   // 49: kLayer* below
  uint16_t indexSize;              // 50: 10 + 6 x bands when spooled
  uint32_t indexOffset;            // 52: the page index trailer's offset
};
static_assert(sizeof(PAGESTUFFtag) == 56);
static_assert(offsetof(PAGESTUFFtag, matrix) == 18);
static_assert(offsetof(PAGESTUFFtag, pageLength) == 30);
static_assert(offsetof(PAGESTUFFtag, rotated) == 46);
static_assert(offsetof(PAGESTUFFtag, indexOffset) == 52);

// A physical pen (RBRealizeObject style 1).
struct RBPHYSPEN {
  uint32_t style;        // its low byte is the pen style; 5 is the null pen
  uint8_t logical[8];    // bytes 4 to 11 of the logical pen
  uint32_t colour;       // 12
  uint8_t unused16[12];
  uint16_t zero28;
  uint32_t colour30;     // the colour again
  uint8_t unused34[10];
  uint32_t zero44, zero48, zero52;
};
static_assert(sizeof(RBPHYSPEN) == 56);
static_assert(offsetof(RBPHYSPEN, colour30) == 30);

// A physical brush (RBRealizeObject style 2). Bytes 12 to 27 become bytes
// 12 to 27 of its type-2 record.
struct RBPHYSBRUSH {
  uint8_t header[12];    // a direct page's own record header
  uint16_t style;        // 0 solid, 1 hollow, 2 hatched, 3 pattern
  uint32_t colour;       // style 3: the pattern object's id once recorded
  uint16_t hatch;        // 0..5
  uint32_t word8;        // the logical brush's bytes 8 to 15
  uint32_t word12;
  uint32_t serial;       // page serial of the page it was last recorded on
  uint32_t id;           // its record's id there
  uint32_t pattern;      // style 3: handle of its pattern object
};
static_assert(sizeof(RBPHYSBRUSH) == 40);
static_assert(offsetof(RBPHYSBRUSH, serial) == 28);

#pragma pack(pop)

// Layer flags (PAGESTUFFtag offset 49).
enum : uint8_t {
  kLayerSpooled = 0x01,     // blocks go to the front-end spool file with a page index
  kLayerKeepLists = 0x02,   // lists and bitmap objects stay after rendering
  kLayerReduceImages = 0x04,
};

extern "C" {

// The render-list store of one page layer (RLDEVICE, allocated by the
// caller: a null store answers its size). 0 or a status.
RENDPIPE_API int32_t RLOpenPage(RLDEVICE* store, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                                DeviceContext* context);
// The next piece of the layer's block stream; pieces may cut blocks and
// headers anywhere. available: render-list memory still available.
RENDPIPE_API int32_t RLWriteBlock(RLDEVICE* store, const void* bytes, uint16_t size, uint32_t available);
// Loads a saved layer's page index trailer; its blocks stay on disk.
RENDPIPE_API int32_t RLSpoolBlock(RLDEVICE* store, const void* trailer, uint16_t size, uint32_t not_read);
// Plays band (1-based) into the band bitmap, rows first..last of the
// band. 0 rendered, 1 the band has no list.
RENDPIPE_API int32_t RLRenderRPL(RLDEVICE* store, uint16_t band, DEVBITMAP* bitmap, uint16_t first, uint16_t last);
// Frees band (1-based)'s list and forgets its disk copy.
RENDPIPE_API int32_t RLFreeRPL(RLDEVICE* store, uint16_t band);
// Frees everything; -1620 when the context is not the one of RLOpenPage.
RENDPIPE_API int32_t RLClosePage(RLDEVICE* store, DeviceContext* context);

// The recorder of one page layer (RBDEVICE, allocated by the caller: a
// null device answers its size). Answers the context's last error.
RENDPIPE_API int32_t RBOpenPage(RBDEVICE* device, PAGESTUFFtag* page, uint32_t render_type, const void* palette,
                                DeviceContext* context);
// Ends the layer's lists, writes its page index when it is saved, frees
// the recorder; answers the context's last error.
RENDPIPE_API int32_t RBClosePage(RBDEVICE* device, DeviceContext* context);
// Fills the cell of w x h device pixels at (x w, y h) with the colour. 1;
// 0x80000000 on failure.
RENDPIPE_API uint32_t RBPixel(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, uint32_t colour,
                              const DRAWMODE* mode, uint16_t w, uint16_t h);
// Scanlines (4), rectangles (6), polylines (18), polygons (20 winding, 22
// alternate, 999 filled without outline), scan begin and end (80, 81).
// 1 drawn, 0 on failure, 0xFFFF when the call is not handled here.
// polygon_counts: 16-bit counts for a context of OS version 1, else 32-bit.
RENDPIPE_API uint16_t RBOutput(RBDEVICE* device, void* target, uint16_t style, uint16_t count, CVPOINT* points,
                               const void* pen, void* brush, const DRAWMODE* mode, const CVRECT* clip,
                               const CVPENSTYLE* pen_style, const void* polygon_counts, uint32_t clip_region);

// Physical pens (style 1, 56 bytes), brushes (2, 40 bytes) and fonts (6)
// from logical ones; a null physical object asks for the size, a negative
// style deletes the physical object given as the logical one. The logical
// brush is 16 bytes (style, colour, hatch, two further words); a pattern
// brush (style 3) names its pattern's DEVBITMAP header by a global memory
// handle in its hatch field. 0 on failure.
RENDPIPE_API uint32_t RBRealizeObject(RBDEVICE* device, void* target, int16_t style, const void* logical,
                                      void* physical, const void* text_xform);
// A Win16-style BitBlt from a device-format bitmap (1 plane x 1 bit or 3
// planes x 8 bits). 1 drawn (or nothing visible), 0 on failure.
RENDPIPE_API int32_t RBBitBlt(RBDEVICE* device, void* target, int16_t dest_x, int16_t dest_y, const DEVBITMAP* source,
                              uint16_t src_x, uint16_t src_y, uint16_t x_ext, uint16_t y_ext, int32_t rop, void* brush,
                              const DRAWMODE* mode, uint16_t scale);
// A Win16-style StretchDIBits: info is the 40-byte BITMAPINFOHEADER and its
// RGBQUAD colours; src_y counts rows from the bottom of the DIB. The source
// rows used, 0 when nothing was recorded.
RENDPIPE_API uint16_t RBStretchDIBits(RBDEVICE* device, void* target, int32_t get, int16_t dest_x, int16_t dest_y,
                                      uint16_t dest_xe, uint16_t dest_ye, uint16_t src_x, uint16_t src_y,
                                      uint16_t src_xe, uint16_t src_ye, const void* bits, const void* info,
                                      const void* translate, uint32_t rop, void* brush, const DRAWMODE* mode,
                                      const CVRECT* clip, int32_t synthesis, REFINAHANDLE* refina,
                                      int32_t black_lift);

// Draws a kernel text packet with the font engine, one recorded cell per
// character. res: the resolution of the packet's positions and height;
// printer: the spooler printer whose context the canvas matches; refina is
// handed to RBStretchDIBits; clip (may be null) is in res. -1610 when the
// layer cannot be resolved, 0 when the layer's canvas could not be made,
// else 1 (also for a packet whose counts or offsets do not fit its size,
// which draws nothing). The packet holds the size at its offset 4.
RENDPIPE_API int32_t RBNTTextOut(RBDEVICE* device, DeviceContext* context, const KM_TEXTOUT_PACKET* packet,
                                 const Res_2d* res, const char16_t* printer, REFINAHANDLE* refina,
                                 const CVRECT* clip);
// Frees the layer's text canvas; RBClosePage calls it.
RENDPIPE_API void RBNTTextClosePage(RBDEVICE* device, DeviceContext* context);

// Win16-style ExtTextOut with a font realised here (RBRealizeObject style
// 6): the string of count bytes (or 16-bit codes) from the cell at (x, y),
// one advance per character, along the font's escapement. options: 2 fills
// the opaque rectangle, 4 also clips to it. res: the resolution of the
// coordinates and the font. The extent (height << 16 | width), 1 for a
// count of 0, 0x80000000 on failure.
RENDPIPE_API uint32_t RBExtTextOut(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, const CVRECT* clip,
                                   const uint8_t* string, int16_t count, uint8_t* font, DRAWMODE* mode,
                                   const void* text_xform, const int16_t* advances, const CVRECT* opaque,
                                   uint16_t options, const void* unused, const Res_2d* res, int32_t rotate_glyphs);

// The render type that names an external renderer module by its file
// name: the same name always gives the same value (above 17); 0 for an
// empty name.
RENDPIPE_API uint32_t RLModuleRenderType(const char16_t* name);

}  // extern "C"
