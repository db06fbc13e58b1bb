// RBExtTextOut: Win16-style text with the recorder's realised fonts. Glyphs
// are kept once per page in the page's glyph batch and drawn per band by
// the glyph opcodes; clipped or oversized glyphs go through RBBitBlt.
#include <algorithm>
#include <cstring>
#include <optional>

#include "comsvc/cs_system.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"
#include "platform/win/code_page.h"
#include "render/band_sink.h"
#include "render/glyph_bits.h"
#include "render/page_recorder.h"
#include "render/raster_font.h"
#include "render/rb_objects.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rp_bodies.h"

namespace {

// Draws a string as cached glyphs and returns its extent. After the backgrounds, each character is
// turned into a code and a cache index; its glyph comes from the font's cache or from the font
// engine, is placed from the pen, and goes either into the page's batch with a draw in each band
// it touches, or through RBBitBlt. The pen then moves by the character's advance, and underline
// and strikeout follow once the text is done. Cache entries count just for the page whose serial
// they carry, so a new page fetches its glyphs again.
constexpr uint32_t kFail = 0x80000000u;
constexpr int16_t kBrushObject = 2;
constexpr uint8_t kPaintWhereSet = 0xE2;
constexpr uint32_t kMaxGlyphBytes = 65535;
constexpr uint32_t kDbcsCodes = 768;

#pragma pack(push, 1)
// An entry can be used when its owner is the current page serial and both number and batch are
// nonzero. Packed, the fields take 2 + 2 + 4 + 4 + 4 + 1 = 17 bytes.
struct GlyphEntry {
  uint16_t height, width;
  int32_t origin;  // low 16 bits: x offset from the pen; high: top above the baseline
  uint32_t owner;  // page serial of the batch that holds it
  int32_t batch;
  uint8_t number;  // in that batch, 0 = none
};
static_assert(sizeof(GlyphEntry) == 17);
// Kept in the font's glyph work buffer: indexes 0..255 are byte codes,
// 256 + k the k-th double-byte code of the table.
struct GlyphCache {
  // While not negative, this is also the next free slot. At -1 the search covers the whole table
  // and no further codes are added.
  int32_t dbcsCount;  // -1 once full
  GlyphEntry glyphs[256 + kDbcsCodes];
  uint16_t dbcs[kDbcsCodes];
};
#pragma pack(pop)
// The cache is laid straight over the font's buffer by a cast, so a larger table or entry must
// still fit there.
static_assert(sizeof(GlyphCache) <= kGlyphBufferBytes);

int32_t M(int32_t a, int32_t b, int32_t c) { return MulDiv16(a, b, c); }
bool Fits16(int32_t v) { return v >= -0x8000 && v <= 0x7FFF; }
// Rows are padded to four bytes, as the font engine delivers them: 33 pixels take 8 bytes.
uint32_t RowBytes(uint32_t width) { return (width + 31) / 32 * 4; }

// A one-bit glyph in general pipeline memory.
struct GlyphBits {
  // Owns the memory behind `bits` until it is freed or handed to the page's batch; copying the
  // struct does not copy the bits.
  CSMemBlock* handle = nullptr;
  uint8_t* bits = nullptr;
  uint16_t width = 0, height = 0;
  // Distances from the pen on the baseline: xOffset to the left edge, top upwards to the first
  // row.
  int32_t xOffset = 0, top = 0;
};

// Asks for at least 4 bytes, so a size of 0 still gets a block, and clears it. On failure `g`
// keeps no bits.
bool AllocGlyphBuffer(DeviceContext* dc, uint32_t size, GlyphBits* g) {
  void* p = nullptr;
  if (RBPAAlloc(dc, &g->handle, &p, kMemGeneral, std::max<uint32_t>(size, 4)) < 0) return false;
  g->bits = static_cast<uint8_t*>(p);
  std::memset(g->bits, 0, std::max<uint32_t>(size, 4));
  return true;
}

// Resets the handle and pointer, so the call does nothing on a glyph that was never filled or was
// already freed or given away.
void FreeGlyphBuffer(DeviceContext* dc, GlyphBits* g) {
  if (g->handle) RBPAFree(dc, &g->handle, kMemGeneral);
  g->handle = nullptr;
  g->bits = nullptr;
}

bool SolidBrush(RBDEVICE* device, DeviceContext* dc, uint32_t colour, uint8_t* brush) {
  uint8_t logical[16] = {};
  rl::Put32(logical + 2, colour);
  return RBRealizeObject(device, dc, kBrushObject, logical, brush, nullptr) != 0;
}

// The negative object type asks for the realised brush to be deleted.
bool DeleteBrush(RBDEVICE* device, DeviceContext* dc, uint8_t* brush) {
  return RBRealizeObject(device, dc, -kBrushObject, brush, nullptr, nullptr) != 0;
}

bool FillOpaqueRect(RBDEVICE* device, DeviceContext* dc, CVRECT r, uint8_t* brush, const CVRECT& clip) {
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = kOpaque;
  CVPOINT points[2] = {{r.left, r.top}, {r.right, r.bottom}};
  return RBOutput(device, dc, 6, 2, points, nullptr, brush, &mode, &clip, nullptr, nullptr, 0) == 1;
}

// Expects five points, the last repeating the first, so that the outline is closed.
bool DrawEscapedLine(RBDEVICE* device, DeviceContext* dc, CVPOINT* points, uint8_t* brush, const CVRECT& clip) {
  DRAWMODE mode{};
  mode.Rop2 = 13;
  mode.bkMode = kOpaque;
  return RBOutput(device, dc, 20, 5, points, nullptr, brush, &mode, &clip, nullptr, nullptr, 0) == 1;
}

// True also for a rectangle that is just partly outside, since a batch glyph is drawn without a
// clip and has to fit whole.
bool RectOutsideClip(const CVRECT& r, const CVRECT& clip) {
  return !(r.left >= clip.left && r.top >= clip.top && r.right <= clip.right && r.bottom <= clip.bottom);
}

// Rectangles that do not meet give right <= left or bottom <= top; the caller has to test for
// that.
CVRECT Intersect(const CVRECT& a, const CVRECT& b) {
  return CVRECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The glyph of a character from the font engine, upright, in the caller's
// resolution; false when no memory could be had.
bool FetchGlyph(DeviceContext* dc, ui::HDC engine, uint32_t code, GlyphBits* g) {
  ui::GLYPHMETRICS gm;
  const ui::MAT2 identity;
  // The first call has no buffer and returns the bytes needed; the second one fills the buffer.
  const ui::DWORD bytes = ui::GetGlyphOutlineW(engine, code, ui::GGO_BITMAP, &gm, 0, nullptr, &identity);
  g->width = g->height = 0;
  if (bytes == ui::GDI_ERROR || bytes == 0) return true;  // nothing to draw: only the pen moves
  if (!AllocGlyphBuffer(dc, bytes, g)) return false;
  ui::GetGlyphOutlineW(engine, code, ui::GGO_BITMAP, &gm, bytes, g->bits, &identity);
  g->width = static_cast<uint16_t>(gm.gmBlackBoxX);
  g->height = static_cast<uint16_t>(gm.gmBlackBoxY);
  g->xOffset = gm.gmptGlyphOrigin.x;
  g->top = gm.gmptGlyphOrigin.y;
  return true;
}

// Turns the glyph by the escapement (900, 1800, 2700); its offsets turn
// about the pen with it.
bool TurnGlyph(DeviceContext* dc, int32_t escapement, GlyphBits* g) {
  // Other angles give 0 and leave the glyph upright, so slanted text has upright glyphs along a
  // slanted line.
  const int32_t quarter = escapement == 900 ? 1 : escapement == 1800 ? 2 : escapement == 2700 ? 3 : 0;
  if (quarter == 0 || g->width == 0) return true;
  GlyphBits out;
  const uint16_t w = quarter == 2 ? g->width : g->height, h = quarter == 2 ? g->height : g->width;
  // The turned copy needs its own buffer. If that fails, `g` still owns the old bits and the
  // caller frees them.
  if (!AllocGlyphBuffer(dc, RowBytes(w) * h, &out)) return false;
  const uint32_t src_row = RowBytes(g->width);
  if (quarter == 1) RotateGlyph90(g->bits, src_row, g->height, g->width, out.bits, RowBytes(w), h);
  if (quarter == 2) RotateGlyph180(g->bits, src_row, g->width, g->width, out.bits, RowBytes(w), h);
  if (quarter == 3) RotateGlyph270(g->bits, src_row, g->height, g->width, out.bits, RowBytes(w), h);
  out.width = w, out.height = h;
  const int32_t xo = g->xOffset, top = g->top, gw = g->width, gh = g->height;
  // The box corners turn about the pen. With offset 2, top 10 and size 5 x 12, a quarter turn
  // gives offset -10, top 2 + 5 = 7 and size 12 x 5.
  if (quarter == 1) out.xOffset = -top, out.top = xo + gw;
  if (quarter == 2) out.xOffset = -(xo + gw), out.top = gh - top;
  if (quarter == 3) out.xOffset = top - gh, out.top = -xo;
  FreeGlyphBuffer(dc, g);
  *g = out;
  return true;
}

// Works by sign: a positive factor doubles the axis, a negative one halves it, 0 leaves it alone.
bool ScaleGlyph(DeviceContext* dc, int fx, int fy, GlyphBits* g) {
  if ((fx == 0 && fy == 0) || g->width == 0) return true;
  // Halved sizes round up, so 5 pixels become 3 and a single row or column does not vanish.
  // Offsets round towards zero instead.
  auto size = [](uint32_t v, int f) { return f > 0 ? 2 * v : f < 0 ? (v + 1) / 2 : v; };
  auto offset = [](int32_t v, int f) { return f > 0 ? 2 * v : f < 0 ? v / 2 : v; };
  GlyphBits out;
  out.width = static_cast<uint16_t>(std::min<uint32_t>(size(g->width, fx), 0xFFFF));
  out.height = static_cast<uint16_t>(std::min<uint32_t>(size(g->height, fy), 0xFFFF));
  if (!AllocGlyphBuffer(dc, RowBytes(out.width) * out.height, &out)) return false;
  ScaleGlyphBits(out.bits, g->bits, g->width, g->height, RowBytes(out.width), RowBytes(g->width), fx, fy);
  out.xOffset = offset(g->xOffset, fx);
  out.top = offset(g->top, fy);
  FreeGlyphBuffer(dc, g);
  *g = out;
  return true;
}

// Clears the bits right of the glyph in each row: for a width of 10 these are bits 10 to 31 of the
// 4-byte row.
void ClearPadding(GlyphBits& g) {
  const uint32_t row = RowBytes(g.width);
  for (uint32_t r = 0; r < g.height; ++r)
    for (uint32_t x = g.width; x < row * 8; ++x) g.bits[r * row + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

// The font engine's context for glyphs, made on the first miss. The
// engine draws characters, so the font's codes are turned into them through
// the code page of its character set; 16-bit codes already are characters.
struct Engine {
  Engine(bool wide_codes, uint8_t charset) : page(wide_codes ? 0 : win::CharsetCodePage(charset)) {}
  ~Engine() {
    if (dc) {
      // The old font goes back in first, because GDI does not delete a font while it is selected
      // in a context.
      ui::SelectObject(dc, old);
      ui::DeleteDC(dc);
    }
    if (font) ui::DeleteObject(font);
  }
  // Later calls return the same context and ignore the argument, so one Engine serves a single
  // font.
  ui::HDC Get(const uint8_t* logical_font) {
    if (!dc) {
      dc = ui::CreateCompatibleDC(nullptr);
      font = CreateEngineFont(logical_font);
      old = ui::SelectObject(dc, font);
    }
    return dc;
  }
  // The decoder is built at the first character that has to be fetched; a string found wholly in
  // the cache never needs it.
  uint32_t Character(uint32_t code) {
    if (!decoder) decoder.emplace(page);
    return decoder->Decode(code);
  }
  uint32_t page;
  std::optional<win::CodePageDecoder> decoder;
  ui::HDC dc = nullptr;
  ui::HFONT font = nullptr;
  ui::HGDIOBJ old = nullptr;
};

// For a character set not listed here, the lead byte test decides whether a byte starts a pair.
bool SingleByteCharset(uint8_t charset) {
  for (uint8_t c : {0, 2, 161, 162, 186, 204, 238})
    if (charset == c) return true;
  return false;
}

}  // namespace

// Returns the extent with the height in the high and the width in the low 16 bits, 1 for an empty
// string, or kFail. `advances` holds one entry per byte, or one per character for 16-bit codes.
uint32_t rendpipe::RBExtTextOut(RBDEVICE* device, DeviceContext* context, int16_t x, int16_t y, const CVRECT* clip,
                                const uint8_t* string, int16_t count, uint8_t* font, DRAWMODE* mode, const void*,
                                const int16_t* advances, const CVRECT* opaque, uint16_t options, const void*,
                                const Res_2d* res, int32_t rotate_glyphs) {
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  if (!context || !font || !mode || !res || OpenDirectPage(device, context, &dc, &rec) < 0) return kFail;
  if (count > 0 && (!string || !advances)) return kFail;
  const PAGESTUFFtag& pg = rec->page;
  const bool rotated = pg.rotated != 0, direct = (rec->flags & kRecorderDirect) != 0;
  const int32_t length = pg.pageLength, devX = pg.xRes, devY = pg.yRes;
  const uint8_t* priv = font + rl::Get32(font + kFiBitsOffset);
  int32_t escapement = static_cast<int32_t>(rl::Get32(priv + 8)) % 3600;
  // The remainder keeps its sign, so -900 becomes 2700 and the angle ends in 0..3599 tenths of a
  // degree.
  if (escapement < 0) escapement += 3600;
  auto* cache = reinterpret_cast<GlyphCache*>(GetGlyphBuffer(font, dc));
  if (!cache) return kFail;
  const bool anisotropic = devX != devY, scaleX = devX != res->x, scaleY = devY != res->y;
  // Both are scaled by 1000, which the later M(value, cosE, 1000) divides out again.
  const int32_t cosE = CosineTenths(1000, escapement), sinE = SineTenths(1000, escapement);

  CVRECT box{0, 0, pg.pageWidth, static_cast<int16_t>(std::min<int32_t>(length, 0x7FFF))};
  uint32_t result = 0;
  alignas(8) uint8_t background[sizeof(RBPHYSBRUSH)] = {};
  bool have_background = false;
  if (count >= 0) {
    // The box starts as the whole page and only shrinks: the clip and, with option 4, the opaque
    // rectangle narrow it. Option 2 separately fills that rectangle, cut to the box.
    if (clip) box = Intersect(box, *clip);
    if ((options & 4) && opaque) box = Intersect(box, *opaque);
    if ((options & 2) && opaque) {
      have_background = SolidBrush(device, dc, mode->bkColor, background);
      if (!have_background || !FillOpaqueRect(device, dc, *opaque, background, box)) result = kFail;
    }
    if (count == 0 || result == kFail) {
      if (have_background) DeleteBrush(device, dc, background);
      return count == 0 && result != kFail ? 1 : kFail;
    }
  }

  int32_t ascent = static_cast<int16_t>(rl::Get16(font + kFiAscent));
  if (scaleY) ascent = M(ascent, devY, res->y);
  // The way from the top of the cell to the baseline, turned with the text. Upright it is the
  // ascent downwards; at 900 it is the ascent to the right.
  int32_t baseDx = escapement ? M(ascent, sinE, 1000) : 0, baseDy = escapement ? M(ascent, cosE, 1000) : ascent;
  if (anisotropic) baseDx = M(baseDx, devX, devY);
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Stops before the sum leaves 16 bits; the advances after that point do not count in the
    // extent.
    if (!Fits16(total + advances[i])) break;
    total += advances[i];
  }
  int32_t cell = static_cast<int16_t>(rl::Get16(font + kFiPixHeight));
  if (scaleY) cell = M(cell, devY, res->y);
  int32_t box_w = total, box_h = cell;
  if (escapement) {
    // The extent is the box around the four corners of the turned cell. A total of 100 and a cell
    // of 20 at 900 give corners 0 and 20 across, 0 and -100 down, so the box is 20 wide and 100
    // high.
    int32_t ax = M(total, cosE, 1000), ay = -M(total, sinE, 1000);
    int32_t bx = M(cell, sinE, 1000), by = M(cell, cosE, 1000);
    if (anisotropic) bx = M(bx, devX, devY), ay = M(ay, devY, devX);
    const int32_t xs[4] = {0, ax, bx, ax + bx}, ys[4] = {0, ay, by, ay + by};
    box_w = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
    box_h = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);
  }
  const uint32_t extent = (static_cast<uint32_t>(box_h & 0xFFFF) << 16) | static_cast<uint32_t>(box_w & 0xFFFF);
  // A negative count ends here, before anything has been put on the page.
  if (count < 0) {
    if (mode->TBreakExtra == 0) mode->BreakErr = 1;
    return extent;
  }
  if (mode->bkMode == kOpaque) {
    if (!have_background) have_background = SolidBrush(device, dc, mode->bkColor, background);
    const CVRECT text_box{x, y, static_cast<int16_t>(std::clamp(x + box_w, -0x8000, 0x7FFF)),
                          static_cast<int16_t>(std::clamp(y + box_h, -0x8000, 0x7FFF))};
    if (!have_background || !FillOpaqueRect(device, dc, text_box, background, box)) return kFail;
  }
  // A turned page adds 270 degrees to each glyph: upright text gets 2700, while text at 900 needs
  // no turn.
  const int32_t turn = rotated ? (escapement + 2700) % 3600 : escapement;
  const bool turn_glyphs = rotate_glyphs && CSGetOSVersion() != 2 && turn != 0;
  // Just the direction of the resolution change is kept, as ScaleGlyph doubles or halves. Scaling
  // follows the turn, so on a turned page the bitmap's width lies along the caller's y and the
  // factors swap.
  int fx = scaleX ? (devX > res->x ? 1 : -1) : 0, fy = scaleY ? (devY > res->y ? 1 : -1) : 0;
  if (rotated) std::swap(fx, fy);
  rec->BreakRuns();

  const bool wide = (rl::Get16(font) & kFontWideCodes) != 0;
  const uint8_t charset = font[kFiCharSet], first = font[kFiFirstChar], last = font[kFiLastChar];
  const uint8_t* logical_font = font + kFontPrivate;
  Engine engine(wide, charset);
  int32_t penDx = 0, penDy = 0, running = 0;
  int32_t index = -1;
  bool failed = false, next_is_trail = false;
  // Searches the used slots one by one; -1 means that the code has no slot yet.
  auto lookup = [&](uint32_t code) {
    const int32_t known = cache->dbcsCount < 0 ? int32_t{kDbcsCodes} : std::min<int32_t>(cache->dbcsCount, kDbcsCodes);
    for (int32_t k = 0; k < known; ++k)
      if (cache->dbcs[k] == code) return 256 + k;
    return -1;
  };
  // A glyph as this call draws it: upright from the engine, turned and
  // scaled to the page; false when no memory could be had.
  auto fetch = [&](uint32_t code, GlyphBits* g) {
    // Stops at the first step that fails. `g` may still hold bits then, so callers free it on
    // failure too.
    return FetchGlyph(dc, engine.Get(logical_font), engine.Character(code), g) &&
           (!turn_glyphs || TurnGlyph(dc, turn, g)) && ScaleGlyph(dc, fx, fy, g);
  };
  const int32_t bytes = wide ? 2 * count : count;
  // `i` counts advances and `at` counts bytes; they differ for 16-bit codes, which take two bytes
  // for one advance.
  for (int32_t i = 0, at = 0; at < bytes && !failed; ++i) {
    // 1-2: the code and its glyph index; a trail byte keeps its lead's.
    uint32_t code;
    bool blank = false;
    const bool trail = next_is_trail;
    next_is_trail = false;
    if (wide) {
      code = string[at] | uint32_t{string[at + 1]} << 8;
      at += 2;
      index = code <= 255 ? static_cast<int32_t>(code) : lookup(code);
    } else {
      code = string[at++];
      if (trail) {
        // The pair was drawn with its lead byte, so the trail byte draws nothing but still applies
        // its own advance.
        code = 0;
      } else if (!SingleByteCharset(charset) && win::IsDBCSLeadByte(static_cast<uint8_t>(code)) && at < bytes) {
        // The pair makes one code, lead byte high: 0x82 and 0xA0 give 0x82A0. `at` stays on the
        // trail byte, which takes the next round. A lead byte at the end of the string is treated
        // as a single byte.
        code = code << 8 | string[at];
        next_is_trail = true;
        blank = charset == 128 && code == 0x8140;
        index = lookup(code);
      } else {
        // 3: single-byte fonts skip bytes outside their range.
        if (code < first || code > last) continue;
        index = static_cast<int32_t>(code);
      }
    }
    const int32_t advance = advances[i];
    const bool double_byte = code > 255;
    // In byte strings codes 10 and 32 just move the pen. 16-bit strings ask the engine even for
    // these and rely on an empty glyph drawing nothing.
    const bool draw = wide || !(code == 10 || code == 32 || blank || trail);
    if (draw) {
      GlyphBits g;
      bool fetched = false, to_bitmap = false;
      GlyphEntry* entry = index >= 0 ? &cache->glyphs[index] : nullptr;
      const bool hit = entry && entry->owner == static_cast<uint32_t>(rec->serial) && entry->number && entry->batch;
      uint16_t gw = 0, gh = 0;
      int32_t xo = 0, top = 0;
      if (hit) {
        gw = entry->width, gh = entry->height;
        // The casts bring back the signs of both halves: origin 0x000AFFFE is top 10 and x offset
        // -2.
        xo = static_cast<int16_t>(entry->origin & 0xFFFF), top = static_cast<int16_t>(entry->origin >> 16);
      } else {
        if (!fetch(code, &g)) {
          FreeGlyphBuffer(dc, &g);
          return kFail;
        }
        fetched = true;
        gw = g.width, gh = g.height, xo = g.xOffset, top = g.top;
        if (gw && gh) {
          const bool too_large = RowBytes(gw) * gh > kMaxGlyphBytes;
          if (double_byte && index < 0) {
            if (cache->dbcsCount >= 0 && cache->dbcsCount < int32_t{kDbcsCodes}) {
              cache->dbcs[cache->dbcsCount] = static_cast<uint16_t>(code);
              index = 256 + cache->dbcsCount;
              // Filling slot 767 sets the count to -1. Codes first met after that keep index -1
              // and are drawn as bitmaps each time.
              cache->dbcsCount = cache->dbcsCount + 1 == int32_t{kDbcsCodes} ? -1 : cache->dbcsCount + 1;
            }
          }
          // Glyphs that cannot go into the batch are drawn as bitmaps: those too large, without a
          // cache slot, on a direct recorder or without a batch.
          to_bitmap = too_large || direct || index < 0 || !rec->batch;
          entry = index >= 0 ? &cache->glyphs[index] : nullptr;
          // Size and origin are noted now, but number stays 0 until the batch has taken the bits.
          // A glyph that turns out to be clipped is therefore no hit later.
          if (entry && !to_bitmap) {
            *entry = GlyphEntry{};
            entry->height = gh, entry->width = gw;
            entry->origin = static_cast<int32_t>(static_cast<uint32_t>(top) << 16 | (static_cast<uint32_t>(xo) & 0xFFFF));
          }
        }
      }
      if (gw && gh) {
        // 7: the glyph's rectangle on the page.
        int32_t l, t, r, b;
        if (!rotated) {
          // With x 100, pen 20, offset 2 and width 10 the glyph covers columns 122 to 131.
          // Vertically it starts `top` rows above the baseline.
          l = x + penDx + baseDx + xo, t = y + baseDy - penDy - top, r = l + gw, b = t + gh;
        } else {
          // The bitmap is already turned for the device, so its height runs along the caller's x
          // and its width along y.
          l = x + penDx + baseDx - top, r = l + gh, b = y + baseDy - penDy - xo, t = b - gw;
        }
        if (!Fits16(l) || !Fits16(t) || !Fits16(r) || !Fits16(b)) {
          FreeGlyphBuffer(dc, &g);
          // A glyph beyond 16-bit coordinates ends the text but not the call: the bars are still
          // drawn, up to the pen reached so far.
          break;
        }
        const CVRECT rect{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                          static_cast<int16_t>(b)};
        if (to_bitmap || RectOutsideClip(rect, box)) {
          // 8: the visible part through RBBitBlt.
          if (!fetched && !fetch(code, &g)) {
            FreeGlyphBuffer(dc, &g);
            return kFail;
          }
          rec->BreakRuns();
          const CVRECT part = to_bitmap ? rect : Intersect(rect, box);
          // A glyph wholly outside the box leaves an empty part and is not drawn; nor is one
          // without bits.
          if (g.bits && part.right > part.left && part.bottom > part.top) {
            DEVBITMAP bm{};
            bm.width = g.width;
            bm.height = g.height;
            bm.widthBytes = static_cast<uint16_t>(RowBytes(g.width));
            bm.planes = 1;
            bm.bitsPixel = 1;
            bm.bits = g.bits;
            bm.planeSize = uint32_t{bm.widthBytes} * g.height;
            bm.rowsPerSegment = g.height;
            // Tells RBBitBlt that these are glyph bits, already turned for the page, to be painted
            // in the text colour. It has to be cleared right after, or the next 1-bit bitmap would
            // be taken for a glyph.
            rec->recordFlag = 1;
            // The source start is what the clip cut off: a glyph at column 95 with the box from
            // 100 starts at source column 5. No brush is passed, since the flag makes RBBitBlt
            // realise one.
            rendpipe::RBBitBlt(device, context, part.left, part.top, &bm, static_cast<uint16_t>(part.left - rect.left),
                               static_cast<uint16_t>(part.top - rect.top),
                               static_cast<uint16_t>(part.right - part.left),
                               static_cast<uint16_t>(part.bottom - part.top),
                               static_cast<int32_t>(kPaintWhereSet) << 16, nullptr, mode, 1);
            rec->recordFlag = 0;
          }
          FreeGlyphBuffer(dc, &g);
        } else {
          // 9-11: the batch and the bands.
          alignas(8) uint8_t brush[sizeof(RBPHYSBRUSH)] = {};
          if (!SolidBrush(device, dc, mode->TextColor, brush)) {
            FreeGlyphBuffer(dc, &g);
            return kFail;
          }
          const uint32_t brush_id = rec->RecordBrush(brush);
          if (fetched) {
            ClearPadding(g);
            const uint8_t number = rec->batch->AddGlyph(g.handle, g.bits, g.width, g.height);
            // Number 0 means the batch did not take the glyph, so the bits still have to be freed
            // here.
            if (number == 0) {
              FreeGlyphBuffer(dc, &g);
              DeleteBrush(device, dc, brush);
              return kFail;
            }
            g.handle = nullptr, g.bits = nullptr;  // the batch owns them now
            // From here on the entry is a hit for the rest of this page, with `number` naming the
            // glyph inside the batch.
            entry->owner = static_cast<uint32_t>(rec->serial);
            entry->batch = rec->batch->id();
            entry->number = number;
          }
          CVRECT frame = rect;
          if (rotated)
            frame = CVRECT{static_cast<int16_t>(length - rect.bottom), rect.left, static_cast<int16_t>(length - rect.top),
                           rect.right};
          // The bottom is exclusive, hence the -1. A glyph across a band edge is drawn in each
          // band it touches, at the same page position.
          const uint16_t first_band = rec->BandOfRow(frame.top), last_band = rec->BandOfRow(frame.bottom - 1);
          for (uint16_t band = first_band; band <= last_band && !failed; ++band) {
            BandSink* sink = rec->GetBandSink(band);
            if (!sink || dc->lastError < 0) {
              failed = true;
              break;
            }
            sink->SetColors(static_cast<uint8_t>(mode->bkMode), mode->TextColor, mode->bkColor);
            sink->SetRopBrush(kPaintWhereSet, brush_id);
            if (entry->height && entry->width) {
              if (entry->width <= 127)
                sink->AddGlyphRun(entry->number, static_cast<uint32_t>(entry->batch), frame.left, frame.top);
              else
                sink->AddGlyph(entry->number, static_cast<uint32_t>(entry->batch), frame.left, frame.top);
            }
          }
          if (!DeleteBrush(device, dc, brush) || failed) return kFail;
        }
      } else {
        FreeGlyphBuffer(dc, &g);
      }
    }
    // 12: the pen.
    running += advance;
    if (escapement) {
      penDx = M(running, cosE, 1000);
      penDy = M(running, sinE, 1000);
      if (anisotropic) penDy = M(penDy, devY, devX);
    } else {
      penDx = running, penDy = 0;
    }
  }

  // 13-15: the bars.
  if (have_background && !DeleteBrush(device, dc, background)) return kFail;
  if (dc->lastError < 0) return kFail;
  alignas(8) uint8_t bar_brush[sizeof(RBPHYSBRUSH)] = {};
  const bool bars_background = have_background;
  bool have_bar = false;
  for (int bar = 0; bar < 2; ++bar) {
    const bool wanted = font[bar == 0 ? kFiUnderline : kFiStrikeOut] != 0;
    int32_t offset = static_cast<int16_t>(rl::Get16(font + (bar == 0 ? kFiUnderlineOffset : kFiStrikeOutOffset)));
    int32_t thickness =
        static_cast<int16_t>(rl::Get16(font + (bar == 0 ? kFiUnderlineThickness : kFiStrikeOutThickness)));
    // Tested before scaling, so a font that gives no thickness gets no bar.
    if (!wanted || thickness <= 0) continue;
    if (scaleY) offset = M(offset, devY, res->y), thickness = M(thickness, devY, res->y);
    if (!have_bar) {
      have_bar = SolidBrush(device, dc, bars_background ? mode->bkColor : mode->TextColor, bar_brush);
      if (!have_bar) return kFail;
    }
    if (!escapement) {
      const CVRECT r{x, static_cast<int16_t>(std::clamp(y + offset, -0x8000, 0x7FFF)),
                     static_cast<int16_t>(std::clamp(x + running, -0x8000, 0x7FFF)),
                     static_cast<int16_t>(std::clamp(y + offset + thickness, -0x8000, 0x7FFF))};
      FillOpaqueRect(device, dc, r, bar_brush, box);
    } else {
      // Offset and thickness both run across the text. At 900 an offset of 40 and a thickness of 4
      // put the bar 40 to the right of x and make it 4 columns wide, while penDy carries it
      // upwards.
      int32_t s = M(offset, sinE, 1000), c = M(offset, cosE, 1000);
      int32_t ts = M(thickness, sinE, 1000), tc = M(thickness, cosE, 1000);
      if (anisotropic) s = M(s, devX, devY), ts = M(ts, devX, devY);
      auto P = [](int32_t px, int32_t py) {
        return CVPOINT{static_cast<int16_t>(std::clamp(px, -0x8000, 0x7FFF)),
                       static_cast<int16_t>(std::clamp(py, -0x8000, 0x7FFF))};
      };
      const int32_t x0 = x + s, y0 = y + c, x1 = x0 + penDx, y1 = y0 - penDy;
      // Two corners lie along the pen's path, two are moved by the thickness, and the first is
      // repeated to close the shape.
      CVPOINT points[5] = {P(x0, y0), P(x1, y1), P(x1 + ts, y1 + tc), P(x0 + ts, y0 + tc), P(x0, y0)};
      DrawEscapedLine(device, dc, points, bar_brush, box);
    }
  }
  if (have_bar) DeleteBrush(device, dc, bar_brush);
  return dc->lastError < 0 ? kFail : extent;
}
