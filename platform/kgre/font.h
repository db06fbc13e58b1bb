#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kgre/brush.h"
#include "platform/kgre/clip.h"
#include "platform/kgre/export.h"
#include "platform/kgre/surface.h"
#include "platform/kgre/types.h"

namespace kgre {

// Information flags of font metrics.
enum : uint32_t { kInfoTrueType = 0x1 };
// Embedding flags.
enum : uint16_t { kEmbedReadOnly = 0x4 };

// What a driver reads of a realised font's metrics.
struct FontMetrics {
  std::u16string family_name;
  int32_t units_per_em = 2048;
  uint8_t charset = 0;
  uint8_t pitch_family = 0;
  uint16_t selection = 0;
  uint32_t info_flags = kInfoTrueType;
  uint16_t embedding = 0;
};

}  // namespace kgre

namespace kgre {

// Font types.
enum : uint32_t {
  kFontDevice = 0x2,
  kFontTrueType = 0x4,
  kFontSimBold = 0x2000,
  kFontSimItalic = 0x4000,
};

// A font's transform from design space to device pixels. The engine may
// hold one that its float form cannot express.
struct Transform {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool expressible = true;
};

// A realised font. `consumer` is the driver's field, kept with the
// realisation.
struct Font {
  uint32_t unique_id = 0;
  uint32_t type = kFontTrueType;
  uintptr_t consumer = 0;
  std::optional<FontMetrics> metrics;
  std::optional<Transform> xform;
};

// Null when the engine has none for the font.
KGRE_API const FontMetrics* FontGetMetrics(Font* font);
KGRE_API Transform* FontGetTransform(Font* font);
// The six floats M11, M12, M21, M22, Dx, Dy; false when the transform
// cannot be expressed so.
KGRE_API bool XformGetFloat(Transform* xform, float out[6]);
// Applies the transform to vectors (no translation).
KGRE_API BOOL XformApplyVectors(Transform* xform, uint32_t count, const Point* in, Point* out);

// String accelerator flags.
enum : uint32_t {
  kAccelReversed = 0x8,
  kAccelGlyphIndex = 0x100,
};

// A string as the engine hands it to a driver. Its background rectangle is
// the driver's to change. The engine may or may not supply its characters
// and a position array; without one the positions come by enumeration.
struct TextString {
  uint32_t glyph_count = 0;
  uint32_t accel = 0;
  Rect background{};
  std::optional<std::u16string> chars;
  std::vector<Point> origins;  // one per glyph, device pixels
  bool positions_supplied = true;
  bool fault_on_chars = false;  // test switch: reading the characters faults

  // The engine's side of the glyph enumeration.
  size_t enum_cursor = 0;
};

// The characters, or null when the engine supplies none; throws
// EngineFault when the string is armed to.
KGRE_API const char16_t* StrGetChars(TextString* str);
// The position array, or null when the engine supplies none.
KGRE_API const Point* StrGetPositions(TextString* str);
KGRE_API void StrEnumStart(TextString* str);
// Hands out the next glyphs' positions (*count of them at *positions);
// TRUE when more follow.
KGRE_API BOOL StrEnumPositions(TextString* str, uint32_t* count, const Point** positions);

// Draws the string into a one-bit surface: the opaque rectangle in the
// opaque brush's colour, then a cell of the foreground colour per glyph
// (the background rectangle cut into equal cells), within the clip.
KGRE_API BOOL EngTextOut(Surface* surface, TextString* str, Font* font, Clip* clip, Rect* extra, Rect* opaque,
                         Brush* foreground, Brush* opaque_brush, Point* brush_origin, Mix mix);
KGRE_API void FailTextOut(bool fail);

}  // namespace kgre
