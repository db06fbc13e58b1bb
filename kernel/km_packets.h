#pragma once
// The kernel packet stream: what the kernel module writes, one spooler write
// per block, and the playback driver reads back. Every record is packed,
// little-endian, at the offsets given here; the playback driver includes
// this header and reads the records with its own bounds checks.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the packet stream is little-endian");

// Packet kinds, one bit each in the packet's leading type word.
enum KM_PACKET_TYPE : uint32_t {
  KM_BITBLT = 0x1,
  KM_STROKEANDFILLPATH = 0x2,
  KM_STROKEPATH = 0x4,
  KM_FILLPATH = 0x8,
  KM_CLIP = 0x10,
  KM_CLIPLINES = 0x20,
  KM_BITMAP = 0x80,
  KM_LINEATTRS = 0x100,
  KM_BRUSH = 0x200,
  KM_STRETCHBLT = 0x400,
  KM_PAINT = 0x800,
  KM_LINETO = 0x1000,
  KM_COPYBITS = 0x2000,
  KM_STARTDOC = 0x4000,
  KM_STARTPAGE = 0x8000,
  KM_STARTBANDING = 0x10000,
  KM_NEXTBAND = 0x20000,
  KM_ERROR = 0x40000,
  KM_ABANDON = 0x100000,
  KM_TEXTOUT = 0x200000,
  KM_FONTQUERY = 0x400000,
  KM_SUPPRESS = 0x800000,
};

// Set in the type word of the first packet of the block that completes a
// packet group.
inline constexpr uint32_t KM_GROUP_END = 0x80000000u;

// Raw bitmap data travels in blocks of at most this many bytes.
inline constexpr uint32_t KM_CHUNK_BYTES = 0x40000;
inline constexpr uint32_t KM_ERROR_MARKER = 0x19283746;

// Brush kinds of the (kind, value) brush fields.
enum : uint32_t {
  KM_BRUSH_NONE = 0,
  KM_BRUSH_SOLID = 1,
  KM_BRUSH_REALIZED = 4,
};

#pragma pack(push, 1)

struct KM_POINT {
  int32_t x;
  int32_t y;
};

// Right and bottom exclusive.
struct KM_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct KM_BITBLT_PACKET {
  uint32_t type;
  uint32_t source_present;
  uint32_t mask_present;
  uint32_t clip_present;
  uint32_t target_present;
  KM_RECT target;
  uint32_t source_point_present;
  KM_POINT source_point;
  uint32_t mask_point_present;
  KM_POINT mask_point;
  uint32_t brush_kind;
  uint32_t brush_value;
  uint32_t brush_origin_present;
  KM_POINT brush_origin;
  uint32_t rop4;
  uint32_t converted_source;
};

struct KM_STRETCHBLT_PACKET {
  uint32_t type;
  uint32_t source_present;
  uint32_t mask_present;
  uint32_t clip_present;
  uint32_t color_adjustment_present;
  uint8_t color_adjustment[24];
  uint32_t halftone_origin_present;
  KM_POINT halftone_origin;
  uint32_t target_present;
  KM_RECT target;
  uint32_t source_rect_present;
  KM_RECT source_rect;
  uint32_t mask_point_present;
  KM_POINT mask_point;
  uint32_t mode;
};

struct KM_STROKEANDFILLPATH_PACKET {
  uint32_t type;
  uint32_t path_present;
  uint32_t clip_present;
  uint32_t stroke_brush_kind;
  uint32_t stroke_brush_value;
  uint32_t line_attrs_present;
  uint32_t fill_brush_kind;
  uint32_t fill_brush_value;
  uint32_t brush_origin_present;
  KM_POINT brush_origin;
  uint32_t fill_mix;
  uint32_t fill_options;
};

struct KM_STROKEPATH_PACKET {
  uint32_t type;
  uint32_t path_present;
  uint32_t clip_present;
  uint32_t brush_kind;
  uint32_t brush_value;
  uint32_t brush_origin_present;
  KM_POINT brush_origin;
  uint32_t line_attrs_present;
  uint32_t mix;
};

struct KM_FILLPATH_PACKET {
  uint32_t type;
  uint32_t path_present;
  uint32_t clip_present;
  uint32_t brush_kind;
  uint32_t brush_value;
  uint32_t brush_origin_present;
  KM_POINT brush_origin;
  uint32_t mix;
  uint32_t fill_options;
};

struct KM_COPYBITS_PACKET {
  uint32_t type;
  uint32_t clip_present;
  uint32_t target_present;
  KM_RECT target;
  uint32_t source_point_present;
  KM_POINT source_point;
};

struct KM_LINETO_PACKET {
  uint32_t type;
  uint32_t clip_present;
  uint32_t brush_kind;
  uint32_t brush_value;
  int32_t x1;
  int32_t y1;
  int32_t x2;
  int32_t y2;
  uint32_t bounds_present;
  KM_RECT bounds;
  uint32_t mix;
};

struct KM_PAINT_PACKET {
  uint32_t type;
  uint32_t clip_present;
  uint32_t brush_kind;
  uint32_t brush_value;
  uint32_t brush_origin_present;
  KM_POINT brush_origin;
  uint32_t mix;
};

// Followed by `count` rectangles; `size` is 17 + 16 x count.
struct KM_CLIP_PACKET {
  uint32_t type;
  uint32_t clip_id;
  uint8_t options;
  uint32_t size;
  uint32_t count;
  KM_RECT rects[1];
};
inline constexpr uint32_t KM_CLIP_HEADER_BYTES = 17;
inline constexpr uint32_t KM_CLIP_MAX_RECTS = 20;

// Followed by `count` records of KM_CLIPLINE_RECORD with their runs; `size`
// counts the 12 header bytes and every record.
struct KM_CLIPLINES_PACKET {
  uint32_t type;
  uint32_t count;
  uint32_t size;
};

// One clipped line: 24 bytes, then `runs` pairs (start, stop).
struct KM_CLIPLINE_RECORD {
  KM_POINT a;  // 28.4
  KM_POINT b;  // 28.4
  uint32_t style_state;
  uint32_t runs;
};
inline constexpr uint32_t KM_CLIPLINE_RUN_BYTES = 8;

// 50 bytes with up to two palette entries, else 42 + 4 x palette_count.
struct KM_BITMAP_PACKET {
  uint32_t type;
  uint32_t width;
  uint32_t height;
  uint32_t data_size;
  uint32_t stride;
  uint32_t bitmap_id;
  uint32_t format;
  uint16_t color_layout;  // 16-bit formats: 1 to 4
  uint16_t flags;
  uint32_t color_order;
  uint16_t palette_count;
  uint32_t chunk_count;
  uint32_t palette[2];  // 0x00BBGGRR; more follow when palette_count > 2
};
inline constexpr uint32_t KM_BITMAP_HEADER_BYTES = 42;

// 16 + 4 x max(1, style_count) bytes.
struct KM_LINEATTRS_PACKET {
  uint32_t type;
  uint32_t flags;
  uint32_t style_count;
  uint32_t style_state;
  uint32_t style[1];
};
inline constexpr uint32_t KM_LINEATTRS_HEADER_BYTES = 16;

struct KM_BRUSH_PACKET {
  uint32_t type;
  uint32_t hatch;
  uint32_t color0;
  uint32_t color1;
  uint32_t mask_present;
};

struct KM_STARTDOC_PACKET {
  uint32_t type;
  uint8_t devmode[1374];
  uint32_t resumed;  // 8 when the document goes on on a reset device
};

// Start of page, start of banding, next band, abandon, suppress drawing.
struct KM_SIMPLE_PACKET {
  uint32_t type;
};

struct KM_ERROR_PACKET {
  uint32_t type;
  int32_t status;
  uint32_t marker;  // KM_ERROR_MARKER
};

struct KM_FONTQUERY_PACKET {
  uint32_t type;  // KM_GROUP_END | KM_FONTQUERY
  char16_t family_name[32];
};

// Followed by the face name (UTF-16 with terminator, f bytes), the
// characters (2 x glyphs + 2 bytes) and the glyph positions (8 x glyphs).
struct KM_TEXTOUT_PACKET {
  uint32_t type;
  uint32_t size;
  uint32_t clip_follows;
  uint32_t opaque_present;
  KM_RECT background;
  KM_RECT opaque;
  int32_t units_per_em;  // design units; the transform at 64 scales them to device pixels
  uint32_t charset;
  uint32_t pitch_family;
  uint32_t selection;
  float transform[6];  // M11, M12, M21, M22, Dx, Dy
  uint32_t glyphs;
  uint32_t accel;
  uint32_t foreground;
  uint32_t background_color;
  uint32_t mix;
  uint32_t sim_italic;  // 0x4000 or 0
  uint32_t sim_bold;    // 0x2000 or 0
  uint32_t reserved;
  uint32_t face_offset;  // 132
  uint32_t text_offset;
  uint32_t positions_offset;
};
inline constexpr uint32_t KM_TEXTOUT_HEADER_BYTES = 132;

#pragma pack(pop)

static_assert(sizeof(KM_BITBLT_PACKET) == 88);
static_assert(offsetof(KM_BITBLT_PACKET, target) == 20 && offsetof(KM_BITBLT_PACKET, source_point) == 40 &&
              offsetof(KM_BITBLT_PACKET, mask_point) == 52 && offsetof(KM_BITBLT_PACKET, brush_kind) == 60 &&
              offsetof(KM_BITBLT_PACKET, brush_origin) == 72 && offsetof(KM_BITBLT_PACKET, rop4) == 80 &&
              offsetof(KM_BITBLT_PACKET, converted_source) == 84);
static_assert(sizeof(KM_STRETCHBLT_PACKET) == 112);
static_assert(offsetof(KM_STRETCHBLT_PACKET, color_adjustment) == 20 &&
              offsetof(KM_STRETCHBLT_PACKET, halftone_origin_present) == 44 &&
              offsetof(KM_STRETCHBLT_PACKET, target_present) == 56 && offsetof(KM_STRETCHBLT_PACKET, target) == 60 &&
              offsetof(KM_STRETCHBLT_PACKET, source_rect) == 80 && offsetof(KM_STRETCHBLT_PACKET, mask_point) == 100 &&
              offsetof(KM_STRETCHBLT_PACKET, mode) == 108);
static_assert(sizeof(KM_STROKEANDFILLPATH_PACKET) == 52);
static_assert(offsetof(KM_STROKEANDFILLPATH_PACKET, line_attrs_present) == 20 &&
              offsetof(KM_STROKEANDFILLPATH_PACKET, brush_origin) == 36 &&
              offsetof(KM_STROKEANDFILLPATH_PACKET, fill_options) == 48);
static_assert(sizeof(KM_STROKEPATH_PACKET) == 40 && offsetof(KM_STROKEPATH_PACKET, brush_origin) == 24 &&
              offsetof(KM_STROKEPATH_PACKET, line_attrs_present) == 32 && offsetof(KM_STROKEPATH_PACKET, mix) == 36);
static_assert(sizeof(KM_FILLPATH_PACKET) == 40 && offsetof(KM_FILLPATH_PACKET, mix) == 32 &&
              offsetof(KM_FILLPATH_PACKET, fill_options) == 36);
static_assert(sizeof(KM_COPYBITS_PACKET) == 40 && offsetof(KM_COPYBITS_PACKET, target) == 12 &&
              offsetof(KM_COPYBITS_PACKET, source_point) == 32);
static_assert(sizeof(KM_LINETO_PACKET) == 56 && offsetof(KM_LINETO_PACKET, x1) == 16 &&
              offsetof(KM_LINETO_PACKET, bounds) == 36 && offsetof(KM_LINETO_PACKET, mix) == 52);
static_assert(sizeof(KM_PAINT_PACKET) == 32 && offsetof(KM_PAINT_PACKET, brush_origin) == 20 &&
              offsetof(KM_PAINT_PACKET, mix) == 28);
static_assert(sizeof(KM_CLIP_PACKET) == KM_CLIP_HEADER_BYTES + 16 && offsetof(KM_CLIP_PACKET, options) == 8 &&
              offsetof(KM_CLIP_PACKET, size) == 9 && offsetof(KM_CLIP_PACKET, count) == 13 &&
              offsetof(KM_CLIP_PACKET, rects) == KM_CLIP_HEADER_BYTES);
static_assert(sizeof(KM_CLIPLINES_PACKET) == 12 && offsetof(KM_CLIPLINES_PACKET, size) == 8);
static_assert(sizeof(KM_CLIPLINE_RECORD) == 24 && offsetof(KM_CLIPLINE_RECORD, style_state) == 16);
static_assert(sizeof(KM_BITMAP_PACKET) == 50 && offsetof(KM_BITMAP_PACKET, data_size) == 12 &&
              offsetof(KM_BITMAP_PACKET, format) == 24 && offsetof(KM_BITMAP_PACKET, color_layout) == 28 &&
              offsetof(KM_BITMAP_PACKET, flags) == 30 && offsetof(KM_BITMAP_PACKET, color_order) == 32 &&
              offsetof(KM_BITMAP_PACKET, palette_count) == 36 && offsetof(KM_BITMAP_PACKET, chunk_count) == 38 &&
              offsetof(KM_BITMAP_PACKET, palette) == KM_BITMAP_HEADER_BYTES);
static_assert(sizeof(KM_LINEATTRS_PACKET) == 20 && offsetof(KM_LINEATTRS_PACKET, style) == KM_LINEATTRS_HEADER_BYTES);
static_assert(sizeof(KM_BRUSH_PACKET) == 20);
static_assert(sizeof(KM_STARTDOC_PACKET) == 1382 && offsetof(KM_STARTDOC_PACKET, resumed) == 1378);
static_assert(sizeof(KM_SIMPLE_PACKET) == 4);
static_assert(sizeof(KM_ERROR_PACKET) == 12);
static_assert(sizeof(KM_FONTQUERY_PACKET) == 68);
static_assert(sizeof(KM_TEXTOUT_PACKET) == KM_TEXTOUT_HEADER_BYTES && offsetof(KM_TEXTOUT_PACKET, units_per_em) == 48 &&
              offsetof(KM_TEXTOUT_PACKET, transform) == 64 && offsetof(KM_TEXTOUT_PACKET, glyphs) == 88 &&
              offsetof(KM_TEXTOUT_PACKET, reserved) == 116 && offsetof(KM_TEXTOUT_PACKET, positions_offset) == 128);
