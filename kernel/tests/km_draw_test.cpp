// Drawing calls as packet groups, played by the engine on a band.
#include <string>

#include "kernel/km_packets.h"
#include "kernel/tests/km_player_fixture.h"

namespace kmtest {
namespace {

using kgre::Point;
using kgre::Rect;

struct Bitmap {
  Bitmap(int w, int h, uint32_t format) {
    s = kgre::EngCreateBitmap({w, h}, 0, format, 0, nullptr);
    for (uint32_t i = 0; i < s->bit_bytes; ++i) static_cast<uint8_t*>(s->bits)[i] = uint8_t(i & 0x7F);
  }
  ~Bitmap() { kgre::EngDeleteSurface(s); }
  kgre::Surface* s;
};

kgre::Brush Solid(uint32_t color) {
  kgre::Brush b;
  b.solid_color = color;
  return b;
}

kgre::Path TwoSquares() {
  return kgre::MakePath({kgre::PolygonFigure({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true),
                         kgre::PolygonFigure({{40, 10}, {50, 10}, {50, 20}, {40, 20}}, true)});
}

kgre::Path Curved() {
  kgre::Figure f = kgre::PolygonFigure({{0, 0}, {10, 0}}, false);
  kgre::PathSegment c;
  c.curve = true;
  c.p[0] = {kgre::ToFix(20), kgre::ToFix(10)};
  c.p[1] = {kgre::ToFix(30), kgre::ToFix(10)};
  c.p[2] = {kgre::ToFix(40), 0};
  f.segments.push_back(c);
  return kgre::MakePath({f});
}

TEST_F(PlayerTest, BitBltWithSourceMaskAndComplexClip) {
  kgre::PrinterDevice& d = Banding();
  Bitmap source(16, 4, kgre::kBmf8Bpp), mask(16, 4, kgre::kBmf1Bpp);
  std::vector<uint32_t> grey;
  for (uint32_t i = 0; i < 16; ++i) grey.push_back(i * 0x10101);
  kgre::Translation x = kgre::IndexedTranslation(grey);
  kgre::BitBltOp op;
  op.source = source.s;
  op.mask = mask.s;
  op.xlate = &x;
  op.clip = kgre::ComplexClip({{0, 0, 5, 5}, {10, 0, 15, 5}, {20, 0, 25, 5}});
  op.target = Rect{1, 2, 17, 6};
  op.source_point = Point{0, 0};
  op.mask_point = Point{0, 0};
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  // BitBlt and clip together without the bit, the mask header and its data
  // without it, the source header with it and its data.
  std::vector<std::pair<size_t, bool>> shape;
  for (const auto& b : sink.blocks) shape.push_back({b.size(), (b[3] & 0x80) != 0});
  EXPECT_EQ(shape, (std::vector<std::pair<size_t, bool>>{
                       {88 + 17 + 48, false}, {50, false}, {16, false}, {42 + 64, true}, {64, false}}));
  KmStreamReader r = Read();
  const Group& g = r.groups().at(0);
  const Packet& blt = g.packets[0];
  EXPECT_EQ(blt.U32(4), 1u);
  EXPECT_EQ(blt.U32(8), 1u);
  EXPECT_EQ(blt.U32(12), 1u);
  EXPECT_EQ(blt.I32(20), 1);
  EXPECT_EQ(blt.I32(32), 6);
  EXPECT_EQ(blt.U32(80), 0xCCCCu);
  EXPECT_EQ(g.Of(KM_BITMAP).at(1)->data.size(), 64u);
}

TEST_F(PlayerTest, BareBitBltIsOnePacketWithTheBit) {
  kgre::PrinterDevice& d = Banding();
  kgre::BitBltOp op;
  op.target = Rect{0, 0, 10, 10};
  op.rop4 = 0;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  ASSERT_EQ(sink.blocks.size(), 1u);
  EXPECT_EQ(sink.blocks[0].size(), 88u);
  EXPECT_EQ(sink.blocks[0][3], 0x80);
}

TEST_F(PlayerTest, PaintCarriesATrivialClip) {
  kgre::PrinterDevice& d = Banding();
  kgre::Brush red = Solid(0x0000FF);
  kgre::PaintOp op;
  op.brush = &red;
  op.brush_origin = Point{3, 4};
  ASSERT_EQ(d.Draw(op, {100, 200}), kgre::kTrue);
  KmStreamReader r = Read();
  const Group& g = r.groups().at(0);
  EXPECT_EQ(g.packets[0].U32(8), KM_BRUSH_SOLID);
  EXPECT_EQ(g.packets[0].U32(12), 0x0000FFu);
  EXPECT_EQ(g.packets[0].I32(20), 3 - 100);  // brush origin in band coordinates
  const Packet* clip = g.Of(KM_CLIP).at(0);
  EXPECT_EQ(clip->bytes.size(), 33u);
  EXPECT_EQ(clip->I32(17 + 8), 640);
  EXPECT_EQ(clip->I32(17 + 12), 480);
}

TEST_F(PlayerTest, AFillOfTwoFiguresIsRefusedAndPaintedAsItsInterior) {
  kgre::PrinterDevice& d = Banding();
  kgre::Brush blue = Solid(0xFF0000);
  kgre::Path path = TwoSquares();
  kgre::Clip clip = kgre::TrivialClip({0, 0, 640, 480});
  EXPECT_EQ(Entry<kgre::FillPathFn>(kgre::kIndexFillPath)(d.surface(), &path, &clip, &blue, nullptr, 0x0D0D, 1),
            kgre::kFalse);
  EXPECT_TRUE(sink.blocks.empty());
  EXPECT_FALSE(Km()->flags & KM_DEVICE_ERROR);

  kgre::FillPathOp op;
  op.path = TwoSquares();
  op.brush = &blue;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "Paint");
  std::vector<Rect> rects;
  for (const Packet* c : r.groups()[0].Of(KM_CLIP))
    for (uint32_t i = 0; i < c->U32(13); ++i)
      rects.push_back({c->I32(17 + 16 * i), c->I32(21 + 16 * i), c->I32(25 + 16 * i), c->I32(29 + 16 * i)});
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].left, 10);
  EXPECT_EQ(rects[0].right, 20);
  EXPECT_EQ(rects[0].bottom - rects[0].top, 10);
  EXPECT_EQ(rects[1].left, 40);
}

TEST_F(PlayerTest, ACurvedStrokeIsAbandonedAndRetriedFlat) {
  kgre::PrinterDevice& d = Banding();
  kgre::Brush black = Solid(0);
  kgre::LineAttrs la;
  kgre::Path path = Curved();
  kgre::Clip clip = kgre::TrivialClip({0, 0, 640, 480});
  EXPECT_EQ(Entry<kgre::StrokePathFn>(kgre::kIndexStrokePath)(d.surface(), &path, &clip, nullptr, &black, nullptr,
                                                              &la, 0x0D0D),
            kgre::kFalse);
  EXPECT_FALSE(Km()->flags & KM_DEVICE_ERROR);
  EXPECT_EQ(Join(Tokens(Read())), "abandon");
  sink.blocks.clear();

  kgre::StrokePathOp op;
  op.path = Curved();
  op.brush = &black;
  op.attrs = la;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  EXPECT_EQ(Join(Tokens(r)), "abandon StrokePath");
  // 1 line and 16 of the flattened curve.
  EXPECT_EQ(r.groups()[1].Of(KM_CLIPLINES).at(0)->U32(4), 17u);
}

TEST_F(PlayerTest, HatchColoursFollowTheTranslation) {
  kgre::PrinterDevice& d = Banding();
  struct Case {
    const char* name;
    std::function<kgre::Translation()> xlate;
    uint32_t c0, c1;
  } cases[] = {
      {"none", nullptr, 0, 0xFFFFFF},
      {"indexed two", [] { return kgre::IndexedTranslation({0x112233, 0x445566}); }, 0x112233, 0x445566},
      {"other two, swapped",
       [] {
         kgre::Translation x;
         x.entries = 2;
         x.table = {0x112233, 0x445566};
         return x;
       },
       0x445566, 0x112233},
      {"indexed three", [] { return kgre::IndexedTranslation({1, 2, 3}); }, 0, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    sink.blocks.clear();
    kgre::Translation x;
    if (c.xlate) x = c.xlate();
    kgre::Brush hatch;
    hatch.hatch = 3;
    hatch.xlate = c.xlate ? &x : nullptr;
    kgre::PaintOp op;
    op.brush = &hatch;
    ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue) << c.name;
    KmStreamReader r = Read();
    ASSERT_EQ(Join(Tokens(r)), "brush Paint") << c.name;
    const Packet& b = r.groups()[0].packets[0];
    EXPECT_EQ(b.U32(4), 3u) << c.name;
    EXPECT_EQ(b.U32(8), c.c0) << c.name;
    EXPECT_EQ(b.U32(12), c.c1) << c.name;
  }
}

TEST_F(PlayerTest, BrushIdsCountOnOverAReset) {
  DRIVERDEVMODE dm = SmallDevMode();
  kgre::PrinterDevice& d = Banding(&dm);
  Bitmap pattern(8, 8, kgre::kBmf1Bpp);
  kgre::Brush brushes[4];
  auto paint = [&](kgre::Brush* b) {
    b->pattern = pattern.s;
    kgre::PaintOp op;
    op.brush = b;
    EXPECT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  };
  for (int i = 0; i < 3; ++i) paint(&brushes[i]);
  ASSERT_TRUE(d.Reset(&dm));
  ASSERT_TRUE(d.StartDoc(u"Test"));
  paint(&brushes[3]);
  paint(&brushes[0]);  // realised before the reset: its id stays
  KmStreamReader r = Read();
  std::vector<uint32_t> ids;
  for (const Group& g : r.groups())
    if (g.lead == KM_PAINT) ids.push_back(g.packets[0].U32(12));
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
  for (const Group& g : r.groups())
    if (g.lead == KM_STARTDOC) {
      EXPECT_EQ(g.packets[0].U32(1378), 8u);
    }
  EXPECT_EQ(Km()->page_count, 1u);
}

TEST_F(PlayerTest, UnrealisableBrushGoesWhiteOnlyWhereThePatternIsNotUsed) {
  kgre::PrinterDevice& d = Banding();
  Bitmap pattern(8, 8, kgre::kBmf1Bpp);
  kgre::Brush odd;
  odd.pattern = pattern.s;
  odd.hand_back_other = true;
  kgre::BitBltOp op;
  op.target = Rect{0, 0, 8, 8};
  op.brush = &odd;
  op.rop4 = 0xCCCC;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "brush BitBlt");
  EXPECT_EQ(r.groups()[1].packets[0].U32(60), KM_BRUSH_SOLID);
  EXPECT_EQ(r.groups()[1].packets[0].U32(64), 0xFFFFFFu);
  sink.blocks.clear();
  kgre::Brush odd2;
  odd2.pattern = pattern.s;
  odd2.hand_back_other = true;
  op.brush = &odd2;
  op.rop4 = 0xF0F0;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  EXPECT_EQ(Join(Tokens(Read())), "brush");
  // The other calls drop the call.
  sink.blocks.clear();
  kgre::Brush odd3;
  odd3.pattern = pattern.s;
  odd3.hand_back_other = true;
  kgre::PaintOp paint;
  paint.brush = &odd3;
  ASSERT_EQ(d.Draw(paint, {0, 0}), kgre::kTrue);
  EXPECT_EQ(Join(Tokens(Read())), "brush");
}

TEST_F(PlayerTest, AfterAFailedWriteDrawingCallsSendNothing) {
  kgre::PrinterDevice& d = Banding();
  kgre::Brush black = Solid(0);
  kgre::PaintOp paint;
  paint.brush = &black;
  sink.FailWrite(1);
  EXPECT_EQ(d.Draw(paint, {0, 0}), kgre::kFalse);
  kgre::LineToOp line;
  line.brush = &black;
  line.x2 = 10;
  EXPECT_EQ(d.Draw(line, {0, 0}), kgre::kTrue);
  kgre::StrokePathOp stroke;
  stroke.path = Curved();
  stroke.brush = &black;
  EXPECT_EQ(d.Draw(stroke, {0, 0}), kgre::kTrue);
  EXPECT_TRUE(sink.blocks.empty());
}

TEST_F(PlayerTest, CopyBitsWithoutSourceReportsAndFails) {
  kgre::PrinterDevice& d = Banding();
  kgre::CopyBitsOp op;
  op.target = Rect{0, 0, 4, 4};
  EXPECT_EQ(d.Draw(op, {0, 0}), kgre::kFalse);
  EXPECT_TRUE(Km()->flags & KM_DEVICE_ERROR);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "error");
  EXPECT_EQ(r.groups()[0].error, -16);
}

TEST_F(PlayerTest, StretchBltAndLineToFields) {
  kgre::PrinterDevice& d = Banding();
  Bitmap source(4, 4, kgre::kBmf24Bpp);
  kgre::StretchBltOp s;
  s.source = source.s;
  s.adjustment = kgre::ColorAdjustment{24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  s.halftone_origin = Point{5, 6};
  s.target = Rect{10, 10, 30, 30};
  s.source_rect = Rect{0, 0, 4, 4};
  s.mode = 4;
  ASSERT_EQ(d.Draw(s, {10, 0}), kgre::kTrue);
  kgre::Brush green = Solid(0x00FF00);
  kgre::LineToOp l;
  l.brush = &green;
  l.x1 = 10;
  l.y1 = 11;
  l.x2 = 12;
  l.y2 = 13;
  l.bounds = Rect{10, 11, 13, 14};
  l.mix = 0x0606;
  ASSERT_EQ(d.Draw(l, {10, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "StretchBlt LineTo");
  const Packet& sb = r.groups()[0].packets[0];
  EXPECT_EQ(sb.U32(16), 1u);
  EXPECT_EQ(sb.U16(20), 24u);
  EXPECT_EQ(sb.U16(42), 11u);
  EXPECT_EQ(sb.I32(48), 5);
  EXPECT_EQ(sb.I32(60), 0);  // target moved by the band origin
  EXPECT_EQ(sb.I32(88), 4);
  EXPECT_EQ(sb.U32(108), 4u);
  const Packet& lt = r.groups()[1].packets[0];
  EXPECT_EQ(lt.U32(8), KM_BRUSH_SOLID);
  EXPECT_EQ(lt.I32(16), 0);
  EXPECT_EQ(lt.I32(28), 13);
  EXPECT_EQ(lt.U32(32), 1u);
  EXPECT_EQ(lt.I32(44), 3);
  EXPECT_EQ(lt.U32(52), 0x0606u);
}

TEST_F(PlayerTest, StrokeAndFillOfTwoFiguresPaintsThenStrokes) {
  kgre::PrinterDevice& d = Banding();
  kgre::Brush black = Solid(0), white = Solid(0xFFFFFF);
  kgre::StrokeAndFillPathOp op;
  op.path = TwoSquares();
  op.stroke = &black;
  op.fill = &white;
  op.attrs = kgre::LineAttrs{};
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  EXPECT_EQ(Join(Tokens(Read())), "Paint StrokePath");
  sink.blocks.clear();
  op.path = kgre::MakePath({kgre::PolygonFigure({{10, 10}, {20, 10}, {20, 20}}, true)});
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "StrokeAndFillPath");
  EXPECT_EQ(r.groups()[0].Of(KM_LINEATTRS).size(), 1u);
  EXPECT_EQ(r.groups()[0].packets[0].U32(28), 0xFFFFFFu);
}

TEST_F(PlayerTest, WideGeometricLinesArriveAsTheAreaTheyCover) {
  kgre::PrinterDevice& d = Banding();
  ASSERT_EQ(d.devinfo().graphics_caps & kgre::kCapsGeometricWide, 0u);
  kgre::Brush black = Solid(0), white = Solid(0xFFFFFF);
  kgre::LineAttrs wide;
  wide.flags = kgre::kLineGeometric;
  wide.width = 6;
  wide.end_cap = kgre::kEndButt;
  kgre::StrokePathOp op;
  op.path = kgre::MakePath({kgre::PolygonFigure({{10, 10}, {50, 10}}, false)});
  op.brush = &black;
  op.attrs = wide;
  // One segment with butt ends is one figure: the driver's fill takes it.
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "FillPath");
  EXPECT_EQ(r.groups()[0].packets[0].U32(36), uint32_t(kgre::kFillWinding));
  sink.blocks.clear();
  // Round ends add figures, which the driver refuses: the engine paints.
  op.attrs->end_cap = kgre::kEndRound;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  r = Read();
  ASSERT_EQ(Join(Tokens(r)), "Paint");
  EXPECT_EQ(r.groups()[0].Of(KM_CLIP).size(), 1u);
  sink.blocks.clear();
  // A pixel-wide geometric line is still the driver's stroke.
  op.attrs->width = 1;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  EXPECT_EQ(Join(Tokens(Read())), "StrokePath");
  sink.blocks.clear();
  // Stroke and fill: the interior, then the wide outline over it.
  kgre::StrokeAndFillPathOp sf;
  sf.path = kgre::MakePath({kgre::PolygonFigure({{10, 10}, {40, 10}, {40, 40}}, true)});
  sf.stroke = &black;
  sf.fill = &white;
  sf.attrs = wide;
  ASSERT_EQ(d.Draw(sf, {0, 0}), kgre::kTrue);
  r = Read();
  ASSERT_EQ(Join(Tokens(r)), "FillPath Paint");
  EXPECT_EQ(r.groups()[0].packets[0].U32(16), 0xFFFFFFu);
  EXPECT_EQ(r.groups()[1].packets[0].U32(12), 0u);
}

// Every entry that meets an engine fault fails with last error 1, frees
// what it took and leaves the stream whole.
TEST_F(PlayerTest, EngineFaultsFailTheEntry) {
  Bitmap source(40, 4, kgre::kBmf8Bpp), pattern(8, 8, kgre::kBmf1Bpp);
  kgre::Translation x = kgre::IndexedTranslation(std::vector<uint32_t>(256, 0x123456));
  kgre::Brush solid = Solid(0);
  kgre::Clip complex = kgre::ComplexClip({{0, 0, 5, 5}, {10, 0, 15, 5}});
  kgre::Font font;
  font.metrics = kgre::FontMetrics{};
  font.xform = kgre::Transform{};
  std::vector<kgre::Operation> ops;
  {
    kgre::BitBltOp b;
    b.source = source.s;
    b.xlate = &x;
    b.clip = complex;
    b.target = Rect{0, 0, 40, 4};
    b.source_point = Point{0, 0};
    ops.push_back(b);
    kgre::StretchBltOp s;
    s.source = source.s;
    s.clip = complex;
    ops.push_back(s);
    kgre::CopyBitsOp c;
    c.source = source.s;
    ops.push_back(c);
    kgre::LineToOp l;
    l.brush = &solid;
    l.clip = complex;
    ops.push_back(l);
    kgre::StrokePathOp sp;
    sp.path = Curved();
    sp.brush = &solid;
    sp.attrs = kgre::LineAttrs{};
    sp.clip = complex;
    ops.push_back(sp);
    kgre::FillPathOp fp;
    fp.path = TwoSquares();
    fp.brush = &solid;
    ops.push_back(fp);
    kgre::StrokeAndFillPathOp sf;
    sf.path = kgre::MakePath({kgre::PolygonFigure({{10, 10}, {20, 10}, {20, 20}}, true)});
    sf.stroke = sf.fill = &solid;
    sf.attrs = kgre::LineAttrs{};
    ops.push_back(sf);
    kgre::TextOutOp t;  // through the bitmap fallback
    t.font = &font;
    t.foreground = &solid;
    t.clip = complex;
    t.text.glyph_count = 2;
    t.text.chars = u"ab";
    t.text.background = {0, 0, 20, 10};
    t.text.origins = {{0, 8}, {10, 8}};
    ops.push_back(t);
  }
  for (size_t k = 0; k <= ops.size(); ++k) {
    for (uint32_t nth = 1;; ++nth) {
      sink.blocks.clear();
      kgre::Brush fresh;  // a pattern brush to realise, for the Paint
      fresh.pattern = pattern.s;
      kgre::PaintOp paint;
      paint.brush = &fresh;
      paint.clip = complex;
      const kgre::Operation& op = k < ops.size() ? ops[k] : kgre::Operation(paint);
      kgre::PrinterDevice& d = Banding();
      kgre::ArmFault(nth);
      kgre::EngSetLastError(0);
      kgre::BOOL r = d.Draw(op, {0, 0});
      bool hit = kgre::EngGetLastError() == kgre::kErrorInvalidFunction;
      kgre::ArmFault(0);
      // A fault in the brush's realisation leaves the brush unrealised,
      // which the Paint answers by dropping the call.
      if (hit) {
        EXPECT_TRUE(r != kgre::kTrue || !fresh.realization) << "op " << k << " fault " << nth;
      }
      Read();  // the stream stays whole
      device.reset();
      EXPECT_EQ(kgre::LiveAllocations(KM_POOL_TAG), 0) << "op " << k << " fault " << nth;
      if (!hit) break;
    }
  }
}

TEST_F(PlayerTest, EngineFaultsInDeviceAndPageEntries) {
  DRIVERDEVMODE dm = SmallDevMode(8);
  for (uint32_t nth = 1;; ++nth) {
    sink.blocks.clear();
    device = std::make_unique<kgre::PrinterDevice>(*driver, &sink);
    kgre::ArmFault(nth);
    kgre::EngSetLastError(0);
    kgre::Document doc;
    doc.pages.resize(1);
    bool ok = device->Enable(&dm) && device->Play(doc);
    bool hit = kgre::EngGetLastError() == kgre::kErrorInvalidFunction;
    kgre::ArmFault(0);
    if (hit) {
      EXPECT_FALSE(ok) << nth;
    }
    device.reset();
    EXPECT_EQ(kgre::LiveAllocations(KM_POOL_TAG), 0) << nth;
    if (!hit) break;
  }
}

}  // namespace
}  // namespace kmtest

namespace kmtest {
namespace {

// Under the two-colour override the source is a packed copy of the band
// region, cut to the band; nothing left sends nothing.
TEST_F(PlayerTest, OverrideCopiesTheBandRegionCutToTheBand) {
  kgre::PrinterDevice& d = Banding();
  Km()->override_on = 1;
  Km()->override_colors[1] = 0xFFFFFF;
  auto blt = Entry<kgre::BitBltFn>(kgre::kIndexBitBlt);
  kgre::Rect rect{600, 10, 700, 20};
  kgre::Point point{600, 10};
  ASSERT_EQ(blt(d.surface(), d.surface(), nullptr, nullptr, nullptr, &rect, &point, nullptr, nullptr, nullptr, 0xCCCC),
            kgre::kTrue);
  KmStreamReader r = Read();
  ASSERT_EQ(Join(Tokens(r)), "BitBlt");
  const Group& g = r.groups()[0];
  EXPECT_EQ(g.packets[0].U32(84), 1u);  // converted source
  EXPECT_EQ(g.packets[0].I32(28), 640);  // right cut to the band
  EXPECT_EQ(g.packets[0].I32(40), 600 % 32);
  const Packet* h = g.Of(KM_BITMAP).at(0);
  EXPECT_EQ(h->U32(4), 64u);  // 576 to 640
  EXPECT_EQ(h->U32(8), 10u);
  EXPECT_EQ(h->U32(16), 8u);
  EXPECT_EQ(h->data, std::vector<uint8_t>(80, 0xFF));
  sink.blocks.clear();
  rect = {700, 10, 800, 20};
  point = {700, 10};
  EXPECT_EQ(blt(d.surface(), d.surface(), nullptr, nullptr, nullptr, &rect, &point, nullptr, nullptr, nullptr, 0xCCCC),
            kgre::kTrue);
  EXPECT_TRUE(sink.blocks.empty());
  Km()->override_on = 0;
}

}  // namespace
}  // namespace kmtest
