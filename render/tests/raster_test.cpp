// Fills, lines and glyph runs played into bands of the four formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "render/raster_frame.h"
#include "render/rasterisers.h"
#include "render/rl_bitmap_object.h"
#include "render/rl_bytes.h"
#include "render/rl_renderer.h"
#include "render/synthesis.h"
#include "render/testing/fake_synthesis.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

constexpr uint32_t kTypes[] = {kRenderMono, kRenderPlanes3, kRenderIndex8, kRenderRGB24};

class Raster : public RenderTest {
 protected:
  // One layer of `bands` bands of `rows` rows, `width` columns wide, whose
  // lists stay after playing; a white band bitmap with `pad` spare bytes
  // at the end of each plane row.
  // Every Play opens a new store (a band takes one list), and setup_, when
  // set, adjusts its renderer.
  void Open(uint32_t type, uint16_t width = 64, uint16_t rows = 16, uint16_t bands = 1, uint16_t pad = 0) {
    type_ = type;
    layer_ = Layer(bands, rows, rows, static_cast<int16_t>(width), 1, kLayerKeepLists);
    setup_ = nullptr;
    const BandFormat f = BandFormatOf(type);
    band_ = DEVBITMAP{};
    band_.width = width;
    band_.height = rows;
    band_.planes = f.planes;
    band_.bitsPixel = f.bitsPixel;
    band_.widthBytes = static_cast<uint16_t>((width * f.bitsPixel + 15) / 16 * 2 + pad);
    Clear();
  }
  void Clear() {
    pixels_.assign(size_t{band_.widthBytes} * band_.planes * band_.height, 0xFF);
    band_.bits = pixels_.data();
  }
  // Plays a body as band `band` (0-based), page rows first..last of it.
  int32_t Play(const Bytes& body, const std::vector<Bytes>& objects = {}, uint16_t band = 0, uint16_t first = 0,
               uint16_t last = 0xFFFF) {
    store_ = OpenStore(layer_, type_);
    if (setup_) setup_(store_->renderer);
    for (const Bytes& o : objects) EXPECT_EQ(Feed(store_, o), 0);
    const int16_t top = static_cast<int16_t>(band * band_.height);
    EXPECT_EQ(Feed(store_, BandBlock(100, band, top, static_cast<int16_t>(top + band_.height - 1),
                                     body)),
              0);
    return RLRenderRPL(store_, static_cast<uint16_t>(band + 1), &band_,
                       first, last == 0xFFFF ? static_cast<uint16_t>(band_.height - 1) : last);
  }
  // A pixel: the bit (mono), red | green << 1 | blue << 2 (three planes),
  // the index, or red | green << 8 | blue << 16.
  uint32_t Px(int x, int y) const {
    const uint8_t* row = pixels_.data() + size_t(y) * band_.planes * band_.widthBytes;
    uint32_t v = 0;
    for (int p = 0; p < band_.planes; ++p) {
      const uint8_t* plane = row + p * band_.widthBytes;
      if (band_.bitsPixel == 1)
        v |= uint32_t((plane[x / 8] >> (7 - x % 8)) & 1) << p;
      else
        v |= uint32_t(plane[x]) << (8 * p);
    }
    return v;
  }
  uint32_t White() const { return type_ == kRenderMono ? 1 : type_ == kRenderPlanes3 ? 7 : type_ == kRenderIndex8 ? 0xFF : 0xFFFFFF; }
  // A mono row as text: '#' black, '.' white.
  std::string Row(int y, int x0, int n) const {
    std::string s;
    for (int x = x0; x < x0 + n; ++x) s += Px(x, y) ? '.' : '#';
    return s;
  }

  RLDEVICE* store_ = nullptr;
  PAGESTUFFtag layer_{};
  std::function<void(RLRENDERER*)> setup_;
  uint32_t type_ = 0;
  DEVBITMAP band_{};
  std::vector<uint8_t> pixels_;
};

TEST_F(Raster, SourceOperationsFillBlackAndEdgesKeepTheirNeighbours) {
  for (uint32_t type : kTypes) {
    SCOPED_TRACE(type);
    Open(type);
    ASSERT_EQ(Play(BandList().Select(0xFFFFFFFF).Row(2).Col(5).Rect(3, 2).EndList().bytes()), 0);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = y >= 2 && y < 5 && x >= 5 && x < 7;
        EXPECT_EQ(Px(x, y), inside ? 0u : White()) << x << "," << y;
      }
  }
  // The 1-bit edge masks: 3..13 takes 0x1F and 0xFC, 8..23 whole bytes.
  Open(kRenderMono);
  ASSERT_EQ(Play(BandList().Rop(0x00).Col(3).Rect(1, 11).Row(1).Col(8).Rect(1, 16).EndList().bytes()), 0);
  EXPECT_EQ(pixels_[0], 0xE0);
  EXPECT_EQ(pixels_[1], 0x03);
  EXPECT_EQ(Row(1, 0, 32), "........################........");
  // Inversion needs no brush either.
  ASSERT_EQ(Play(BandList().Rop(0x55).Col(4).Rect(2, 8).EndList().bytes()), 0);
  EXPECT_EQ(Row(0, 0, 16), "...#........##..");
  EXPECT_EQ(Row(1, 0, 16), "....####....####");
}

TEST_F(Raster, HatchesPaintOnlyTheirLinesWhenTransparent) {
  // White horizontal hatch, pattern XOR destination, on white: the hatch
  // rows (3 and 4 of every 8) turn black; opaque, every pixel does.
  const Bytes hatch = BrushBlock(5, 9, 2, 0xFFFFFF, 0);
  for (uint32_t type : kTypes) {
    SCOPED_TRACE(type);
    Open(type);
    ASSERT_EQ(Play(BandList().Select(5).Rop(0x5A).Rect(8, 16).Colors(2, 0, 0xFFFFFF).Select(5).Row(8).Rect(8, 16)
                       .EndList().bytes(),
                   {hatch}),
              0);
    for (int y = 0; y < 16; ++y) {
      const bool black = y >= 8 || y == 3 || y == 4;
      EXPECT_EQ(Px(0, y), black ? 0u : White()) << y;
      EXPECT_EQ(Px(15, y), black ? 0u : White()) << y;
      EXPECT_EQ(Px(16, y), White()) << y;
    }
  }
}

TEST_F(Raster, IndexedWhiteAndBlackComeFromThePalette) {
  Open(kRenderIndex8);
  std::vector<uint8_t> palette(1024, 0);
  palette[17 * 4] = palette[17 * 4 + 1] = palette[17 * 4 + 2] = 250;  // the nearest to white
  palette[4] = 1;  // entry 1 is not black, entry 0 is
  setup_ = [&](RLRENDERER* r) {
    r->palette = palette.data();
    r->matchMode = 1;
  };
  ASSERT_EQ(Play(BandList().Rop(0xFF).Rect(1, 4).Rop(0x00).Row(1).Rect(1, 4).EndList().bytes()), 0);
  EXPECT_EQ(Px(0, 0), 17u);
  EXPECT_EQ(Px(3, 0), 17u);
  EXPECT_EQ(Px(4, 0), 0xFFu);
  EXPECT_EQ(Px(0, 1), 0u);
}

TEST_F(Raster, GreyFillsGiveEqualPlanes) {
  Open(kRenderPlanes3);
  ASSERT_EQ(Play(BandList().Select(0xFF808080).Rop(0xF0).Rect(8, 16).EndList().bytes()), 0);
  int ink = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = Px(x, y);
      EXPECT_TRUE(v == 0 || v == 7) << x << "," << y;
      ink += v == 0;
      // Dithered against the matrix at the pattern origin.
      EXPECT_EQ(v == 7, DefaultThresholdMatrix[(y % 8) * 8 + x % 8] <= 128) << x << "," << y;
    }
  EXPECT_GT(ink, 0);
}

TEST_F(Raster, DashesScaleWithTheLineAndCarryThePhase) {
  Open(kRenderMono, 128);
  setup_ = [](RLRENDERER* r) { r->styleScaleX = 2; };
  ASSERT_EQ(Play(BandList().Rop(0xF0).Pen(1).Row(2).LineTo(2, 100).EndList().bytes()), 0);
  EXPECT_EQ(Row(2, 0, 101), std::string(40, '#') + std::string(16, '.') + std::string(40, '#') + std::string(5, '.'));
  EXPECT_EQ(store_->renderer->play.stylePhase, 16);

  // A null pen draws nothing and keeps the phase; a pen style without a
  // dash list of its own draws solid.
  Clear();
  ASSERT_EQ(Play(BandList().Rop(0xF0).Phase(3).Pen(5).LineTo(0, 50).EndList().bytes()), 0);
  EXPECT_EQ(Row(0, 0, 64), std::string(64, '.'));
  EXPECT_EQ(store_->renderer->play.stylePhase, 3);
  for (uint8_t style : {7, 9}) {
    Clear();
    ASSERT_EQ(Play(BandList().Rop(0xF0).Pen(style).LineTo(0, 30).EndList().bytes()), 0);
    EXPECT_EQ(Row(0, 0, 31), std::string(30, '#') + ".") << int(style);
  }
  // A custom list replaces the pen's, scaled as well.
  Clear();
  ASSERT_EQ(Play(BandList().Rop(0xF0).Pen(7).Dashes(5, {2, 3}).LineTo(0, 12).EndList().bytes()), 0);
  EXPECT_EQ(Row(0, 0, 13), "####......##.");
}

TEST_F(Raster, GapsTakeTheBackgroundOnlyWhenOpaque) {
  Open(kRenderRGB24);
  ASSERT_EQ(Play(BandList().Rop(0xF0).Pen(2).Colors(1, 0x0000FF, 0x00FF00).LineTo(0, 16)
                     .Colors(2, 0x0000FF, 0x00FF00).Row(1).Col(0).LineTo(1, 16).EndList().bytes()),
            0);
  for (int x = 0; x < 16; ++x) {
    const bool on = (x / 4) % 2 == 0;
    EXPECT_EQ(Px(x, 0), on ? 0x0000FFu : 0xFFFFFFu) << x;
    EXPECT_EQ(Px(x, 1), on ? 0x0000FFu : 0x00FF00u) << x;
  }
}

TEST_F(Raster, MonoLinesDiffuseTheirLevel) {
  // Level 128 under 0xF0 alternates white and black along the line, drawn
  // left to right or right to left.
  Open(kRenderMono);
  ASSERT_EQ(Play(BandList().Rop(0x00).Rect(4, 64).Rop(0xF0).Colors(1, 0x808080, 0xFFFFFF).Row(1).LineTo(1, 20)
                     .Colors(1, 0x808080, 0xFFFFFF).Row(2).Col(40).LineTo(2, 20).EndList().bytes()),
            0);
  EXPECT_EQ(Row(1, 0, 21), ".#.#.#.#.#.#.#.#.#.##");
  EXPECT_EQ(Row(2, 20, 21), ".#.#.#.#.#.#.#.#.#.##");
}

TEST_F(Raster, PartialBandsContinueTheDashes) {
  // A steep dotted line over 32 rows, played whole and then as rows 8..23
  // only: the rows drawn agree.
  Open(kRenderMono, 64, 32);
  const Bytes body = BandList().Rop(0xF0).Pen(2).Col(3).LineTo(31, 20).EndList().bytes();
  ASSERT_EQ(Play(body), 0);
  const std::vector<uint8_t> whole = pixels_;
  Clear();
  ASSERT_EQ(Play(body, {}, 0, 8, 23), 0);
  const size_t row = band_.widthBytes;
  for (size_t y = 0; y < 16; ++y)
    EXPECT_TRUE(std::equal(pixels_.begin() + y * row, pixels_.begin() + (y + 1) * row, whole.begin() + (y + 8) * row))
        << y;
  for (size_t y = 16; y < 32; ++y) EXPECT_EQ(pixels_[y * row + 1], 0xFF) << y;  // nothing past the rows wanted
}

class Glyphs : public Raster {
 protected:
  // Glyph 0: 2 rows of 4 pixels; glyph 1: 1 row of 10, pixels 3..9 set.
  Bytes Batch() {
    return GlyphBatchBlock(7, 99, {{2, 4, {0xF0, 0, 0, 0, 0xF0, 0, 0, 0}}, {1, 10, {0x1F, 0xC0, 0, 0}}});
  }
};

TEST_F(Glyphs, RunsMoveThePositionAndCutToTheBand) {
  for (uint32_t type : kTypes) {
    SCOPED_TRACE(type);
    Open(type, 64, 16, 1, 8);
    ASSERT_EQ(Play(BandList().Select(7).Row(4).Col(5).GlyphRun({{0, 10, 0}, {0, 12, 0}, {0, 9, 0}}).Glyph(0)
                       .Col(-3).Row(10).Glyph(1)
                       .Row(20).Glyph(0)   // below the band
                       .Row(14).Col(60).Glyph(1).Col(62).Row(-1).Glyph(0)
                       .EndList().bytes(),
                   {Batch()}),
              0);
    std::string row4, row10, row14;
    for (int x = 0; x < 64; ++x) {
      row4 += Px(x, 4) == 0 ? '#' : '.';
      row10 += Px(x, 10) == 0 ? '#' : '.';
      row14 += Px(x, 14) == 0 ? '#' : '.';
    }
    // Glyphs at 15, 27 and 36, then again at 36 (the run left the column there).
    EXPECT_EQ(row4, std::string(15, '.') + "####" + std::string(8, '.') + "####" + std::string(5, '.') + "####" +
                        std::string(24, '.'));
    EXPECT_EQ(row10, std::string(7, '#') + std::string(57, '.'));       // from its fourth column at 0
    EXPECT_EQ(row14, std::string(63, '.') + "#");                       // at 60: pixels 3.. up to the edge
    EXPECT_EQ(Px(62, 0), 0u);                                           // row -1 cut away, row 0 drawn
    // Nothing beyond the right edge, in any plane.
    for (int y = 0; y < 16; ++y)
      for (int p = 0; p < band_.planes; ++p)
        for (int i = band_.widthBytes - 8; i < band_.widthBytes; ++i)
          EXPECT_EQ(pixels_[(y * band_.planes + p) * band_.widthBytes + i], 0xFF) << y;
  }
}

TEST_F(Glyphs, MonoGlyphsDitherTheirLevelAndWideIndicesDrawAlike) {
  Open(kRenderMono);
  uint8_t matrix[64];
  for (int i = 0; i < 64; ++i) matrix[i] = static_cast<uint8_t>(4 * i);
  setup_ = [&](RLRENDERER* r) { r->matrix[0] = r->matrix[1] = r->matrix[2] = matrix; };
  const Bytes square = GlyphBatchBlock(8, 99, {{8, 8, Bytes(32, 0)}});
  Bytes full = square;
  for (int y = 0; y < 8; ++y) full[full.size() - 32 + 4 * y] = 0xFF;
  ASSERT_EQ(Play(BandList().Colors(1, 0x808080, 0xFFFFFF).Rop(0x00).Rect(8, 8).Select(8).Glyph(0).EndList().bytes(),
                 {full}),
            0);
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(Px(x, y), matrix[y * 8 + x] <= 128 ? 1u : 0u);
      white += Px(x, y);
    }
  EXPECT_EQ(white, 33);

  Open(kRenderRGB24);
  ASSERT_EQ(Play(BandList().Colors(1, 0x123456, 0).Select(7).Glyph16(97, 0).Col(8).Glyph16(101, 0).Col(16)
                     .Glyph16(102, 0).Col(24).Glyph16(103, 0).Glyph16(97, 5).EndList().bytes(),
                 {Batch()}),
            0);
  for (int x = 0; x < 4; ++x)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Px(8 * k + x, 1), 0x123456u) << k;
  EXPECT_EQ(Px(5, 0), 0xFFFFFFu);  // a number beyond the batch draws nothing
}

class Blits : public Raster {};

TEST_F(Blits, SourcesConvertToTheBand) {
  // 1-bit without palette, opaque: 0 bits take the background, 1 bits the
  // foreground.
  Open(kRenderRGB24);
  const Bytes mono = BitmapBlock(7, kBlockBitmap, 9, BitmapDesc{0, 2, 8, 1, 1, 4, {}}, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
  ASSERT_EQ(Play(BandList().Colors(2, 0x0000FF, 0x00FF00).Row(1).Col(3).Select(7).Bitmap(1).EndList().bytes(), {mono}),
            0);
  EXPECT_EQ(Px(3, 1), 0x0000FFu);
  EXPECT_EQ(Px(7, 1), 0x00FF00u);
  EXPECT_EQ(Px(7, 2), 0x0000FFu);
  EXPECT_EQ(Px(11, 2), 0xFFFFFFu);
  EXPECT_EQ(Px(2, 1), 0xFFFFFFu);

  // Transparent source copy: a pixel of exactly the background colour
  // leaves the band, one differing in any one component is drawn.
  Clear();
  const Bytes near = BitmapBlock(
      8, kBlockBitmap, 9,
      BitmapDesc{0, 1, 5, 1, 8, 8, {{255, 255, 255}, {255, 255, 254}, {255, 254, 255}, {254, 255, 255}}},
      {0, 1, 2, 3, 0, 0, 0, 0});
  ASSERT_EQ(Play(BandList().Rop(0x00).Rect(1, 8).Rop(0xCC).Select(8).Bitmap(1).EndList().bytes(), {near}), 0);
  EXPECT_EQ(Px(0, 0), 0u);
  EXPECT_EQ(Px(1, 0), 0xFFFFFEu);  // red differs
  EXPECT_EQ(Px(2, 0), 0xFFFEFFu);  // green
  EXPECT_EQ(Px(3, 0), 0xFEFFFFu);  // blue
  EXPECT_EQ(Px(4, 0), 0u);

  // 8-bit without palette into mono: dithered by the byte as grey; a grey
  // equal to a matrix cell (129) sets the bit there.
  Open(kRenderMono);
  Bytes levels(128, 128);
  for (int y = 0; y < 8; ++y) std::fill_n(levels.begin() + y * 16 + 8, 8, uint8_t{129});
  const Bytes grey = BitmapBlock(9, kBlockBitmap, 9, BitmapDesc{0, 8, 16, 1, 8, 16, {}}, levels);
  ASSERT_EQ(Play(BandList().Colors(2, 0, 0xFFFFFF).Select(9).Bitmap(1).EndList().bytes(), {grey}), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(Px(x, y), DefaultThresholdMatrix[y * 8 + x % 8] <= (x < 8 ? 128 : 129) ? 1u : 0u) << x << "," << y;

  // Into three planes: each component against its own matrix, a grey one
  // against the first; a component equal to its cell sets the plane's bit.
  Open(kRenderPlanes3);
  Bytes halves(16 * 9, 0);
  for (int y = 0; y < 9; ++y) std::fill_n(halves.begin() + y * 16 + 8, 8, uint8_t{1});
  const Bytes tones = BitmapBlock(12, kBlockBitmap, 9, BitmapDesc{0, 9, 16, 1, 8, 16, {{116, 66, 129}, {100, 100, 100}}},
                                  halves);
  ASSERT_EQ(Play(BandList().Colors(2, 0, 0xFFFFFF).Select(12).Bitmap(1).EndList().bytes(), {tones}), 0);
  const uint8_t* const matrices[3] = {DefaultThresholdMatrix, DefaultThresholdMatrixGreen, DefaultThresholdMatrixBlue};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) {
      const int cell = (y % 8) * 8 + x % 8;
      const int tone[3] = {129, 66, 116};
      uint32_t expected = 0;
      for (int p = 0; p < 3; ++p)
        if (x < 8 ? tone[p] >= matrices[p][cell] : 100 >= DefaultThresholdMatrix[cell]) expected |= 1u << p;
      EXPECT_EQ(Px(x, y), expected) << x << "," << y;
    }

  // 4 bits need a palette.
  Open(kRenderIndex8);
  const Bytes four = BitmapBlock(10, kBlockBitmap, 9, BitmapDesc{0, 1, 4, 1, 4, 4, {}}, Bytes(4, 0x12));
  EXPECT_EQ(Play(BandList().Select(10).Bitmap(1).EndList().bytes(), {four}), kRPErrBlock);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(x, 0), 0xFFu);
}

// A planar picture copied opaquely: each plane's row as it stands from the
// picture's phase on, cut at the band's right edge.
TEST_F(Blits, PlanarPicturesCopyPlaneByPlane) {
  Open(kRenderRGB24);
  const auto value = [](int row, int plane, int i) { return uint8_t(row * 100 + plane * 30 + i); };
  Bytes bits;
  for (int row = 0; row < 2; ++row)
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 6; ++i) bits.push_back(value(row, plane, i));
  const Bytes planar = BitmapBlock(11, kBlockBitmap, 9, BitmapDesc{1, 2, 4, 3, 8, 6, {}}, bits);
  ASSERT_EQ(Play(BandList().Colors(2, 0, 0xFFFFFF).Row(1).Col(61).Select(11).Bitmap(1).EndList().bytes(), {planar}), 0);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Px(61 + i, 1 + row), value(row, 0, 1 + i) | value(row, 1, 1 + i) << 8 | uint32_t(value(row, 2, 1 + i)) << 16)
          << row << " " << i;
  EXPECT_EQ(Px(60, 1), 0xFFFFFFu);
  EXPECT_EQ(Px(61, 0), 0xFFFFFFu);
  EXPECT_EQ(Px(61, 3), 0xFFFFFFu);
}

// A 1-bit picture of two colours onto bit bands, starting inside a source
// and a band byte: each pixel is its colour dithered at its own band
// column and row (matrices of widths that do and do not divide a byte),
// combined through a solid brush or copied, opaque or leaving the pixels of
// the background colour; the band's pixels beside the run keep theirs.
TEST_F(Blits, TwoColourPicturesDitherEachPixelWhereItLands) {
  const uint32_t colours[2] = {0x404040, 0x2080C0};  // grey, and a colour with planes of their own
  Bytes bits(3 * 4);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(0x6B * (i + 1) ^ 0x35);
  const Bytes picture = BitmapBlock(
      7, kBlockBitmap, 9, BitmapDesc{3, 3, 21, 1, 1, 4, {{0x40, 0x40, 0x40}, {0x20, 0x80, 0xC0}}}, bits);
  struct Case {
    uint32_t type;
    uint8_t matrixWidth, matrixHeight;
    uint8_t rop;
    bool transparent;
  };
  for (const Case& c : {Case{kRenderMono, 8, 8, 0xCC, false}, Case{kRenderMono, 3, 3, 0xCC, false},
                        Case{kRenderMono, 4, 2, 0xB8, false}, Case{kRenderMono, 8, 8, 0xCC, true},
                        Case{kRenderPlanes3, 8, 8, 0xCC, false}, Case{kRenderPlanes3, 5, 3, 0xB8, true},
                        Case{kRenderPlanes3, 2, 8, 0xCC, true}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " matrix " << int(c.matrixWidth) << " rop " << int(c.rop)
                                    << " transparent " << c.transparent);
    Open(c.type);
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<uint8_t>(0x96 ^ i);
    const std::vector<uint8_t> before = pixels_;
    const uint8_t* matrix[3] = {};
    setup_ = [&](RLRENDERER* r) {
      r->matrixWidth = c.matrixWidth, r->matrixHeight = c.matrixHeight;
      r->originColumn = 5, r->originRow = 2;
      std::copy(r->matrix, r->matrix + 3, matrix);
    };
    ASSERT_EQ(Play(BandList()
                       .Colors(c.transparent ? 1 : 2, 0, colours[0])
                       .Select(kSolidBrushId)
                       .Rop(c.rop)
                       .Row(1)
                       .Col(5)
                       .Select(7)
                       .Bitmap(1)
                       .EndList()
                       .bytes(),
                   {picture}),
              0);
    const uint8_t planes = c.type == kRenderMono ? 1 : 3;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint8_t* row = before.data() + size_t(y) * planes * band_.widthBytes;
        uint32_t old = 0;
        for (int p = 0; p < planes; ++p) old |= uint32_t((row[p * band_.widthBytes + x / 8] >> (7 - x % 8)) & 1) << p;
        uint32_t want = old;
        const int i = x - 5;
        if (y >= 1 && y < 4 && i >= 0 && i < 21) {
          const int bit = 3 + i;
          const uint32_t colour = colours[(bits[size_t(y - 1) * 4 + bit / 8] >> (7 - bit % 8)) & 1];
          if (!(c.transparent && colour == colours[0])) {
            const int cell = ((y + 2) % c.matrixHeight) * c.matrixWidth + (x + 5) % c.matrixWidth;
            want = 0;
            for (int p = 0; p < planes; ++p) {
              const uint8_t value = planes == 1 ? GreyLevel(colour) : uint8_t(colour >> (8 * p));
              const uint8_t* m = planes == 1 ? matrix[1] : matrix[IsGrey(colour) ? 0 : p];
              const uint32_t source = value >= m[cell] ? 1 : 0;
              // 0xB8 keeps the band where the source is set, else takes the black brush.
              const uint32_t result = c.rop == 0xCC ? source : source ? (old >> p) & 1 : 0;
              want |= result << p;
            }
          }
        }
        EXPECT_EQ(Px(x, y), want) << x << "," << y;
      }
  }
}

// A planar picture onto three bit planes: each plane's byte against its own
// matrix, a grey pixel's against the first, a byte equal to its threshold
// inked; whole bytes and the run's ragged ends alike, and pixels of the
// background colour left when transparent.
TEST_F(Blits, PlanarPicturesDitherEachPlaneWhereTheyLand) {
  constexpr int kWidth = 21, kRows = 2;
  const uint32_t background = 0x336699;
  Bytes bits(size_t(kRows) * 3 * kWidth);
  auto at = [&](int row, int plane, int i) -> uint8_t& { return bits[(size_t(row) * 3 + plane) * kWidth + i]; };
  for (int row = 0; row < kRows; ++row)
    for (int i = 0; i < kWidth; ++i) {
      const int kind = (i + row) % 5;
      for (int p = 0; p < 3; ++p)
        at(row, p, i) = kind == 0   ? uint8_t(40 * i + 7)                                   // grey
                        : kind == 1 ? uint8_t(background >> (8 * p))                        // the background
                        : kind == 2 ? uint8_t((background >> (8 * p)) + (p == 2 ? 1 : 0))  // but for blue
                                    : uint8_t(37 * i + 90 * p + 50 * row + kind);          // a colour
    }
  const uint8_t* const matrices[3] = {DefaultThresholdMatrix, DefaultThresholdMatrixGreen, DefaultThresholdMatrixBlue};
  at(1, 1, 6) = matrices[1][3 * 8 + 6];  // a green byte equal to its threshold (band row 3, column 9)
  const Bytes picture = BitmapBlock(11, kBlockBitmap, 9, BitmapDesc{2, kRows, kWidth - 2, 3, 8, kWidth, {}}, bits);
  for (const uint8_t matrix_width : {8, 3})
    for (const bool transparent : {false, true}) {
      SCOPED_TRACE(testing::Message() << "matrix " << int(matrix_width) << " transparent " << transparent);
      Open(kRenderPlanes3);
      setup_ = [&](RLRENDERER* r) { r->matrixWidth = matrix_width, r->originColumn = 5; };
      ASSERT_EQ(Play(BandList()
                         .Colors(transparent ? 1 : 2, 0, background)
                         .Row(2)
                         .Col(5)
                         .Select(11)
                         .Bitmap(1)
                         .EndList()
                         .bytes(),
                     {picture}),
                0);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 32; ++x) {
          uint32_t want = 7;  // white
          const int i = x - 5 + 2, row = y - 2;
          if (row >= 0 && row < kRows && x >= 5 && i < kWidth) {
            const uint8_t v[3] = {at(row, 0, i), at(row, 1, i), at(row, 2, i)};
            const bool grey = v[0] == v[1] && v[1] == v[2];
            const bool kept = !transparent || (v[0] | v[1] << 8 | v[2] << 16) != background;
            if (kept) {
              want = 0;
              const int cell = (y % 8) * matrix_width + (x + 5) % matrix_width;
              for (int p = 0; p < 3; ++p)
                if (v[p] >= matrices[grey ? 0 : p][cell]) want |= 1u << p;
            }
          }
          EXPECT_EQ(Px(x, y), want) << x << "," << y;
        }
    }
}

TEST_F(Blits, DoublingFollowsEdgesAndEnlargementsComeInChunks) {
  // 16 x 5: a black pixel alone at (5, 2), and first and last rows with
  // pixels at both ends.
  Open(kRenderMono);
  Bytes rows(20, 0);
  rows[0] = 0x80, rows[1] = 0x01;
  rows[8 + 0] = 0x04;
  rows[16 + 0] = 0x80, rows[16 + 1] = 0x01;
  const Bytes image = BitmapBlock(7, kBlockBitmap, 9, BitmapDesc{0, 5, 16, 1, 1, 4, {}}, rows);
  ASSERT_EQ(Play(BandList().Select(7).Bitmap(2).EndList().bytes(), {image}), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 34; ++x) {
      const bool corner = (y < 2 || y >= 8) && (x < 2 || (x >= 30 && x < 32));
      const bool block = y >= 4 && y < 6 && x >= 10 && x < 12;
      EXPECT_EQ(Px(x, y), corner || block ? 0u : 1u) << x << "," << y;
    }

  // Factor 3 on a three-plane 300 x 30 image: 900 x 90, drawn in chunks.
  Open(kRenderRGB24, 900, 90);
  Bytes planes(3 * 300 * 30);
  for (int y = 0; y < 30; ++y)
    for (int p = 0; p < 3; ++p)
      for (int x = 0; x < 300; ++x) planes[(y * 3 + p) * 300 + x] = static_cast<uint8_t>(x + 7 * y + 50 * p);
  const Bytes photo = BitmapBlock(8, kBlockBitmap, 9, BitmapDesc{0, 30, 300, 3, 8, 300, {}}, planes);
  ASSERT_EQ(Play(BandList().Colors(2, 0, 0xFFFFFF).Select(8).Bitmap(3).EndList().bytes(), {photo}), 0);
  for (int y : {0, 1, 2, 20, 21, 44, 89})
    for (int x : {0, 2, 3, 450, 899}) {
      const int sx = x / 3, sy = y / 3;
      const uint32_t expected = uint32_t(uint8_t(sx + 7 * sy)) | uint32_t(uint8_t(sx + 7 * sy + 50)) << 8 |
                                uint32_t(uint8_t(sx + 7 * sy + 100)) << 16;
      EXPECT_EQ(Px(x, y), expected) << x << "," << y;
    }

  // Factor 128 on a 1-bit 16 x 2 image makes exactly 65,536 bytes: split in
  // two chunks of one source row each, so it is drawn.
  Open(kRenderMono, 2048, 256);
  const Bytes wide = BitmapBlock(9, kBlockBitmap, 9, BitmapDesc{0, 2, 16, 1, 1, 2, {}}, {0xA0, 0x01, 0x05, 0x80});
  ASSERT_EQ(Play(BandList().Select(9).Bitmap(128).EndList().bytes(), {wide}), 0);
  for (int y : {0, 127, 128, 255})
    for (int x : {0, 127, 128, 256, 1920, 2047}) {
      const int sx = x / 128, sy = y / 128;
      const uint8_t byte = (sy == 0 ? Bytes{0xA0, 0x01} : Bytes{0x05, 0x80})[sx / 8];
      EXPECT_EQ(Px(x, y), (byte >> (7 - sx % 8)) & 1 ? 0u : 1u) << x << "," << y;
    }
}

TEST_F(Blits, AnEnlargementIsDrawnWhenItsChunkFillsSixtyFourKilobytesOrOneRowPassesThem) {
  // Factor 5 on a three-plane 873 x 3 image: one enlarged source row takes
  // 65,475 bytes, so each chunk's buffer with its header passes 64 KB.
  Open(kRenderRGB24, 4365, 15);
  Bytes planes(3 * 873 * 3);
  for (int y = 0; y < 3; ++y)
    for (int p = 0; p < 3; ++p)
      for (int x = 0; x < 873; ++x) planes[(y * 3 + p) * 873 + x] = static_cast<uint8_t>(x + 31 * y + 70 * p);
  const Bytes photo = BitmapBlock(8, kBlockBitmap, 9, BitmapDesc{0, 3, 873, 3, 8, 873, {}}, planes);
  ASSERT_EQ(Play(BandList().Colors(2, 0, 0xFFFFFF).Select(8).Bitmap(5).EndList().bytes(), {photo}), 0);
  for (int y : {0, 4, 5, 14})
    for (int x : {0, 4, 5, 2000, 4364}) {
      const int sx = x / 5, sy = y / 5;
      const uint32_t expected = uint32_t(uint8_t(sx + 31 * sy)) | uint32_t(uint8_t(sx + 31 * sy + 70)) << 8 |
                                uint32_t(uint8_t(sx + 31 * sy + 140)) << 16;
      EXPECT_EQ(Px(x, y), expected) << x << "," << y;
    }

  // Factor 109 on a 1-bit 600 x 2 image: one enlarged row is 891,075 bytes.
  Open(kRenderMono, 2048, 218);
  Bytes rows(2 * 76, 0);
  rows[0] = 0x80, rows[76 + 1] = 0x40;
  const Bytes wide = BitmapBlock(9, kBlockBitmap, 9, BitmapDesc{0, 2, 600, 1, 1, 76, {}}, rows);
  ASSERT_EQ(Play(BandList().Select(9).Bitmap(109).EndList().bytes(), {wide}), 0);
  for (int y : {0, 108, 109, 217})
    for (int x : {0, 108, 109, 1089, 1090, 1199, 2047}) {
      const bool black = y < 109 ? x < 109 : (x >= 981 && x < 1090);
      EXPECT_EQ(Px(x, y), black ? 0u : 1u) << x << "," << y;
    }

  // Factor 26,755 on a three-plane 2 x 1 image: one enlarged row would take
  // just over 4 GB, a size no block holds: the buffer cannot be had, and the
  // band's rendering fails without drawing.
  Open(kRenderRGB24);
  const Bytes dot = BitmapBlock(10, kBlockBitmap, 9, BitmapDesc{0, 1, 2, 3, 8, 2, {}}, Bytes(6, 0));
  EXPECT_EQ(Play(BandList().Colors(2, 0, 0xFFFFFF).Select(10).Bitmap(26755).EndList().bytes(), {dot}), kRPErrBlock);
  EXPECT_EQ(Px(0, 0), 0xFFFFFFu);
}

class BitmapObjects : public Raster {
 protected:
  // Plays a type-11 object (id 20) drawn at the visible rectangle's corner.
  int32_t Draw(const StretchRects& rects, const BitmapDesc& desc, const Bytes& bits) {
    return Play(BandList()
                    .Colors(2, 0, 0xFFFFFF)
                    .Row(rects.clip[1])
                    .Col(rects.clip[0])
                    .Select(20)
                    .Stretched()
                    .EndList()
                    .bytes(),
                {StretchBlock(20, rects, desc, bits)});
  }
};

TEST_F(BitmapObjects, UnscaledRgbIsSplitIntoPlanesWithBlackKeptAsInk) {
  Open(kRenderRGB24);
  // Blue, green, red; the second pixel pure black.
  const Bytes bits = {0x10, 0x20, 0x30, 0, 0, 0, 0xFF, 0x00, 0x80, 0, 0, 0};
  StretchRects r{{0, 0, 3, 1}, {0, 0, 3, 1}, {0, 0, 3, 1}, {2, 1, 5, 2}};
  r.dest = {2, 1, 5, 2};
  ASSERT_EQ(Draw(r, BitmapDesc{0, 1, 3, 1, 24, 12, {}}, bits), 0);
  EXPECT_EQ(Px(2, 1), 0x102030u);
  EXPECT_EQ(Px(3, 1), 0x010101u);
  EXPECT_EQ(Px(4, 1), 0xFF0080u);
  EXPECT_EQ(Px(5, 1), 0xFFFFFFu);
  EXPECT_EQ(Px(1, 1), 0xFFFFFFu);

  // A piece holding more rows than its clip: every stored row is split,
  // within the converted buffer.
  Clear();
  r.source = r.piece = {0, 0, 3, 2};
  r.dest = {2, 1, 5, 3};
  ASSERT_EQ(Draw(r, BitmapDesc{0, 2, 3, 1, 24, 12, {}}, Bytes(24, 0x33)), 0);
  EXPECT_EQ(Px(4, 2), 0x333333u);
}

TEST_F(BitmapObjects, ExactDoublingFollowsEdgesOtherEnlargementsReplicate) {
  // An 8 x 8 diagonal.
  Bytes rows(8 * 4, 0);
  for (int i = 0; i < 8; ++i) rows[4 * i] = uint8_t(0x80 >> i);
  const BitmapDesc desc{0, 8, 8, 1, 1, 4, {}};

  // 2 x 2: the doubler's rows, cut to the visible rectangle (10 x 7 at 3, 5).
  Open(kRenderMono, 32, 32);
  std::vector<uint8_t> doubled(16 * 2, 0);
  RLBITMAPDESC from{0, 8, 8, 1, 4, rows.data()};
  RLBITMAPDESC to{0, 16, 16, 1, 2, doubled.data()};
  RLDoubleMonoBitmap(&dc, from, to, false, 0, 8);
  ASSERT_EQ(Draw(StretchRects{{0, 0, 8, 8}, {0, 0, 16, 16}, {0, 0, 8, 8}, {3, 5, 13, 12}}, desc, rows), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool visible = x >= 3 && x < 13 && y >= 5 && y < 12;
      const uint32_t bit = (doubled[2 * y + x / 8] >> (7 - x % 8)) & 1;
      EXPECT_EQ(Px(x, y), visible ? 1 - bit : 1u) << x << "," << y;
    }

  // 2 x 3: plain replication, a staircase of 2 x 3 blocks.
  Open(kRenderMono, 32, 32);
  ASSERT_EQ(Draw(StretchRects{{0, 0, 8, 8}, {0, 0, 16, 24}, {0, 0, 8, 8}, {0, 0, 16, 24}}, desc, rows), 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Px(x, y), x / 2 == y / 3 ? 0u : 1u) << x << "," << y;

  // 3 -> 7 columns of 24-bit: runs of 2, 2 and 3.
  Open(kRenderRGB24);
  const Bytes rgb = {1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0};
  ASSERT_EQ(Draw(StretchRects{{0, 0, 3, 1}, {0, 0, 7, 2}, {0, 0, 3, 1}, {0, 0, 7, 2}},
                 BitmapDesc{0, 1, 3, 1, 24, 12, {}}, rgb),
            0);
  const uint32_t blue[] = {1, 1, 2, 2, 3, 3, 3};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Px(x, y), blue[x] << 16) << x << "," << y;
  EXPECT_EQ(Px(7, 0), 0xFFFFFFu);
}

TEST_F(BitmapObjects, ReductionsVoteAndAverage) {
  // 8 x 2 mono by 2 x 2: cells with 0, 1, 2 and 3 ones.
  Open(kRenderMono);
  const Bytes mono = {0b00100111, 0, 0, 0, 0b00000101, 0, 0, 0};
  ASSERT_EQ(Draw(StretchRects{{0, 0, 8, 2}, {0, 0, 4, 1}, {0, 0, 8, 2}, {0, 0, 4, 1}},
                 BitmapDesc{0, 2, 8, 1, 1, 4, {}}, mono),
            0);
  EXPECT_EQ(Row(0, 0, 5), "..##.");

  // 40 x 20 24-bit by 20 x 20: the truncated mean of each cell.
  Open(kRenderRGB24);
  Bytes rgb(120 * 20);
  uint32_t sum[2][3] = {};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = uint8_t((x * 7 + y * 13 + c * 90) % 251);
        rgb[y * 120 + x * 3 + c] = v;
        sum[x / 20][c] += v;
      }
  ASSERT_EQ(Draw(StretchRects{{0, 0, 40, 20}, {0, 0, 2, 1}, {0, 0, 40, 20}, {0, 0, 2, 1}},
                 BitmapDesc{0, 20, 40, 1, 24, 120, {}}, rgb),
            0);
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(Px(k, 0), sum[k][2] / 400 | (sum[k][1] / 400) << 8 | (sum[k][0] / 400) << 16) << k;
}

TEST_F(BitmapObjects, TheStoredRecordAndSelectionSurviveEveryBand) {
  Open(kRenderRGB24);
  store_ = OpenStore(layer_, type_);
  RLRENDERER* r = store_->renderer;
  Bytes record = StretchBlock(20, StretchRects{{0, 0, 4, 4}, {0, 0, 8, 8}, {0, 0, 4, 4}, {0, 2, 8, 6}},
                              BitmapDesc{0, 4, 4, 1, 24, 12, {}}, Bytes(48, 0x40));
  const Bytes stored = record;
  uint8_t other[sizeof(RPLBITMAPOBJ)] = {};
  r->play.stretched = RLObjectView{record.data(), uint32_t(record.size()), record.data() + 86};
  r->play.bitmap = RLObjectView{other, sizeof other, other};
  r->slots.blit = [](RLRENDERER* rr) -> int16_t {
    // The converted piece: the visible 8 x 4 as three planes.
    const uint8_t* d = rr->play.bitmap.record + 12;
    return d[6] == 3 && d[7] == 8 && rl::Get16(d + 2) == 4 && rl::Get16(d + 4) == 8 && rl::Get16(d + 8) == 8 &&
                   rr->play.bitmap.bits[0] == 0x40
               ? 0
               : -1;
  };
  for (int band = 0; band < 2; ++band) {
    EXPECT_EQ(RLDrawBitmapObject(r), 0) << band;
    EXPECT_EQ(record, stored) << band;
    EXPECT_EQ(r->play.bitmap.record, other) << band;
  }
  record.resize(100);  // rows passing the record
  r->play.stretched.size = 100;
  EXPECT_EQ(RLDrawBitmapObject(r), kRPErrRenderList);
}

int32_t FailingInit(REFINAREHANDLE**) { return -16; }

TEST_F(BitmapObjects, MarkedPiecesAreDoubledBeforeDrawing) {
  // A 6 x 6 image with a 2-pixel repeated edge, marked, drawn doubled 1:1.
  const auto value = [](int x, int y) { return uint8_t(16 * y + x + 1); };  // blue
  Bytes bordered(10 * 30, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) bordered[y * 30 + 3 * x] = value(std::clamp(x - 2, 0, 5), std::clamp(y - 2, 0, 5));
  StretchRects r{{0, 0, 10, 10}, {0, 0, 12, 12}, {0, 0, 10, 10}, {0, 0, 12, 12}};
  r.synthesis = 1;
  static const SynthesisOps fake{nullptr, nullptr, nullptr, nullptr, FakeSynthesisInit, FakeSynthesisDouble,
                                 FakeSynthesisDeInit};
  Open(kRenderRGB24);
  setup_ = [](RLRENDERER* rr) { rr->synthesisOps = &fake; };
  ASSERT_EQ(Draw(r, BitmapDesc{0, 10, 10, 1, 24, 30, {}}, bordered), 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(Px(x, y), uint32_t{value(x / 2, y / 2)} << 16) << x << "," << y;
  EXPECT_EQ(store_->renderer->synthesis, kFakeSynthesisHandle);

  // A failing start draws nothing and passes its status on.
  static const SynthesisOps failing{nullptr, nullptr, nullptr, nullptr, FailingInit, FakeSynthesisDouble,
                                    FakeSynthesisDeInit};
  Open(kRenderRGB24);
  setup_ = [](RLRENDERER* rr) { rr->synthesisOps = &failing; };
  EXPECT_NE(Draw(r, BitmapDesc{0, 10, 10, 1, 24, 30, {}}, bordered), 0);
  EXPECT_EQ(Px(0, 0), 0xFFFFFFu);
}

TEST(PixelTables, DoubleAndUnpack) {
  EXPECT_EQ(PixelDoubleTable[0x01], (std::array<uint8_t, 2>{0x00, 0x03}));
  EXPECT_EQ(PixelDoubleTable[0x80], (std::array<uint8_t, 2>{0xC0, 0x00}));
  EXPECT_EQ(PixelDoubleTable[0xA5], (std::array<uint8_t, 2>{0xCC, 0x33}));
  EXPECT_EQ(PixelUnpackTable[0xA5], (std::array<uint8_t, 8>{1, 0, 1, 0, 0, 1, 0, 1}));
}

}  // namespace

namespace {

// The step code of a slice line: run steps and slice-end adjustments, each
// -1, 0, 1 or 2 (2 only in damaged lists).
constexpr uint8_t StepCode(int sx, int sy, int ax, int ay) {
  return static_cast<uint8_t>((sx + 1) << 6 | (sy + 1) << 4 | (ax + 1) << 2 | (ay + 1));
}

uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// Lines that spend most of their pixels outside the band, some of them
// billions of steps long, with dashes, opaque gaps and grey levels; what
// each leaves (the band, the style phase and the diffusion errors) was
// recorded from the plotter that stepped every pixel, so a plotter that
// skips the outside must draw the same.
TEST_F(Raster, LinesMostlyOutsideTheBandDrawAsEveryPixelWereStepped) {
  struct Case {
    const char* name;
    std::function<BandList()> body;
    uint64_t hash[4];  // mono, three planes, index, RGB
  };
  const auto grey = [] { return BandList().Rop(0xF0).Colors(2, 0x808080, 0x404040); };
  const Case cases[] = {
      {"shallow, far left, dashed and opaque",
       [&] {
         return grey().Pen(1).Row(5).Col(-30000).Slice({StepCode(1, 0, 0, 1), 3, 0, -4, 6, 5, 30000, 20000, 32000, 3});
       },
       {0x72529119EEF87B31ull, 0x8FEA566F4ABDF261ull, 0x4CA371841F78B925ull, 0xDE92DB4E8280F8A5ull}},
      {"steep, wrapping both ways, custom dashes, mono grey",
       [&] {
         return grey().Pen(7).Dashes(0, {7, 0, 3, 11}).Phase(5).Row(-100).Col(-7).Slice(
             {StepCode(0, 1, 1, 0), 30000, 3, -2, 9, 17, 29, 30000, 30000, 30000});
       },
       {0xBD2B00286D0BBE0Eull, 0x23FBEBE0D019C0EEull, 0xE702B3AF922D8D00ull, 0x3FE69E0056835EC0ull}},
      {"backwards from the right, dash-dot",
       [&] {
         return grey().Pen(3).Phase(11).Row(20000).Col(30000).Slice(
             {StepCode(-1, 0, 0, -1), 20000, -5, -3, 4, 700, 9, 25000, -30000, -20000});
       },
       {0x624D8B82A6E375C9ull, 0xE3D70BF8B276EFB9ull, 0x46628344353D38C2ull, 0x37141A979784BFC2ull}},
      {"from inside out of the bottom and back, dotted",
       [&] {
         return grey().Pen(2).Row(3).Col(10).Slice({StepCode(0, 1, 1, 0), 40, 1, -1, 2, 12, 1, 32767, 40, 32767});
       },
       {0x9B2056173BA154CCull, 0xEAEAB2DE2858ACE4ull, 0xABCF13E4196098AAull, 0x20D37C16F1404A76ull}},
      {"diagonal runs, solid",
       [&] {
         return grey().Pen(0).Row(-20000).Col(-20000).Slice(
             {StepCode(1, 1, 1, 0), 2000, 0, -1, 1, 1, 1, 30000, 30000, 30000});
       },
       {0x867950189002DD63ull, 0xE5AF36D855EDAA63ull, 0x705E000D703E546Aull, 0xF7966736F45D2642ull}},
      {"damaged: double steps",
       [&] {
         return grey().Pen(1).Row(1).Col(-32768).Slice({StepCode(2, 0, 0, 2), 1000, 0, -1, 1, 3, 5, 32767, 100, 100})
             .Row(-30001).Col(9).Slice({StepCode(0, 2, 2, 0), 1000, 0, -1, 1, 3, 5, 32767, 100, 100});
       },
       {0x82554913587EC14Eull, 0x7D80E5F95AF737F2ull, 0xF1C8F84CE0FE2BB5ull, 0x2FC1295DEE4F8935ull}},
  };
  for (const Case& c : cases) {
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(t));
      Open(kTypes[t]);
      ASSERT_EQ(Play(c.body().EndList().bytes()), 0);
      const RLRENDERER& r = *store_->renderer;
      uint64_t h = Fnv(0xCBF29CE484222325ull, pixels_.data(), pixels_.size());
      h = Fnv(h, reinterpret_cast<const uint8_t*>(&r.play.stylePhase), sizeof r.play.stylePhase);
      h = Fnv(h, reinterpret_cast<const uint8_t*>(r.lineError), sizeof r.lineError);
      EXPECT_TRUE(std::any_of(pixels_.begin(), pixels_.end(), [](uint8_t v) { return v != 0xFF; }));
      EXPECT_EQ(h, c.hash[t]);
    }
  }
}

}  // namespace
