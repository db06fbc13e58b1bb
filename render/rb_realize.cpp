// Physical pens, brushes and fonts of the recorder.
#include <cstring>

#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "platform/win/global_memory.h"
#include "render/bitmap_writer.h"
#include "render/line_geometry.h"
#include "render/page_recorder.h"
#include "render/raster_font.h"
#include "render/rb_objects.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rp_bodies.h"

namespace {

// Builds and releases the recorder's physical pens, brushes and fonts. RBRealizeObject takes a
// positive style to build an object and a negative one to release what an object holds; without an
// output buffer, a build request only returns the size needed. Pattern brushes own a pattern
// object, and fonts own a glyph buffer that GetGlyphBuffer allocates on first use, so both need
// the release call. Pens hold nothing that must be released.
enum : int16_t { kPenObject = 1, kBrushObject = 2, kFontObject = 6 };
constexpr uint32_t kPenBytes = sizeof(RBPHYSPEN), kBrushBytes = sizeof(RBPHYSBRUSH);
constexpr uint16_t kPatternBrush = 3, kHatchedBrush = 2;

// The first 16-bit word tells the two kinds of target apart: nonzero is a device context, zero a
// bitmap.
bool IsContext(const void* target) { return target && *static_cast<const uint16_t*>(target) != 0; }

// The pattern of a style-3 logical brush: a global memory block holding
// its DEVBITMAP header, named by the brush's hatch field.
const DEVBITMAP* LockPattern(const uint8_t* logical, win::HGlobal* handle) {
  *handle = rl::Get16(logical + 6);
  if (*handle == 0 || win::GlobalSize(*handle) < sizeof(DEVBITMAP)) return nullptr;
  return static_cast<const DEVBITMAP*>(win::GlobalLock(*handle));
}

// Copies the first 8 x 8 pixels of a 1 x 1 or 3 x 8 pattern bitmap into a
// type-12 object; 1-bit rows are inverted. On a rotated page the 8 x 8
// matrix is transposed: output row k takes pixel k of every source row,
// source row i landing at pixel 7 - i.
uint32_t MakePattern(const DEVBITMAP& bm, bool rotated, uint16_t band_count) {
  const bool mono = bm.planes == 1 && bm.bitsPixel == 1;
  // Unsupported formats and bitmaps smaller than 8 x 8 give 0, which makes the whole brush fail.
  if (!(mono || (bm.planes == 3 && bm.bitsPixel == 8)) || !bm.bits || bm.width < 8 || bm.height < 8 ||
      bm.widthBytes < (mono ? 1 : 8))
    return 0;
  BitmapShape shape;
  shape.bitsPixel = mono ? 1 : 8;
  shape.planes = bm.planes;
  shape.width = 8;
  shape.rows = 8;
  const uint32_t handle = NewPatternObject(shape, band_count);
  PatternObject* pattern = PatternOf(handle);
  if (!pattern) return 0;
  auto source = [&](uint32_t row, uint32_t plane) { return bm.bits + (row * bm.planes + plane) * bm.widthBytes; };
  auto target = [&](uint32_t row, uint32_t plane) {
    return pattern->bits() + (row * shape.planes + plane) * pattern->rowBytes;
  };
  for (uint32_t p = 0; p < shape.planes; ++p)
    for (uint32_t k = 0; k < 8; ++k) {
      if (mono) {
        uint8_t out = 0;
        if (!rotated) {
          out = static_cast<uint8_t>(~source(k, 0)[0]);
        } else {
          for (uint32_t i = 0; i < 8; ++i) {
            // The leftmost pixel is the high bit, hence the shift by 7 - k. The source pixel at
            // row 1, column 5 ends up in output row 5 at bit 1, which is column 6.
            const uint8_t bit = (static_cast<uint8_t>(~source(i, 0)[0]) >> (7 - k)) & 1;
            out = static_cast<uint8_t>(out | bit << i);
          }
        }
        target(k, 0)[0] = out;
      } else {
        for (uint32_t j = 0; j < 8; ++j) target(k, p)[j] = rotated ? source(7 - j, p)[k] : source(k, p)[j];
      }
    }
  return handle;
}

// 0 on failure, else the brush's size.
uint32_t RealizeBrush(PageRecorder* rec, const uint8_t* logical, uint8_t* out) {
  // The brush is built in a local copy, so the caller's buffer stays untouched when the pattern
  // cannot be made.
  RBPHYSBRUSH b{};
  std::memcpy(&b.style, logical, 16);
  const bool rotated = rec && rec->page.rotated;
  if (b.style == kPatternBrush) {
    win::HGlobal handle = 0;
    const DEVBITMAP* bm = LockPattern(logical, &handle);
    // A pattern needs the recorder for its band count, so a pattern brush without an open page
    // fails; other styles do not need one.
    const uint32_t pattern = bm && rec ? MakePattern(*bm, rotated, rec->page.bandCount) : 0;
    if (handle) win::GlobalUnlock(handle);
    if (!pattern) return 0;
    b.pattern = pattern;
  } else if (b.style == kHatchedBrush) {
    if (b.hatch > 5) b.hatch = 4;
    // A rotated page turns horizontal hatching vertical, and the diagonals
    // into each other.
    if (rotated && b.hatch < 4) b.hatch ^= 1;
  }
  std::memcpy(out, &b, sizeof b);
  return kBrushBytes;
}


int32_t Field32(const uint8_t* p, int at) { return static_cast<int32_t>(rl::Get32(p + at)); }
void SetField32(uint8_t* p, int at, int32_t v) { rl::Put32(p + at, static_cast<uint32_t>(v)); }

// Scales the copied logical font to the device (layout modes other than 0).
void ScaleFont(const PageRecorder& rec, uint8_t* lf) {
  const PAGESTUFFtag& pg = rec.page;
  int16_t height = static_cast<int16_t>(Field32(lf, 0)), width = static_cast<int16_t>(Field32(lf, 4));
  // Brings the angle, in tenths of a degree, into 0 to 3599; -900 becomes 2700.
  int32_t escapement = Field32(lf, 8) % 3600;
  if (escapement < 0) escapement += 3600;
  auto scale = [](int16_t v, int16_t to, int16_t from) { return to != from ? MulDiv16(v, to, from) : v; };
  // Upright and upside-down text scales its width by the x resolution and its height by y. At a
  // quarter turn the axes change places. At other angles with unequal resolutions only the
  // percentage below applies.
  if (pg.xRes == pg.yRes || escapement == 0 || escapement == 1800) {
    width = scale(width, pg.xRes, pg.drawXRes);
    height = scale(height, pg.yRes, pg.drawYRes);
  } else if (escapement == 900 || escapement == 2700) {
    height = scale(height, pg.xRes, pg.drawXRes);
    width = scale(width, pg.yRes, pg.drawYRes);
  }
  // A height of -50 taken from 300 to 600 becomes -100, and a scale of 50 brings it back to -50.
  if (pg.scale != 100) {
    width = MulDiv16(width, pg.scale, 100);
    height = MulDiv16(height, pg.scale, 100);
  }
  SetField32(lf, 0, height);
  SetField32(lf, 4, width);
}

uint32_t RealizeFont(PageRecorder* rec, DeviceContext* dc, const uint8_t* logical, uint8_t* out) {
  if (!out && rec->fontSize) return rec->fontSize;
  uint8_t lf[kLogFontBytes];
  std::memcpy(lf, logical, sizeof lf);
  // A zero height becomes 10 points, negative as for a character height: at a yRes of 600 that is
  // -83.
  if (Field32(lf, 0) == 0) SetField32(lf, 0, MulDiv16(-10, rec->page.yRes, 72));
  if (Field32(lf, 16) == 0) SetField32(lf, 16, 400);
  if (dc && dc->layoutMode != 0) ScaleFont(*rec, lf);
  rec->fontSize = kFontBytes;
  if (out) {
    // Clearing the block also nulls the glyph buffer's handle and pointer, which GetGlyphBuffer
    // relies on to see that nothing is allocated yet.
    std::memset(out, 0, kFontBytes);
    rl::Put16(out, kFontRealizedHere);
    rl::Put32(out + kFontBitsOffsetField, kFontPrivate);
    std::memcpy(out + kFontPrivate, lf, sizeof lf);
    FillFontInfo(out, lf, rec->page.xRes, rec->page.yRes);
  }
  return kFontBytes;
}

}  // namespace

uint8_t* GetGlyphBuffer(uint8_t* font, DeviceContext* dc) {
  RealizedFontBuffer buf;
  // The field starts at byte 156, which is not a multiple of 8, so it is copied in and out and not
  // accessed through a struct pointer.
  std::memcpy(&buf, font + kFontBufferField, sizeof buf);
  if (buf.pointer) return buf.pointer;
  void* p = nullptr;
  // On failure the font is left unchanged, so a later call tries again.
  if (RBPAAlloc(dc, &buf.handle, &p, kMemGeneral, kGlyphBufferBytes) < 0) return nullptr;
  buf.pointer = static_cast<uint8_t*>(p);
  std::memcpy(font + kFontBufferField, &buf, sizeof buf);
  return buf.pointer;
}

uint32_t rendpipe::RBRealizeObject(RBDEVICE* device, void* target, int16_t style, const void* logical, void* physical,
                                   const void*) {
  auto* obj = static_cast<uint8_t*>(const_cast<void*>(logical));
  if (style < 0) {
    switch (-style) {
      case kPenObject:
        return kPenBytes;
      case kBrushObject:
        // On release, logical points to the physical object. Its pattern id is zeroed so that the
        // brush no longer names a deleted pattern.
        if (obj && rl::Get16(obj + 12) == kPatternBrush) {
          DeletePatternObject(rl::Get32(obj + 36));
          rl::Put32(obj + 36, 0);
        }
        return kBrushBytes;
      case kFontObject:
        // Only fonts carrying this bit have the private data read here; others are left alone.
        if (obj && (rl::Get16(obj) & kFontRealizedHere)) {
          RealizedFontBuffer buf;
          std::memcpy(&buf, obj + kFontBufferField, sizeof buf);
          if (buf.handle && IsContext(target))
            RBPAFree(static_cast<DeviceContext*>(target), &buf.handle, kMemGeneral);
          buf = RealizedFontBuffer{};
          std::memcpy(obj + kFontBufferField, &buf, sizeof buf);
        }
        return 1;
      default:
        return 0;
    }
  }
  DeviceContext* dc = nullptr;
  PageRecorder* rec = nullptr;
  // Without a device no page is opened and rec stays null. Pens and plain brushes can still be
  // made, but fonts return 0.
  if (logical && device && OpenDirectPage(device, target, &dc, &rec) < 0) return 0;
  auto* out = static_cast<uint8_t*>(physical);
  switch (style) {
    case kPenObject:
      if (out && obj) {
        std::memcpy(out, obj, 16);
        rl::Put16(out + 28, 0);
        // The colour is stored a second time at byte 30, besides its place at byte 12 of the
        // copied logical pen.
        std::memcpy(out + 30, obj + 12, 4);
        rl::Put32(out + 44, 0), rl::Put32(out + 48, 0), rl::Put32(out + 52, 0);
      }
      return kPenBytes;
    case kBrushObject:
      if (!out) return kBrushBytes;
      return obj ? RealizeBrush(rec, obj, out) : 0;
    case kFontObject: {
      if (!target || !obj || !rec) return 0;
      if (!IsContext(target)) {
        const auto* bm = static_cast<const DEVBITMAP*>(target);
        if (!((bm->planes == 1 && bm->bitsPixel == 1) || (bm->planes == 3 && bm->bitsPixel == 8))) return 0;
      }
      return RealizeFont(rec, dc, obj, out);
    }
    default:
      return 0;
  }
}
