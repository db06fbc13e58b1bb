// Text output and measurement.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/gdi_internal.h"

namespace ui {

using namespace detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// A null text counts as empty, and a negative count means the text runs to its terminator.
// DrawTextW passes such a count through, while TextOutW and GetTextExtentPoint32W turn it into 0
// first.
std::u16string_view View(LPCWSTR text, int count) {
  if (!text) return {};
  if (count < 0) return std::u16string_view(text);
  return std::u16string_view(text, static_cast<size_t>(count));
}

// One glyph with its bitmap's top-left at surface (x, y). Coverage blends
// into colour pixels; one-bit pixels take the colour where the glyph covers
// at least half.
void PlotGlyph(Surface& surf, const Glyph& g, int x, int y, uint32_t colour, const RECT& clip) {
  for (int r = 0; r < g.rows; ++r) {
    int py = y + r;
    if (py < clip.top || py >= clip.bottom) continue;
    for (int c = 0; c < g.width; ++c) {
      int px = x + c;
      if (px < clip.left || px >= clip.right) continue;
      uint32_t a = g.alpha[size_t(r) * g.width + c];
      if (a == 0) continue;
      if (surf.mono()) {
        if (a >= 128) surf.Set(px, py, colour);
        continue;
      }
      uint32_t bg = surf.Get(px, py), out = 0;
      // Each of the three channels is mixed by coverage, and adding 127 before the division rounds
      // to the nearest value. Black over white at a = 128 gives (0 * 128 + 255 * 127 + 127) / 255
      // = 127; a = 255 gives the text colour exactly.
      for (int sh = 0; sh < 24; sh += 8)
        out |= ((((colour >> sh) & 0xFF) * a + ((bg >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
      surf.Set(px, py, out);
    }
  }
}

// The underline and strike-out bars the selected font asks for, as offsets
// of their tops from the baseline (down positive) and their thickness.
struct Bar {
  int top, size;
};
std::vector<Bar> BarsOf(Dc& d, const ResolvedFont& f) {
  std::vector<Bar> bars;
  // The request for bars comes from the font object, their place and thickness from the resolved
  // font. Without a font object there are none.
  const auto* font = ObjAs<FontObj>(d.st.font, ObjKind::Font);
  if (font && font->lf.lfUnderline) bars.push_back({f.underline_top, f.underline_size});
  if (font && font->lf.lfStrikeOut) bars.push_back({f.strike_top, f.strike_size});
  return bars;
}

// The rectangle x0..x1-1, y0..y1-1 inside the clip, in one colour.
void FillRows(Surface& surf, int x0, int x1, int y0, int y1, uint32_t colour, const RECT& clip) {
  // Rows outside the clip are never visited, but a rectangle wholly to one side of it reaches Fill
  // with left >= right, which has to mean an empty span.
  const int left = std::max<int>(x0, clip.left), right = std::min<int>(x1, clip.right);
  for (int y = std::max<int>(y0, clip.top); y < std::min<int>(y1, clip.bottom); ++y) surf.Fill(y, left, right, colour);
}

// A convex quadrilateral (corners in order) filled where pixel centres fall
// inside it: a bar under a world transform that turns or shears.
void FillQuad(Surface& surf, const double (&px)[4], const double (&py)[4], uint32_t colour, const RECT& clip) {
  const double x0 = std::min({px[0], px[1], px[2], px[3]}), x1 = std::max({px[0], px[1], px[2], px[3]});
  const double y0 = std::min({py[0], py[1], py[2], py[3]}), y1 = std::max({py[0], py[1], py[2], py[3]});
  // Which side of each edge the inside lies on, whatever the corners' turn.
  double turn = 0;
  // The sum is twice the signed area, and its sign tells which way the corners run. The square
  // (0,0), (2,0), (2,2), (0,2) gives 8; the same corners in reverse give -8.
  for (int i = 0; i < 4; ++i) turn += px[i] * py[(i + 1) % 4] - px[(i + 1) % 4] * py[i];
  const double sign = turn < 0 ? -1 : 1;
  // A corner may lie any distance off the surface on either side: each
  // bound is held to the clip before it becomes a pixel number.
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return;
  auto cell = [](double v, int lo, int hi) { return static_cast<int>(std::clamp(v, double(lo), double(hi))); };
  // Rounding outwards keeps each pixel whose centre may lie inside: a bar from y = 2.3 to 4.6 has
  // rows 2, 3 and 4 tested.
  const int top = cell(std::floor(y0), clip.top, clip.bottom), bottom = cell(std::ceil(y1), clip.top, clip.bottom);
  const int left = cell(std::floor(x0), clip.left, clip.right), right = cell(std::ceil(x1), clip.left, clip.right);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      bool inside = true;
      for (int i = 0; i < 4 && inside; ++i) {
        const int j = (i + 1) % 4;
        // The cross product tells on which side of edge i the pixel centre lies, and sign makes
        // the inside positive for either turn. A centre exactly on an edge counts as inside.
        inside = sign * ((px[j] - px[i]) * (y + 0.5 - py[i]) - (py[j] - py[i]) * (x + 0.5 - px[i])) >= 0;
      }
      if (inside) surf.Set(x, y, colour);
    }
}

// Draws glyphs with their top-left cell corner at device (x, y); no
// background.
void DrawGlyphs(Dc& d, const ResolvedFont& f, int x, int y, std::u16string_view s, const int* dx, RECT clip,
                int underline_at) {
  Surface& surf = *d.surface;
  uint32_t colour = surf.FromColorref(d.st.text);
  // Glyphs hang from the baseline, not from the cell's top: with the baseline at 20, a glyph whose
  // top is 9 has its first row at 11.
  int pen = x, baseline = y + f.ascent;
  // Both dx and underline_at are indexed by the elements of this list, not by the char16_t units
  // of s.
  auto cps = CodePoints(s);
  for (size_t i = 0; i < cps.size(); ++i) {
    const Glyph& g = GlyphFor(f, cps[i]);
    PlotGlyph(surf, g, pen + g.left, baseline - g.top, colour, clip);
    int adv = dx ? dx[i] : g.advance;
    if (static_cast<int>(i) == underline_at) {
      // The prefix underline is one pixel high, just below the baseline. It spans the glyph's own
      // advance even where dx spaces the characters differently.
      int uy = baseline + 1;
      if (uy >= clip.top && uy < clip.bottom)
        for (int px = std::max<int>(pen, clip.left); px < std::min<int>(pen + g.advance, clip.right); ++px)
          surf.Set(px, uy, colour);
    }
    pen += adv;
  }
  // The bars come after the loop because only then does pen hold the end of the text, so one bar
  // runs across the gaps as well.
  for (const Bar& bar : BarsOf(d, f))
    FillRows(surf, x, pen, baseline + bar.top, baseline + bar.top + bar.size, colour, clip);
}

// Glyphs along a baseline through the world transform: the logical pen
// position of each is transformed, and its outline with it.
void DrawTransformedGlyphs(Dc& d, const ResolvedFont& f, int left, int baseline, std::u16string_view s,
                           const int* dx, RECT clip) {
  Surface& surf = *d.surface;
  const uint32_t colour = surf.FromColorref(d.st.text);
  const XFORM& x = d.st.xform;
  // Only the turning, scaling and shearing part goes to the glyph shapes. The world offset is not
  // added to ox and oy here, unlike in TextOutImpl; positions get it from ToPage.
  const double m[4] = {x.eM11, x.eM12, x.eM21, x.eM22};
  const int ox = d.origin.x + d.st.viewport.x, oy = d.origin.y + d.st.viewport.y;
  // The pen stays in logical units and is transformed afresh for each glyph. Rounding then affects
  // only that glyph's place and does not add up along the line.
  double pen = left;
  auto cps = CodePoints(s);
  for (size_t i = 0; i < cps.size(); ++i) {
    double px, py;
    ToPage(d.st, pen, baseline, &px, &py);
    const Glyph g = TransformedGlyph(f, cps[i], m);
    // Held far outside any surface, so the sums cannot overflow.
    const int64_t gx = std::clamp<int64_t>(int64_t{Round(px)} + ox + g.left, -(1 << 30), 1 << 30);
    const int64_t gy = std::clamp<int64_t>(int64_t{Round(py)} + oy - g.top, -(1 << 30), 1 << 30);
    PlotGlyph(surf, g, static_cast<int>(gx), static_cast<int>(gy), colour, clip);
    pen += dx ? dx[i] : Advance(f, cps[i]);
  }
  for (const Bar& bar : BarsOf(d, f)) {
    // The corners go round the bar: top left, top right, bottom right, bottom left. FillQuad needs
    // that order, since it takes neighbouring entries as edges.
    const double lx[4] = {double(left), pen, pen, double(left)};
    const double ly[4] = {double(baseline + bar.top), double(baseline + bar.top), double(baseline + bar.top + bar.size),
                          double(baseline + bar.top + bar.size)};
    double qx[4], qy[4];
    for (int i = 0; i < 4; ++i) {
      ToPage(d.st, lx[i], ly[i], &qx[i], &qy[i]);
      qx[i] += ox, qy[i] += oy;
    }
    FillQuad(surf, qx, qy, colour, clip);
  }
}

// With dx the width is the sum of the given advances and the font's own are ignored, so dx must
// hold an entry for each element of CodePoints(s). The alignment in TextOutImpl relies on this
// matching the pen's path in the drawing loops.
int Width(const ResolvedFont& f, std::u16string_view s, const int* dx) {
  if (!dx) return TextWidth(f, s);
  int w = 0;
  size_t n = CodePoints(s).size();
  for (size_t i = 0; i < n; ++i) w += dx[i];
  return w;
}

// Takes device coordinates and paints in the context's background colour.
void FillDevice(Dc& d, const RECT& r, const RECT& clip) {
  FillRows(*d.surface, r.left, r.right, r.top, r.bottom, d.surface->FromColorref(d.st.bk), clip);
}

// Text under a world transform that turns, scales or shears: a background
// fills the bounding box of the transformed cell or rectangle.
BOOL TransformedTextOut(Dc& d, const ResolvedFont& f, int left, int top, UINT options, const RECT* rect,
                        std::u16string_view s, const int* dx, int width, RECT clip) {
  const int ox = d.origin.x + d.st.viewport.x, oy = d.origin.y + d.st.viewport.y;
  auto device = [&](RECT logical) {
    RECT r = PageBox(d.st, logical);
    return RECT{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
  };
  RECT fill_clip = clip;
  // Clipping goes by the upright box around the transformed rectangle. Under a rotation, text can
  // therefore show outside the turned rectangle as long as it is inside that box.
  if (rect && (options & ETO_CLIPPED)) {
    const RECT r = device(*rect);
    clip.left = std::max(clip.left, r.left), clip.top = std::max(clip.top, r.top);
    clip.right = std::min(clip.right, r.right), clip.bottom = std::min(clip.bottom, r.bottom);
    fill_clip = clip;
  }
  // At most one background is painted: an opaque rectangle takes the place of the text cell's own.
  if (rect && (options & ETO_OPAQUE))
    FillDevice(d, device(*rect), fill_clip);
  else if (d.st.bk_mode == OPAQUE)
    FillDevice(d, device(RECT{left, top, left + width, top + f.height}), fill_clip);
  // The ascent is added in logical units, before the transform, so the baseline turns and scales
  // along with the text.
  DrawTransformedGlyphs(d, f, left, top + f.ascent, s, dx, clip);
  return TRUE;
}

// The common path of all text drawing here: resolve the font, measure, turn the alignment into a
// top-left corner, then paint the background and the glyphs. Transformed text branches off once
// the logical corner is known, since it works out its own device positions.
BOOL TextOutImpl(HDC dc, int x, int y, UINT options, const RECT* rect, std::u16string_view s, const int* dx,
                 int underline_at = -1) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  // A context without a surface accepts text and draws nothing; only an unknown handle is a
  // failure.
  if (!d->surface) return TRUE;
  const ResolvedFont& f = *CurrentFont(*d);
  int ox = d->origin.x + d->st.viewport.x, oy = d->origin.y + d->st.viewport.y;
  if (d->st.graphics_mode == GM_ADVANCED) {
    // A world transform that merely shifts is handled as a pixel offset. The clamp to 2^28 leaves
    // room in an int for the additions that follow.
    ox += std::clamp(Round(d->st.xform.eDx), -(1 << 28), 1 << 28);
    oy += std::clamp(Round(d->st.xform.eDy), -(1 << 28), 1 << 28);
  }
  int w = Width(f, s, dx);
  // The alignments are fields, not single flags: TA_CENTER contains the bit of TA_RIGHT, and
  // TA_BASELINE that of TA_BOTTOM. Each is masked out and compared whole.
  UINT h_align = d->st.align & 6, v_align = d->st.align & 24;
  // The reference point moves to the left edge: for x = 100 and a width of 41, centred text starts
  // at 80 and right-aligned text at 59.
  int left = x - (h_align == TA_CENTER ? w / 2 : h_align == TA_RIGHT ? w : 0);
  int top = y - (v_align == TA_BASELINE ? f.ascent : v_align == TA_BOTTOM ? f.height : 0);
  RECT clip = EffectiveClip(*d);
  if (LinearTransform(d->st)) return TransformedTextOut(*d, f, left, top, options, rect, s, dx, w, clip);
  RECT dev_rect{};
  if (rect) dev_rect = RECT{rect->left + ox, rect->top + oy, rect->right + ox, rect->bottom + oy};
  if (rect && (options & ETO_CLIPPED)) {
    clip.left = std::max(clip.left, dev_rect.left), clip.top = std::max(clip.top, dev_rect.top);
    clip.right = std::min(clip.right, dev_rect.right), clip.bottom = std::min(clip.bottom, dev_rect.bottom);
  }
  RECT bg{};
  bool fill = false;
  if (rect && (options & ETO_OPAQUE)) {
    bg = dev_rect, fill = true;
  } else if (d->st.bk_mode == OPAQUE) {
    bg = RECT{left + ox, top + oy, left + ox + w, top + oy + f.height}, fill = true;
  }
  // The background has to be down before the glyphs, because PlotGlyph blends their edges with the
  // pixels it finds.
  if (fill) FillDevice(*d, bg, rect && (options & ETO_CLIPPED) ? clip : EffectiveClip(*d));
  DrawGlyphs(*d, f, left + ox, top + oy, s, dx, clip, underline_at);
  return TRUE;
}

// One line of DrawText: its text, width and the index of the character
// that an '&' prefix underlines (-1 for none).
struct TextLine {
  std::u16string text;
  int width = 0;
  int underline = -1;
};

// Replaces each tab by blanks up to the next stop, so that the width and the drawing need not know
// about tabs.
std::u16string ExpandTabs(const ResolvedFont& f, const std::u16string& s) {
  std::u16string out;
  int tab = 8 * f.ave_width, x = 0;
  for (char16_t c : s) {
    if (c == u'\t') {
      // Stops lie 8 average widths apart, and a tab moves on even when it stands on one. With an
      // average of 6 the stops are 48 apart, so x = 48 and x = 50 both go to 96. Blanks 5 wide
      // take x from 50 to 100, since only whole ones are added.
      int next = tab > 0 ? (x / tab + 1) * tab : x;
      while (x < next) {
        out += u' ';
        int a = Advance(f, U' ');
        // A blank without width would never reach the stop, so one is added and the loop ends.
        if (a <= 0) break;
        x += a;
      }
    } else {
      out += c;
      x += Advance(f, c);
    }
  }
  return out;
}

// Works in three steps: strip the prefixes, split into paragraphs, wrap each of them. Paragraphs
// carry their offset in the stripped text, so that the underlined character can be found again in
// its line.
std::vector<TextLine> LayOut(const ResolvedFont& f, std::u16string_view text, UINT format, int max_width) {
  // Prefix characters first: "&x" underlines x, "&&" is one '&'.
  std::u16string plain;
  std::vector<int> underline_pos;
  for (size_t i = 0; i < text.size(); ++i) {
    // An '&' at the very end has nothing to mark and stays as text. "&File && x" becomes "File &
    // x" with position 0 noted.
    if (!(format & DT_NOPREFIX) && text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != u'&') underline_pos.push_back(static_cast<int>(plain.size()));
    }
    plain += text[i];
  }
  // When several characters are marked, the last one is underlined.
  int underline = underline_pos.empty() ? -1 : underline_pos.back();
  std::vector<std::pair<std::u16string, int>> paragraphs;  // text, offset in plain
  if (format & DT_SINGLELINE) {
    std::u16string one;
    // Each break character becomes a blank, so a CR LF pair leaves two.
    for (char16_t c : plain) one += (c == u'\r' || c == u'\n') ? u' ' : c;
    paragraphs.push_back({one, 0});
  } else {
    size_t start = 0;
    // The loop runs one past the end to collect the text after the last break, even if that is
    // empty. Empty text thus gives one line, and "a\r\nb" gives "a" at offset 0 and "b" at offset
    // 3.
    for (size_t i = 0; i <= plain.size(); ++i) {
      if (i == plain.size() || plain[i] == u'\n' || plain[i] == u'\r') {
        paragraphs.push_back({plain.substr(start, i - start), static_cast<int>(start)});
        if (i < plain.size() && plain[i] == u'\r' && i + 1 < plain.size() && plain[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
  }
  std::vector<TextLine> lines;
  auto add = [&](std::u16string s, int offset) {
    TextLine l;
    // An underline that falls into another line or into dropped blanks leaves this line at -1. The
    // test has to come before s is moved from.
    if (underline >= offset && underline < offset + static_cast<int>(s.size())) l.underline = underline - offset;
    l.text = (format & DT_EXPANDTABS) ? ExpandTabs(f, s) : std::move(s);
    l.width = TextWidth(f, l.text);
    lines.push_back(std::move(l));
  };
  for (auto& [para, offset] : paragraphs) {
    // Without a positive width there is nothing to wrap to, so the paragraph stays whole.
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || max_width <= 0) {
      add(para, offset);
      continue;
    }
    // Greedy word wrap at blanks; a word wider than the line is broken.
    size_t pos = 0;
    // The body runs at least once, which keeps an empty paragraph as an empty line.
    do {
      size_t end = pos, last_break = std::u16string::npos;
      int w = 0;
      while (end < para.size()) {
        int a = Advance(f, para[end]);
        // The first character is taken even if it is too wide; otherwise pos would never advance.
        if (w + a > max_width && end > pos) break;
        w += a;
        if (para[end] == u' ') last_break = end;
        ++end;
      }
      // Goes back to the last blank when the line overflows. If four characters fit, "ab cd" stops
      // before the "d", returns to the blank at 2 and yields "ab" and then "cd". Without a blank
      // the word is cut where it overflowed.
      if (end < para.size() && last_break != std::u16string::npos && last_break > pos) end = last_break;
      std::u16string piece = para.substr(pos, end - pos);
      while (!piece.empty() && piece.back() == u' ') piece.pop_back();
      // Trailing blanks were removed first, so they do not count in the width by which lines are
      // centred or set right.
      add(piece, offset + static_cast<int>(pos));
      pos = end;
      while (pos < para.size() && para[pos] == u' ') ++pos;
    } while (pos < para.size());
  }
  return lines;
}

}  // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  return TextOutImpl(dc, x, y, 0, nullptr, View(text, count < 0 ? 0 : count), nullptr);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx) {
  return TextOutImpl(dc, x, y, options, rect, View(text, static_cast<int>(count)), dx);
}

// Lays the text out into lines, then either reports the size or draws line by line. The answer is
// the height of all lines together, whether or not they fit the rectangle.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!rect) return 0;
  std::u16string_view s = View(text, count);
  std::vector<TextLine> lines;
  int line_h = 0;
  {
    // The lock covers only the layout, whose lines own their text. The calls that draw look the
    // context up again.
    Lock g(GdiLock());
    Dc* d = DcOf(dc);
    if (!d) return 0;
    const ResolvedFont& f = *CurrentFont(*d);
    line_h = f.height;
    lines = LayOut(f, s, format, rect->right - rect->left);
    if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE) && !lines.empty() &&
        lines[0].width > rect->right - rect->left) {
      // Characters are dropped from the end until the rest fits together with the dots. If nothing
      // fits, the dots alone remain and are left to the clip.
      std::u16string t = lines[0].text;
      while (!t.empty() && TextWidth(f, t + u"...") > rect->right - rect->left) t.pop_back();
      lines[0].text = t + u"...";
      lines[0].width = TextWidth(f, lines[0].text);
    }
  }
  int total = line_h * static_cast<int>(lines.size());
  // Only measures: the right and bottom edges are moved to the widest line and the total height,
  // and nothing is drawn.
  if (format & DT_CALCRECT) {
    int w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    rect->right = rect->left + w;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - line_h) / 2;
    if (format & DT_BOTTOM) y = rect->bottom - line_h;
  }
  // TextOutImpl applies the context's alignment, so an inherited TA_RIGHT would shift lines
  // already placed here. This comes before SaveDC, so RestoreDC brings back left and top, and the
  // caller's alignment has to be put back after it.
  UINT saved_align = SetTextAlign(dc, TA_LEFT | TA_TOP);
  int saved = SaveDC(dc);
  // The narrowed clip is undone by RestoreDC at the end.
  if (!(format & DT_NOCLIP)) IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  for (auto& l : lines) {
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - l.width) / 2;
    if (format & DT_RIGHT) x = rect->right - l.width;
    TextOutImpl(dc, x, y, 0, nullptr, l.text, nullptr, l.underline);
    y += line_h;
  }
  RestoreDC(dc, saved);
  SetTextAlign(dc, saved_align);
  return total;
}

// A negative count measures nothing, just as TextOutW draws nothing for it. The height is the
// font's, whatever the text.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* out) {
  if (!out) return FALSE;
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  const ResolvedFont& f = *CurrentFont(*d);
  out->cx = TextWidth(f, View(text, count < 0 ? 0 : count));
  out->cy = f.height;
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* out) {
  if (!out) return FALSE;
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  const ResolvedFont& f = *CurrentFont(*d);
  *out = TEXTMETRICW{};
  out->tmHeight = f.height;
  out->tmAscent = f.ascent;
  out->tmDescent = f.descent;
  out->tmInternalLeading = f.internal_leading;
  out->tmExternalLeading = 0;
  out->tmAveCharWidth = f.ave_width;
  out->tmMaxCharWidth = f.max_width;
  out->tmWeight = f.weight;
  out->tmItalic = f.italic ? 1 : 0;
  // As the platform reports it: the low bit is set for a variable pitch.
  out->tmPitchAndFamily = static_cast<BYTE>((f.fixed_pitch ? 0 : 1) | 0x06 | (f.serif ? 0x10 : 0x20));
  // Without a font object both marks keep the zero they were given when the structure was cleared.
  if (auto* fo = ObjAs<FontObj>(d->st.font, ObjKind::Font)) {
    out->tmUnderlined = fo->lf.lfUnderline;
    out->tmStruckOut = fo->lf.lfStrikeOut;
  }
  return TRUE;
}

// Answers the face name stored in the font object, not one taken from the resolved font; "System"
// stands in when there is no font object.
int GetTextFaceW(HDC dc, int max_chars, LPWSTR out) {
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  auto* fo = ObjAs<FontObj>(d->st.font, ObjKind::Font);
  std::u16string face = fo ? std::u16string(fo->lf.lfFaceName) : u"System";
  // Without a buffer the answer is the size needed, terminator included. With one it is the number
  // of characters copied, terminator excluded: "System" into room for 4 gives "Sys" and 3.
  if (!out) return static_cast<int>(face.size()) + 1;
  if (max_chars <= 0) return 0;
  int n = std::min<int>(static_cast<int>(face.size()), max_chars - 1);
  std::copy_n(face.data(), n, out);
  out[n] = 0;
  return n;
}

// Serves two formats, the metrics alone and the one-bit bitmap. The matrix has no name and no
// effect, so the glyph comes back untransformed.
DWORD GetGlyphOutlineW(HDC dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2*) {
  if (!metrics || (format != GGO_METRICS && format != GGO_BITMAP)) return GDI_ERROR;
  Lock g(GdiLock());
  Dc* d = DcOf(dc);
  if (!d) return GDI_ERROR;
  const Glyph& glyph = GlyphFor(*CurrentFont(*d), ch);
  *metrics = GLYPHMETRICS{};
  metrics->gmBlackBoxX = static_cast<UINT>(glyph.width);
  metrics->gmBlackBoxY = static_cast<UINT>(glyph.rows);
  metrics->gmptGlyphOrigin = POINT{glyph.left, glyph.top};
  metrics->gmCellIncX = static_cast<int16_t>(glyph.advance);
  // Bitmap rows are padded to 32 bits: a glyph 9 wide takes 4 bytes a row, one 33 wide takes 8.
  const DWORD row_bytes = (static_cast<DWORD>(glyph.width) + 31) / 32 * 4;
  const DWORD bytes = row_bytes * static_cast<DWORD>(glyph.rows);
  // A metrics request answers 0, a bitmap request without a buffer the bytes it needs. The metrics
  // are filled in either way, even when the size check below then fails.
  if (format == GGO_METRICS || !buffer) return format == GGO_METRICS ? 0 : bytes;
  if (size < bytes) return GDI_ERROR;
  auto* out = static_cast<uint8_t*>(buffer);
  // The loop only sets bits, so the buffer has to start out zeroed, padding included.
  std::fill_n(out, bytes, uint8_t{0});
  // The leftmost pixel is the highest bit: column 10 lands in byte 1 as 0x20. A pixel counts from
  // half coverage on, as in PlotGlyph on one-bit surfaces.
  for (int r = 0; r < glyph.rows; ++r)
    for (int c = 0; c < glyph.width; ++c)
      if (glyph.alpha[size_t(r) * glyph.width + c] >= 128) out[r * row_bytes + c / 8] |= uint8_t(0x80 >> (c & 7));
  return bytes;
}

}  // namespace ui
