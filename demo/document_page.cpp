#include "demo/document_page.h"

#include <algorithm>
#include <cmath>

#include "demo/test_page.h"
#include "platform/kgre/line_attrs.h"
#include "platform/kgre/path.h"
#include "platform/kgre/surface.h"
#include "platform/ui/gdi.h"

namespace demo {

namespace {

constexpr int32_t kUnitsPerEm = 2048;
// Text style bits of a font's selection: italic, underline, strike-out, bold.
constexpr uint16_t kItalic = 0x01, kUnderline = 0x02, kBold = 0x20;

// Glyph origins of a line of text laid out as the text engine measures the
// face: the advance of each prefix, so that kerning-free widths add up.
std::vector<kgre::Point> Layout(const std::u16string& face, uint16_t style, int32_t em, int32_t x, int32_t y,
                                const std::u16string& text) {
  ui::LOGFONTW lf;
  lf.lfHeight = -em;
  lf.lfWeight = style & kBold ? ui::FW_BOLD : ui::FW_NORMAL;
  lf.lfItalic = style & kItalic ? 1 : 0;
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 31), lf.lfFaceName);
  ui::HDC dc = ui::CreateCompatibleDC(nullptr);
  ui::HFONT font = ui::CreateFontIndirectW(&lf);
  ui::HGDIOBJ old = ui::SelectObject(dc, font);
  std::vector<kgre::Point> origins;
  for (size_t i = 0; i < text.size(); ++i) {
    ui::SIZE extent{};
    ui::GetTextExtentPoint32W(dc, text.c_str(), int(i), &extent);
    origins.push_back({x + extent.cx, y});
  }
  ui::SelectObject(dc, old);
  ui::DeleteObject(font);
  ui::DeleteDC(dc);
  return origins;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

DocumentPage::DocumentPage(uint32_t width, uint32_t height, uint32_t dpi, const std::string& caption)
    : width_(width), height_(height) {
  document_.name = u"Brevant test page";
  document_.pages.emplace_back();
  const int32_t w = int32_t(width), h = int32_t(height);
  const int32_t m = w / 40, inner = w - 2 * m;
  const int32_t point = std::max<int32_t>(1, int32_t(dpi) / 72);
  int32_t y = m;

  // Title and caption: a bold sans face, an italic serif one.
  Text(u"Arial", kBold, 28 * point, m, y + 24 * point, "Brevant test page", 0x000000);
  y += 32 * point;
  Text(u"Times New Roman", kItalic, 12 * point, m, y + 11 * point, caption, 0x000000);
  y += 16 * point + m / 2;

  // The photograph: the landscape of the raster page, at a quarter of the
  // resolution, stretched to its place.
  const int32_t photo_h = std::min(h * 30 / 100, inner * 9 / 16);
  Photograph({m, y, m + inner, y + photo_h});
  y += photo_h + m / 2;

  // Colour patches: the inks, their pairs, composite black, skin tones.
  static constexpr uint32_t kPatches[] = {0xFFFF00, 0xFF00FF, 0x00FFFF, 0x0000FF, 0x00AA00, 0xDC0000,
                                          0x1E1E1E, 0xA7C2F1, 0x4286C6, 0x245581, 0xDCAA78, 0x2896FA};
  const int32_t n = int32_t(std::size(kPatches)), pw = inner / n, ph = std::max(h / 24, 20);
  for (int32_t i = 0; i < n; ++i) Fill({m + i * pw, y, m + i * pw + pw - pw / 10, y + ph}, kPatches[i]);
  y += ph + m / 2;

  // Polygons: a triangle, a star (alternate fill leaves its heart empty),
  // and hatched squares in every hatch style.
  const int32_t size = std::min(h / 10, inner / 9);
  Polygon({{m, y + size}, {m + size / 2, y}, {m + size, y + size}}, Solid(0x0000C8));
  std::vector<kgre::Point> star;
  const double cx = m + size * 1.8, cy = y + size / 2.0, r = size / 2.0;
  for (int k = 0; k < 5; ++k) {
    const double a = -1.5707963 + k * 2 * 2 * 3.14159265 / 5;
    star.push_back({int32_t(cx + r * std::cos(a)), int32_t(cy + r * std::sin(a))});
  }
  Polygon(star, Solid(0x00A000));
  for (uint32_t style = 0; style < 6; ++style) {
    const int32_t x0 = m + int32_t(size * (2.6 + style * 1.05));
    Polygon({{x0, y}, {x0 + size, y}, {x0 + size, y + size}, {x0, y + size}}, Hatch(style, style % 2 ? 0xC00000 : 0));
  }
  y += size + m / 2;

  // Text in several faces, sizes and styles.
  struct TextLine {
    const char16_t* face;
    uint16_t style;
    int32_t points;
    const char* text;
    uint32_t colour;
  } lines[] = {
      {u"Arial", 0, 10, "The quick brown fox jumps over the lazy dog 0123456789", 0x000000},
      {u"Times New Roman", 0, 12, "Black is printed at 600 dpi, colour at 300 dpi.", 0x000000},
      {u"Courier New", 0, 9, "Pages are cut into sweeps and sent as framed SCP packets.", 0x000000},
      {u"Arial", kBold | kItalic, 14, "Bold italic, and red", 0x0000C0},
      {u"Times New Roman", kUnderline, 18, "Underlined serif", 0x000000},
  };
  for (const TextLine& l : lines) {
    Text(l.face, l.style, l.points * point, m, y + l.points * point, l.text, l.colour);
    y += (l.points + 6) * point;
  }
  y += m / 2;

  // Lines of a hairline and of half a point to four points, then dashed,
  // dotted and dash-dotted hairlines and a dashed wide line.
  for (float width : {1.0f, point / 2.0f, float(point), 2.0f * point, 4.0f * point}) {
    Line(m, y, m + inner / 2, y, width, {});
    y += int32_t(width) + 6 * point;
  }
  for (std::vector<uint32_t> style : {std::vector<uint32_t>{6, 3}, {1, 1}, {6, 2, 1, 2}}) {
    Line(m, y, m + inner / 2, y, 1.0f, style);
    y += 6 * point;
  }
  // A wide dashed line: its dashes are counted in pixels.
  const uint32_t dash = uint32_t(8 * point);
  Line(m, y + point, m + inner / 2, y + point, 2.0f * point, {dash, dash / 2});
}

DocumentPage::~DocumentPage() {
  for (kgre::Surface* s : surfaces_) kgre::EngDeleteSurface(s);
}

kgre::Brush* DocumentPage::Solid(uint32_t colour) {
  kgre::Brush& b = brushes_.emplace_back();
  b.solid_color = colour;
  return &b;
}

kgre::Brush* DocumentPage::Hatch(uint32_t style, uint32_t colour) {
  kgre::Translation& x = xlates_.emplace_back(kgre::IndexedTranslation({colour, 0xFFFFFF}));
  kgre::Brush& b = brushes_.emplace_back();
  b.hatch = style;
  b.xlate = &x;
  return &b;
}

void DocumentPage::Text(const std::u16string& face, uint16_t style, int32_t em, int32_t x, int32_t baseline,
                        const std::string& text, uint32_t colour) {
  const std::u16string& chars = texts_.emplace_back(Wide(text));
  kgre::Font& font = fonts_.emplace_back();
  kgre::FontMetrics metrics;
  metrics.family_name = face;
  metrics.units_per_em = kUnitsPerEm;
  metrics.selection = style;
  metrics.pitch_family = face == u"Courier New" ? 0x31 : face == u"Times New Roman" ? 0x12 : 0x22;
  font.unique_id = uint32_t(fonts_.size());
  font.metrics = metrics;
  const float scale = float(em) / kUnitsPerEm;
  font.xform = kgre::Transform{scale, 0, 0, scale, 0, 0};
  kgre::TextOutOp op;
  op.font = &font;
  op.foreground = Solid(colour);
  op.text.glyph_count = uint32_t(chars.size());
  op.text.chars = chars;
  op.text.origins = Layout(face, style, em, x, baseline, chars);
  const int32_t right = op.text.origins.empty() ? x : op.text.origins.back().x + em;
  op.text.background = {x, baseline - em, right, baseline + em / 4};
  document_.pages[0].ops.push_back(op);
  areas_.push_back({Area::kText, op.text.background});
}

void DocumentPage::Fill(const kgre::Rect& r, uint32_t colour) {
  kgre::BitBltOp op;
  op.target = r;
  op.brush = Solid(colour);
  op.rop4 = 0xF0F0;  // the brush alone
  document_.pages[0].ops.push_back(op);
  areas_.push_back({Area::kFill, r, colour});
}

void DocumentPage::Polygon(const std::vector<kgre::Point>& points, kgre::Brush* brush) {
  kgre::FillPathOp op;
  op.path = kgre::MakePath({kgre::PolygonFigure(points, true)});
  op.brush = brush;
  document_.pages[0].ops.push_back(op);
  kgre::Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const kgre::Point& p : points)
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  areas_.push_back({Area::kFill, box});
}

void DocumentPage::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width, std::vector<uint32_t> style) {
  kgre::StrokePathOp op;
  op.path = kgre::MakePath({kgre::PolygonFigure({{x0, y0}, {x1, y1}}, false)});
  op.brush = Solid(0x000000);
  kgre::LineAttrs attrs;
  attrs.width = width;
  if (width > 1) attrs.flags = kgre::kLineGeometric;
  if (!style.empty()) {
    const std::vector<uint32_t>& kept = styles_.emplace_back(std::move(style));
    attrs.style_count = uint32_t(kept.size());
    attrs.style = kept.data();
  }
  op.attrs = attrs;
  document_.pages[0].ops.push_back(op);
  // A wide line covers half its width on each side, and its round ends
  // reach as far beyond its ends; a hairline is the row of its pixels.
  const int32_t wide = std::max<int32_t>(1, int32_t(width)), half = wide / 2, end = width > 1 ? half : 0;
  areas_.push_back({Area::kLine, {std::min(x0, x1) - end, std::min(y0, y1) - half, std::max(x0, x1) + end,
                                  std::max(y0, y1) - half + wide}});
}

void DocumentPage::Photograph(const kgre::Rect& target) {
  const uint32_t tw = uint32_t(target.right - target.left), th = uint32_t(target.bottom - target.top);
  // The raster page's landscape is its first picture.
  // A page whose photograph (its inner width, at most 37% of its height)
  // is about a quarter of the target each way.
  const PageRaster raster = MakeTestPage(tw / 4 * 20 / 19 + 1, th / 4 * 100 / 37 + 2, "");
  const PageElement* photo = nullptr;
  for (const PageElement& e : raster.elements)
    if (e.kind == PageElement::kPicture) {
      photo = &e;
      break;
    }
  if (!photo) return;
  const uint32_t sw = photo->x1 - photo->x0, sh = std::min(photo->y1, raster.height) - photo->y0;
  kgre::Surface* source = kgre::EngCreateBitmap({int32_t(sw), int32_t(sh)}, 0, kgre::kBmf24Bpp, kgre::kBmfTopDown, nullptr);
  if (!source) return;
  surfaces_.push_back(source);
  for (uint32_t y = 0; y < sh; ++y) {
    uint8_t* row = source->scan0 + int64_t(y) * source->delta;
    for (uint32_t x = 0; x < sw; ++x) {
      const uint8_t* p = &raster.rgb[(size_t(photo->y0 + y) * raster.width + photo->x0 + x) * 3];
      row[x * 3] = p[2], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[0];  // blue, green, red
    }
  }
  // A DIB's pixels: blue, green, red bytes, 0x00RRGGBB as a little-endian word.
  kgre::Translation& rgb = xlates_.emplace_back();
  rgb.src_type = kgre::kPalBgr;
  kgre::StretchBltOp op;
  op.source = source;
  op.xlate = &rgb;
  op.target = target;
  op.source_rect = kgre::Rect{0, 0, int32_t(sw), int32_t(sh)};
  document_.pages[0].ops.push_back(op);
  areas_.push_back({Area::kPhoto, target});
}

}  // namespace demo
