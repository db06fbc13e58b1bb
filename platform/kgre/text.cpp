/*
 * Answers queries about fonts, transforms and strings, and paints text as plain boxes into a
 * one-bit surface. A query first reports its own name to EngineCall, then reads the object and
 * gives null or false when the object has nothing to offer. Position batches share the cursor kept
 * in the string, so StrEnumStart has to run before a fresh round of StrEnumPositions. EngTextOut
 * lays the opaque rectangle first and the glyph boxes over it, all through Fill.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/kgre/errors.h"
#include "platform/kgre/font.h"

namespace kgre {
namespace {

std::atomic<bool> g_fail_text_out{false};
constexpr uint32_t kEnumBatch = 8;

// The leftmost pixel is the high bit: x = 10 lands in byte 1 with bit 0x20. Nothing is checked
// here; Fill cuts its rectangle first.
void SetPixel(Surface* s, int32_t x, int32_t y, bool white) {
  uint8_t* row = s->scan0 + int64_t(y) * s->delta;
  uint8_t bit = uint8_t(0x80 >> (x & 7));
  if (white)
    row[x >> 3] |= bit;
  else
    row[x >> 3] &= uint8_t(~bit);
}

// Fills the rectangle, cut to the surface and the clip; white is 1.
void Fill(Surface* s, Rect r, const Clip* clip, uint32_t color) {
  // The top byte is ignored, so 0xFF000000 still counts as black.
  const bool white = (color & 0xFFFFFF) != 0;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, s->size.cx);
  r.bottom = std::min(r.bottom, s->size.cy);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (ClipContains(clip, x, y)) SetPixel(s, x, y, white);
}

}  // namespace

const FontMetrics* FontGetMetrics(Font* font) {
  EngineCall("FontGetMetrics");
  return font && font->metrics ? &*font->metrics : nullptr;
}

Transform* FontGetTransform(Font* font) {
  EngineCall("FontGetTransform");
  return font && font->xform ? &*font->xform : nullptr;
}

bool XformGetFloat(Transform* x, float out[6]) {
  EngineCall("XformGetFloat");
  if (!x || !x->expressible) return false;
  const float v[6] = {x->m11, x->m12, x->m21, x->m22, x->dx, x->dy};
  std::copy_n(v, 6, out);
  return true;
}

BOOL XformApplyVectors(Transform* x, uint32_t count, const Point* in, Point* out) {
  EngineCall("XformApplyVectors");
  if (!x) return kFalse;
  // dx and dy stay out because vectors have no position. Halves round away from zero: 3 times 1.5
  // gives 5. Both coordinates are computed before the store, so in and out may be the same array.
  for (uint32_t i = 0; i < count; ++i)
    out[i] = {int32_t(std::lround(in[i].x * double(x->m11) + in[i].y * double(x->m21))),
              int32_t(std::lround(in[i].x * double(x->m12) + in[i].y * double(x->m22)))};
  return kTrue;
}

const char16_t* StrGetChars(TextString* str) {
  EngineCall("StrGetChars");
  if (str->fault_on_chars) throw EngineFault("StrGetChars");
  return str->chars ? str->chars->c_str() : nullptr;
}

const Point* StrGetPositions(TextString* str) {
  EngineCall("StrGetPositions");
  return str->positions_supplied && !str->origins.empty() ? str->origins.data() : nullptr;
}

void StrEnumStart(TextString* str) {
  EngineCall("StrEnumStart");
  str->enum_cursor = 0;
}

BOOL StrEnumPositions(TextString* str, uint32_t* count, const Point** positions) {
  EngineCall("StrEnumPositions");
  // With 20 origins the calls yield 8, 8 and 4, and the last batch arrives together with kFalse. A
  // caller therefore uses the count before it looks at the answer.
  size_t left = str->origins.size() - std::min(str->origins.size(), str->enum_cursor);
  *count = uint32_t(std::min<size_t>(left, kEnumBatch));
  *positions = str->origins.data() + str->enum_cursor;
  str->enum_cursor += *count;
  return str->enum_cursor < str->origins.size() ? kTrue : kFalse;
}

BOOL EngTextOut(Surface* surface, TextString* str, Font* /*font*/, Clip* clip, Rect* /*extra*/, Rect* opaque,
                Brush* foreground, Brush* opaque_brush, Point* /*brush_origin*/, Mix /*mix*/) {
  EngineCall("EngTextOut");
  if (g_fail_text_out.load() || !surface || !str || surface->format != kBmf1Bpp || !surface->scan0) return kFalse;
  if (opaque && opaque_brush) Fill(surface, *opaque, clip, opaque_brush->solid_color);
  const Rect& bg = str->background;
  const int32_t n = int32_t(std::max<uint32_t>(1, str->glyph_count));
  // A background 40 wide with 4 glyphs gives cells of 10, and glyph 1 fills 11 to 19 from the left
  // edge. Cells of one or two pixels leave an empty box after the one-pixel margins.
  const int32_t cell = std::max(1, (bg.right - bg.left) / n);
  for (int32_t i = 0; i < int32_t(str->glyph_count); ++i) {
    Rect c{bg.left + i * cell + 1, bg.top + 1, bg.left + (i + 1) * cell - 1, bg.bottom - 1};
    Fill(surface, c, clip, foreground ? foreground->solid_color : 0);
  }
  return kTrue;
}

void FailTextOut(bool fail) { g_fail_text_out.store(fail); }

}  // namespace kgre
