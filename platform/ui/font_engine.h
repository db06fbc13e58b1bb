#pragma once
// Fonts: a logical font is matched to one of the DejaVu faces the set-up
// installs and drawn with FreeType at a whole pixel size, so metrics are
// the same wherever the set-up ran. Callers hold the GDI lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace ui::detail {

struct Glyph {
  int left = 0, top = 0;      // bitmap offset from the pen position (top: above the baseline)
  int width = 0, rows = 0;
  int advance = 0;
  std::vector<uint8_t> alpha;  // rows x width coverage, 0..255
};

// One face at one size.
struct ResolvedFont {
  int ascent = 0, descent = 0, height = 0, internal_leading = 0;
  int ave_width = 0, max_width = 0;
  int em = 0;
  int weight = 400;
  bool italic = false, fixed_pitch = false, serif = false;
  // Underline and strike-out bars: their tops as offsets from the baseline
  // (down positive) and their thickness, from the face's own metrics.
  int underline_top = 1, underline_size = 1, strike_top = 0, strike_size = 1;
  void* size = nullptr;   // FT_Size, null when the face could not be loaded
  void* face = nullptr;   // FT_Face
};

// Never null; a face that cannot be loaded still has metrics (and draws
// nothing), so layout never divides by zero.
const ResolvedFont* ResolveFont(const LOGFONTW& lf);
const Glyph& GlyphFor(const ResolvedFont& f, char32_t c);
int Advance(const ResolvedFont& f, char32_t c);
// Code points of UTF-16 text (pairs joined; a lone surrogate stands as is).
std::vector<char32_t> CodePoints(std::u16string_view s);
int TextWidth(const ResolvedFont& f, std::u16string_view s);
// A glyph drawn through the 2 x 2 part of a world transform (M11, M12, M21,
// M22; device y downwards); offsets are device pixels from the transformed
// pen position. Not cached. Bitmap faces draw upright.
Glyph TransformedGlyph(const ResolvedFont& f, char32_t c, const double m[4]);

// Faces beyond the DejaVu families: a face name (at most 31 characters)
// drawn from a font file FreeType reads, scalable or bitmap. False when the
// file cannot be read as a face.
bool RegisterFace(std::u16string_view face, const std::string& path);
struct FaceEntry {
  std::u16string name;
  bool scalable;
};
// The DejaVu families that are installed, then the registered faces.
std::vector<FaceEntry> AvailableFaces();

}  // namespace ui::detail
