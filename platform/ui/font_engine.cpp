/*
 * Turns a logical font request into a font file and a pixel size, then supplies metrics, advances
 * and coverage bitmaps for it through FreeType. ResolveFont picks the file, opens it through
 * FaceFor and caches one ResolvedFont per file and size; GlyphFor, Advance and TransformedGlyph
 * load characters from that. The caches sit in the one Engine, which has no lock of its own. Sizes
 * of one file share a single FT_Face, so a font's size must be made active before a character is
 * loaded, and a transform set on the face must be cleared afterwards.
 */
#include "platform/ui/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>

#include "platform/win/text.h"

namespace ui::detail {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr int kMaxEm = 16384;
// The largest glyph bitmap drawn (a letter of about 3.4 inches at 600 dpi).
constexpr double kMaxGlyphPixels = 2048.0 * 2048.0;

// Glyphs and advances are keyed by the address of a ResolvedFont, which the unique_ptr in fonts
// keeps fixed. Dropping an entry from fonts alone would leave stale keys in both caches, and a
// later font at the same address would match them.
struct Engine {
  FT_Library lib = nullptr;
  std::map<std::string, FT_Face> faces;  // by path; null when it cannot be loaded
  std::map<std::pair<std::string, int>, std::unique_ptr<ResolvedFont>> fonts;
  std::unordered_map<const ResolvedFont*, std::unordered_map<char32_t, Glyph>> glyphs;
  std::unordered_map<const ResolvedFont*, std::unordered_map<char32_t, int>> advances;
  std::map<std::u16string, std::pair<std::u16string, std::string>> registered;  // folded face: name, path
};

// The DejaVu families, by the face names they are enumerated under.
struct Family {
  const char16_t* name;
  const char* file;
};
constexpr Family kFamilies[] = {
    {u"DejaVu Sans", "DejaVuSans.ttf"}, {u"DejaVu Serif", "DejaVuSerif.ttf"}, {u"DejaVu Sans Mono", "DejaVuSansMono.ttf"}};

// Built on first use and not deleted, so fonts and glyphs handed out stay valid. When FreeType
// fails to start, lib is null and FaceFor answers null for every path.
Engine& E() {
  static Engine* e = [] {
    auto* en = new Engine;
    if (FT_Init_FreeType(&en->lib) != 0) en->lib = nullptr;
    return en;
  }();
  return *e;
}

// A failed load is cached as null too, so a file that appears after the first attempt is not
// picked up.
FT_Face FaceFor(const std::string& path) {
  Engine& e = E();
  auto it = e.faces.find(path);
  if (it != e.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (!e.lib || FT_New_Face(e.lib, path.c_str(), 0, &face) != 0) face = nullptr;
  e.faces[path] = face;
  return face;
}

// Bitmap faces come in the sizes they hold: the strike nearest the em
// asked for.
bool SelectStrike(FT_Face ft, int em) {
  if (ft->num_fixed_sizes <= 0) return false;
  int best = 0;
  // The strict comparison keeps the earlier strike on a tie: with heights 10 and 14 and an em of
  // 12, index 0 wins.
  for (int i = 1; i < ft->num_fixed_sizes; ++i)
    if (std::abs(ft->available_sizes[i].height - em) < std::abs(ft->available_sizes[best].height - em)) best = i;
  return FT_Select_Size(ft, best) == 0;
}

bool Contains(const std::u16string& folded, std::u16string_view what) {
  return folded.find(what) != std::u16string::npos;
}

void CopyBitmap(FT_GlyphSlot slot, Glyph* g) {
  // Advances come in 1/64 pixels; adding 32 before the shift rounds to the nearest pixel, so 400
  // (6.25) gives 6 and 416 (6.5) gives 7.
  g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = static_cast<int>(slot->bitmap.width);
  g->rows = static_cast<int>(slot->bitmap.rows);
  g->alpha.resize(size_t(g->width) * g->rows);
  for (int y = 0; y < g->rows; ++y) {
    // Source rows lie pitch bytes apart, which can exceed the width, while alpha is packed. A
    // one-bit row keeps its leftmost pixel in the top bit: x = 10 is bit 5 of byte 1.
    const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
    for (int x = 0; x < g->width; ++x)
      g->alpha[size_t(y) * g->width + x] =
          slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
  }
}

// Renders the loaded glyph unless its bitmap would pass kMaxGlyphPixels; a
// glyph that large keeps its advance and draws nothing.
void RenderBounded(FT_GlyphSlot slot, Glyph* g) {
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The control box encloses the outline's control points, so it may overstate the bitmap's
    // extent. It is in 1/64 pixels, and the 2 leaves room for rounding out to whole pixels: 6400
    // units give 102.
    const double w = double(box.xMax - box.xMin) / 64 + 2, h = double(box.yMax - box.yMin) / 64 + 2;
    if (w * h > kMaxGlyphPixels) {
      g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
      return;
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) CopyBitmap(slot, g);
}

}  // namespace

// The file is opened before the name is stored, so an unreadable one leaves no entry. Names are
// keyed folded: registering the same name again replaces the earlier path.
bool RegisterFace(std::u16string_view face, const std::string& path) {
  if (face.empty() || face.size() > 31 || !FaceFor(path)) return false;
  E().registered[win::Fold(face)] = {std::u16string(face), path};
  return true;
}

std::vector<FaceEntry> AvailableFaces() {
  std::vector<FaceEntry> out;
  for (const Family& f : kFamilies)
    if (FaceFor(std::string(kFontDir) + f.file)) out.push_back({f.name, true});
  for (const auto& [folded, entry] : E().registered) {
    FT_Face ft = FaceFor(entry.second);
    out.push_back({entry.first, ft && FT_IS_SCALABLE(ft)});
  }
  return out;
}

std::vector<char32_t> CodePoints(std::u16string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    // A high surrogate is joined only when a low one follows: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// Bars from the face's post and OS/2 tables where it has them; a bitmap
// face or a missing table gets bars placed from the cell.
void SetBars(ResolvedFont& rf, FT_Face ft) {
  const int em = rf.em;
  auto px = [&](double units) { return static_cast<int>(std::lround(units * em / ft->units_per_EM)); };
  // Defaults from the cell, kept where the tables give nothing. With em 28, ascent 26 and descent
  // 7, both bars are 2 thick, the underline starts 2 below the baseline and the strike-out 10
  // above it.
  rf.underline_size = rf.strike_size = std::max(1, em / 14);
  rf.underline_top = std::max(1, rf.descent / 3);
  rf.strike_top = -std::max(1, rf.ascent * 2 / 5);
  if (!ft || !FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) return;
  if (ft->underline_thickness > 0) {
    rf.underline_size = std::max(1, px(ft->underline_thickness));
    // FreeType gives the middle of the underline with up positive, hence the sign change and the
    // half thickness. Position -130 and thickness 90 in 2048 units put the top at 85 units, which
    // is 4 pixels at em 100.
    rf.underline_top = std::max(1, px(-ft->underline_position - ft->underline_thickness / 2.0));
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    rf.strike_size = std::max(1, px(os2->yStrikeoutSize));
    rf.strike_top = -px(os2->yStrikeoutPosition);
  }
}

}  // namespace

const ResolvedFont* ResolveFont(const LOGFONTW& lf) {
  std::u16string face(lf.lfFaceName, std::char_traits<char16_t>::length(lf.lfFaceName) > 31
                                         ? 31
                                         : std::char_traits<char16_t>::length(lf.lfFaceName));
  std::u16string folded = win::Fold(face);
  int family = lf.lfPitchAndFamily & 0xF0;
  // Fixed pitch is decided first and rules out serif, by pitch bits, family bits or a part of the
  // name.
  bool mono = (lf.lfPitchAndFamily & 3) == 1 || family == 0x30 || Contains(folded, u"courier") ||
              Contains(folded, u"mono") || Contains(folded, u"fixed") || Contains(folded, u"terminal");
  bool serif = !mono && (family == 0x10 || Contains(folded, u"times") || Contains(folded, u"roman") ||
                         Contains(folded, u"georgia") ||
                         (Contains(folded, u"serif") && !Contains(folded, u"sans")));
  bool bold = lf.lfWeight >= 600;
  bool italic = lf.lfItalic != 0;
  Engine& e = E();
  std::string file;
  auto reg = e.registered.find(folded);
  // A registered name takes its file as it is; weight and italic choose a file only among the
  // DejaVu styles.
  if (reg != e.registered.end()) {
    file = reg->second.second;
  } else {
    file = mono ? "DejaVuSansMono" : serif ? "DejaVuSerif" : "DejaVuSans";
    if (bold && italic)
      file += serif ? "-BoldItalic" : "-BoldOblique";
    else if (bold)
      file += "-Bold";
    else if (italic)
      file += serif ? "-Italic" : "-Oblique";
    file = kFontDir + file + ".ttf";
  }

  FT_Face ft = FaceFor(file);
  // A style whose file is not installed is drawn in the family's plain face
  // rather than not at all.
  if (!ft && reg == e.registered.end()) {
    file = kFontDir + std::string(mono ? "DejaVuSansMono" : serif ? "DejaVuSerif" : "DejaVuSans") + ".ttf";
    ft = FaceFor(file);
  }
  // The height asked for: negative is the em size, positive the cell height.
  int em = 12;
  if (lf.lfHeight < 0) {
    em = -lf.lfHeight;
  } else if (lf.lfHeight > 0) {
    em = lf.lfHeight;
    // The cell height is scaled down to an em by the face's own proportions: height 24 with 1000
    // units, ascender 900 and descender -300 gives 24 * 1000 / 1200 = 20.
    if (ft && ft->units_per_EM > 0 && ft->ascender - ft->descender > 0)
      em = static_cast<int>((int64_t(lf.lfHeight) * ft->units_per_EM) / (ft->ascender - ft->descender));
  }
  // Large sizes are for text under a shrinking world transform: metrics and
  // outlines at that size, pixels only through the transform.
  if (em < 1) em = 1;
  if (em > kMaxEm) em = kMaxEm;

  auto key = std::make_pair(file, em);
  auto it = e.fonts.find(key);
  if (it != e.fonts.end()) return it->second.get();
  auto rf = std::make_unique<ResolvedFont>();
  rf->em = em;
  rf->weight = bold ? 700 : 400;
  rf->italic = italic;
  rf->fixed_pitch = mono;
  rf->serif = serif;
  FT_Size size = nullptr;
  // The new size must be active before it is set, because FreeType changes the face's active size.
  // Face and size are stored only if every step succeeds; the drawing functions test them.
  if (ft && FT_New_Size(ft, &size) == 0 && FT_Activate_Size(size) == 0 &&
      (FT_IS_SCALABLE(ft) ? FT_Set_Pixel_Sizes(ft, 0, em) == 0 : SelectStrike(ft, em))) {
    rf->size = size;
    rf->face = ft;
    const FT_Size_Metrics& m = size->metrics;
    // Rounded up to whole pixels, so 705/64 becomes 12. FreeType's descender is negative below the
    // baseline, hence the minus.
    rf->ascent = static_cast<int>((m.ascender + 63) >> 6);
    rf->descent = static_cast<int>((-m.descender + 63) >> 6);
    rf->max_width = static_cast<int>((m.max_advance + 63) >> 6);
  } else {
    rf->ascent = em - em / 5;
    rf->descent = em / 5 + 1;
    rf->max_width = em;
  }
  rf->height = rf->ascent + rf->descent;
  SetBars(*rf, rf->face ? ft : nullptr);
  rf->internal_leading = rf->height - em > 0 ? rf->height - em : 0;
  ResolvedFont* raw = rf.get();
  // Stored before Advance runs, which caches under this address; moving the unique_ptr does not
  // move the font.
  e.fonts[key] = std::move(rf);
  raw->ave_width = Advance(*raw, U'x');
  if (raw->ave_width <= 0) raw->ave_width = em / 2 > 0 ? em / 2 : 1;
  return raw;
}

// The reference stays good as the cache grows, since unordered_map does not move its elements on a
// rehash. A character that fails to load is cached as an empty glyph.
const Glyph& GlyphFor(const ResolvedFont& f, char32_t c) {
  auto& cache = E().glyphs[&f];
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  Glyph g;
  if (f.face && f.size) {
    FT_Face face = static_cast<FT_Face>(f.face);
    FT_Activate_Size(static_cast<FT_Size>(f.size));
    if (FT_Load_Char(face, c, FT_LOAD_TARGET_NORMAL) == 0) RenderBounded(face->glyph, &g);
  } else {
    g.advance = c == U'\t' ? 0 : (f.em + 1) / 2;
  }
  return cache.emplace(c, std::move(g)).first->second;
}

int Advance(const ResolvedFont& f, char32_t c) {
  // Measured without rendering: large sizes are measured, never drawn.
  auto& cache = E().advances[&f];
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  int advance = 0;
  if (f.face && f.size) {
    FT_Face face = static_cast<FT_Face>(f.face);
    FT_Activate_Size(static_cast<FT_Size>(f.size));
    if (FT_Load_Char(face, c, FT_LOAD_TARGET_NORMAL) == 0) advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  } else {
    // Without a face, a character takes half an em rounded up (em 13 gives 7) and a tab nothing,
    // matching GlyphFor.
    advance = c == U'\t' ? 0 : (f.em + 1) / 2;
  }
  cache.emplace(c, advance);
  return advance;
}

Glyph TransformedGlyph(const ResolvedFont& f, char32_t c, const double m[4]) {
  Glyph g;
  if (!f.face || !f.size) return g;
  // FreeType's matrix is 16.16: a transform past that range draws nothing.
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(m[i]) < 32767.0)) return g;
  FT_Face face = static_cast<FT_Face>(f.face);
  FT_Activate_Size(static_cast<FT_Size>(f.size));
  // Device y grows downwards, FreeType's upwards.
  FT_Matrix matrix{static_cast<FT_Fixed>(m[0] * 65536.0), static_cast<FT_Fixed>(-m[2] * 65536.0),
                   static_cast<FT_Fixed>(-m[1] * 65536.0), static_cast<FT_Fixed>(m[3] * 65536.0)};
  // The transform stays on the shared face until reset. Left in place, it would distort the glyphs
  // and advances that GlyphFor and Advance load and cache next.
  FT_Set_Transform(face, &matrix, nullptr);
  if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL) == 0) RenderBounded(face->glyph, &g);
  FT_Set_Transform(face, nullptr, nullptr);
  return g;
}

// Sums whole-pixel advances without kerning; a surrogate pair counts once.
int TextWidth(const ResolvedFont& f, std::u16string_view s) {
  int w = 0;
  for (char32_t c : CodePoints(s)) w += Advance(f, c);
  return w;
}

}  // namespace ui::detail
