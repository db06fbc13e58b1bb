// Pixel generation on hand-built worlds: the ink bytes and dirty spans each
// generator writes, row-to-row reuse, and rows whose widths are not
// multiples of 4 or 8 (every buffer here is exactly as long as its row, so
// the sanitizer sees any byte read or written past it).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "halftone/ht_colormap.h"
#include "halftone/ht_pixels.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using namespace dotscrn;

// Map entry (i, j, k) holds black 15 (16 - i), cyan 15 (16 - j), magenta
// 15 (16 - k) and yellow (16 - i) + (16 - j) + (16 - k); white holds none.
// A colour whose components are 16 n + 15 falls exactly on node n + 1 of
// every axis, so its inks can be read off by hand.
std::vector<uint8_t> LatticeMap() {
  std::vector<uint8_t> map(kMapSize);
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 17; ++j)
      for (int k = 0; k < 17; ++k) {
        uint8_t* e = map.data() + MapOffset(i, j, k);
        e[kInkBlack] = uint8_t(15 * (16 - i)), e[kInkCyan] = uint8_t(15 * (16 - j));
        e[kInkMagenta] = uint8_t(15 * (16 - k)), e[kInkYellow] = uint8_t(48 - i - j - k);
      }
  return map;
}

uint8_t Node(int n) { return uint8_t(16 * n + 15); }  // lands on lattice node n + 1

// A world with its tables, contone rows and input rows, all owned here.
class Generator : public testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<THTWorld>();
    offsets_ = ht_test::BuiltTable(kResInterpOffsets);
    ASSERT_EQ(offsets_.size(), kInterpSize);
    map_ = LatticeMap();
    cache_.assign(kColorCacheSize / 4, 0);
    cache_[0] = 0xFFFFFFFF;
    THTBandTables& bt = w_->bandTables;
    bt.colorMap = map_.data();
    bt.interpOffsets = reinterpret_cast<const uint16_t*>(offsets_.data());
    bt.colorCache = cache_.data();
    w_->configuration.algorithm = kHTErrorDiffusion;
  }

  // Four inks at the given scales across; the input is `width` pixels wide
  // and so is every contone row (times its scale).
  void FourInks(uint16_t width, uint16_t k_scale = 1, uint16_t c_scale = 1) {
    w_->inkSet = kHTInkFour;
    w_->configuration.dyeCount = 4;
    w_->kScaleX = k_scale, w_->cScaleX = c_scale;
    for (int p = 0; p < 4; ++p) Contone(p, uint16_t(width * (p == 0 ? k_scale : c_scale)));
    width_ = width;
  }
  void Contone(int p, uint16_t bytes) {
    rows_[p].assign(bytes, 0xEE);  // stale bytes from rows long gone
    w_->planes[p].row = rows_[p].data();
    w_->planes[p].width = bytes;
  }

  // Chunky input: pixel x gets colour(x); the three rows are separate
  // buffers of exactly `width` bytes.
  template <typename F>
  void ChunkyRow(F colour, int slot = 0) {
    auto& in = input_[slot];
    for (int q = 0; q < 3; ++q) in.bytes[q].assign(width_, 255);
    for (uint16_t x = 0; x < width_; ++x) {
      const uint32_t c = colour(x);
      for (int q = 0; q < 3; ++q) in.bytes[q][x] = uint8_t(c >> (8 * q));
    }
    for (int q = 0; q < 3; ++q) in.chunky.plane[q] = THTPlane{in.bytes[q].data(), width_, 0, width_, 1};
    w_->bandTables.inputRow = &in.chunky;
  }
  void Span(uint32_t x0, uint32_t width) {
    w_->bandTables.spanPixel = x0;
    w_->bandTables.spanWidth = uint16_t(width);
  }
  std::vector<uint8_t> Bytes(int p, size_t from, size_t count) const {
    return std::vector<uint8_t>(rows_[p].begin() + from, rows_[p].begin() + from + count);
  }

  std::unique_ptr<THTWorld> w_;
  std::vector<uint8_t> map_, offsets_;
  std::vector<uint32_t> cache_;
  std::vector<uint8_t> rows_[6];
  struct Input {
    std::vector<uint8_t> bytes[3];
    THTChunky chunky{};
  } input_[2];
  uint16_t width_ = 0;
};

TEST_F(Generator, WritesTheMapsInksScaledAcrossAndMarksTheSpan) {
  FourInks(40, 2, 1);
  ChunkyRow([](uint16_t x) { return x >= 16 && x < 24 ? PackInks(Node(3), Node(7), Node(1), 0) : 0xFFFFFFu; });
  Span(16, 8);
  for (auto generate : {ChunkyGenerator, ChunkyDirectGenerator}) {
    ASSERT_EQ(generate(w_.get(), nullptr), kHTOk);
    // Colour (node 4, node 8, node 2): black 180, cyan 120, magenta 210,
    // yellow 12 + 8 + 14.
    EXPECT_EQ(Bytes(0, 32, 16), std::vector<uint8_t>(16, 180));
    EXPECT_EQ(w_->planes[0].dirtyStart, 32);
    EXPECT_EQ(w_->planes[0].dirtyCount, 16);
    EXPECT_EQ(Bytes(1, 16, 8), std::vector<uint8_t>(8, 120));
    EXPECT_EQ(Bytes(2, 16, 8), std::vector<uint8_t>(8, 210));
    EXPECT_EQ(Bytes(3, 16, 8), std::vector<uint8_t>(8, 34));
    EXPECT_EQ(w_->planes[3].dirtyStart, 16);
    EXPECT_EQ(w_->planes[3].dirtyCount, 8);
    EXPECT_EQ(rows_[0][31], 0xEE);  // outside the span nothing is written
    EXPECT_EQ(rows_[0][48], 0xEE);
    w_->bandTables.prevInput[0] = nullptr;
  }
}

// Every pixel of a span is converted, also the one to three after the last
// whole group of four, and a span that runs past a row is cut to it.
TEST_F(Generator, ConvertsEveryPixelOfARowOfAnyWidth) {
  for (uint16_t width : {1, 2, 3, 5, 13, 19}) {
    FourInks(width);
    ChunkyRow([](uint16_t x) { return PackInks(Node(x % 16), Node(2), Node(15 - x % 16), 0); });
    Span(0, width + 8u);
    ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
    for (uint16_t x = 0; x < width; ++x) {
      EXPECT_EQ(rows_[0][x], 15 * (15 - x % 16)) << width << " " << x;
      EXPECT_EQ(rows_[2][x], 15 * (x % 16)) << width << " " << x;
    }
    // Whole bytes of output, but never past the row.
    EXPECT_EQ(w_->planes[1].dirtyCount, width);
    w_->bandTables.prevInput[0] = nullptr;
  }
}

TEST_F(Generator, CachedAndDirectGeneratorsGiveTheSameBytes) {
  map_ = ht_test::BuiltTable(352);
  w_->bandTables.colorMap = map_.data();
  FourInks(501, 2, 2);
  std::mt19937 rng(7);
  std::vector<uint32_t> colours(501);
  for (auto& c : colours) c = rng() & 0xFFFFFF;
  for (int row = 0; row < 3; ++row) {
    ChunkyRow([&](uint16_t x) { return x % 7 == 0 ? colours[x] : colours[(x / 5 + row) % 501]; });
    Span(0, 501);
    ASSERT_EQ(ChunkyGenerator(w_.get(), nullptr), kHTOk);
    std::vector<uint8_t> cached[4];
    for (int p = 0; p < 4; ++p) cached[p] = rows_[p];
    for (int p = 0; p < 4; ++p) std::fill(rows_[p].begin(), rows_[p].end(), 0xEE);
    w_->bandTables.prevInput[0] = nullptr;
    ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(rows_[p], cached[p]) << "plane " << p << " row " << row;
    // Both are the interpolation of the colour map.
    for (uint16_t x = 0; x < 501; x += 50) {
      const uint32_t c = input_[0].bytes[0][x] | input_[0].bytes[1][x] << 8 | input_[0].bytes[2][x] << 16;
      const uint32_t inks = Interpolate(map_.data(), reinterpret_cast<const uint16_t*>(offsets_.data()), uint8_t(c),
                                        uint8_t(c >> 8), uint8_t(c >> 16));
      EXPECT_EQ(rows_[0][2 * x], uint8_t(inks)) << x;
      EXPECT_EQ(rows_[3][2 * x + 1], uint8_t(inks >> 24)) << x;
    }
    w_->bandTables.prevInput[0] = nullptr;
  }
}

// Groups of four that equal the previous row's input keep their bytes; a
// span reaching beyond the previous one has those bytes cleared first.
TEST_F(Generator, ReusesGroupsThatEqualThePreviousRow) {
  FourInks(32);
  const auto blue = [](uint16_t x) { return x >= 8 && x < 24 ? PackInks(Node(0), Node(0), Node(15), 0) : 0xFFFFFFu; };
  ChunkyRow(blue, 0);
  Span(8, 16);
  ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(w_->bandTables.prevSpanPixel, 8u);
  EXPECT_EQ(w_->bandTables.prevInput[0], input_[0].bytes[0].data());
  // Mark the converted bytes; an identical row (in other buffers) must leave
  // every one of them.
  std::fill(rows_[1].begin() + 8, rows_[1].begin() + 24, 0x55);
  ChunkyRow(blue, 1);
  ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(Bytes(1, 8, 16), std::vector<uint8_t>(16, 0x55));

  // The next row starts 8 pixels earlier and changes pixel 13: the new
  // pixels 0-7 are white and stay cleared, group 12-15 is converted again.
  ChunkyRow([&](uint16_t x) { return x == 13 ? PackInks(Node(1), Node(1), Node(1), 0) : blue(x); }, 0);
  Span(0, 24);
  ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(Bytes(1, 0, 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(Bytes(1, 8, 4), std::vector<uint8_t>(4, 0x55));
  EXPECT_EQ(Bytes(1, 12, 4), (std::vector<uint8_t>{225, 210, 225, 225}));
  EXPECT_EQ(Bytes(1, 16, 8), std::vector<uint8_t>(8, 0x55));
}

TEST_F(Generator, UnequalResolutionsAlternateTheLevelTables) {
  std::vector<uint8_t> t1(256), t2(256);
  for (int v = 0; v < 256; ++v) t1[v] = uint8_t(v / 2), t2[v] = uint8_t(255 - v);
  w_->bandTables.kLevelCopies[0] = t1.data(), w_->bandTables.kLevelCopies[1] = t2.data();
  w_->kAniso = 1;
  for (uint16_t scale : {1, 2, 4}) {
    FourInks(8, scale, 1);
    ChunkyRow([](uint16_t) { return PackInks(Node(5), Node(0), Node(0), 0); });  // black 150
    Span(0, 8);
    ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
    for (size_t column = 0; column < 8u * scale; ++column)
      EXPECT_EQ(rows_[0][column], column % 2 ? 105 : 75) << scale << " " << column;
    EXPECT_EQ(rows_[1][0], 225);  // cyan has equal resolutions
    w_->bandTables.prevInput[0] = nullptr;
  }
}

TEST_F(Generator, OrderedDitherTrimsTheSpanAndDiffusionKeepsIt) {
  FourInks(64);
  // Ink in pixels 20-27 only; the span says 8-40.
  ChunkyRow([](uint16_t x) { return x >= 20 && x < 28 ? PackInks(Node(4), Node(4), Node(4), 0) : 0xFFFFFFu; });
  for (auto [algorithm, start, count] : {std::tuple{kHTBayer, 16, 16}, {kHTErrorDiffusion, 8, 32}}) {
    w_->configuration.algorithm = algorithm;
    Span(8, 32);
    ASSERT_EQ(ChunkyDirectGenerator(w_.get(), nullptr), kHTOk);
    EXPECT_EQ(w_->planes[1].dirtyStart, start) << algorithm;
    EXPECT_EQ(w_->planes[1].dirtyCount, count) << algorithm;
    w_->bandTables.prevInput[0] = nullptr;
  }
}

TEST_F(Generator, IndexedAnd32BitInputAndBlackOnlySets) {
  // Black only: one plane, from the palette.
  w_->inkSet = kHTInkBlack;
  w_->configuration.dyeCount = 1;
  w_->kScaleX = 2;
  Contone(0, 22);
  std::vector<uint32_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = PackInks(uint8_t(i), 1, 2, 3);
  w_->bandTables.palettePointer = palette.data();
  std::vector<uint8_t> indexes = {0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 200};
  THTIndex8 index{{indexes.data(), 11, 0, 11, 1}};
  w_->bandTables.inputRow = &index;
  Span(0, 11);
  ASSERT_EQ(IndexedGenerator(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(rows_[0], (std::vector<uint8_t>{0, 0, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 200, 200}));
  EXPECT_EQ(w_->planes[0].dirtyCount, 22);

  // 32-bit pixels carry the colour in bytes 1 to 3.
  FourInks(5);
  std::vector<uint8_t> pixels;
  for (int x = 0; x < 5; ++x) pixels.insert(pixels.end(), {0x00, Node(x), Node(2), Node(0)});
  THTRGB32 rgb{{pixels.data(), 5, 0, 5, 4}};
  w_->bandTables.inputRow = &rgb;
  Span(0, 5);
  ASSERT_EQ(Rgb32Generator(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(rows_[0], (std::vector<uint8_t>{225, 210, 195, 180, 165}));
  EXPECT_EQ(rows_[1], std::vector<uint8_t>(5, 195));
  EXPECT_EQ(rows_[2], std::vector<uint8_t>(5, 225));
}

TEST_F(Generator, MissingTablesOrRowsFailWithoutTouchingAnything) {
  FourInks(16);
  ChunkyRow([](uint16_t) { return 0u; });
  Span(0, 16);
  w_->bandTables.colorMap = nullptr;  // a product without a print mode
  EXPECT_EQ(ChunkyGenerator(w_.get(), nullptr), kHTError);
  EXPECT_EQ(rows_[0], std::vector<uint8_t>(16, 0xEE));
  w_->bandTables.colorMap = map_.data();
  w_->bandTables.inputRow = nullptr;
  EXPECT_EQ(ChunkyGenerator(w_.get(), nullptr), kHTError);
  w_->pixelGenerator = kHTGenNone;
  EXPECT_EQ(GeneratePixels(w_.get(), nullptr), kHTError);
}

// Media table entry (i, j, k): three amounts 8 i, 8 j and 8 k + 1, at bits
// 20, 10 and 0; the lookup follows the lattice linearly inside a cell.
std::vector<uint32_t> LinearMediaTable() {
  std::vector<uint32_t> t(9 * 9 * 9);
  for (uint32_t i = 0; i < 9; ++i)
    for (uint32_t j = 0; j < 9; ++j)
      for (uint32_t k = 0; k < 9; ++k) t[(i * 9 + j) * 9 + k] = (8 * i) << 20 | (8 * j) << 10 | (8 * k + 1);
  return t;
}

std::tuple<uint32_t, uint32_t, uint32_t> Amounts(uint32_t v) { return {v >> 16, (v >> 8) & 0xFF, v & 0xFF}; }

TEST(MediaLookup, HalvesTheCellTowardTheColour) {
  const auto table = LinearMediaTable();
  for (auto [a, b, c] : {std::tuple{0, 0, 0}, {31, 64, 100}, {254, 1, 130}, {77, 200, 13}})
    EXPECT_EQ(Amounts(MediaLookup(table.data(), uint8_t(a), uint8_t(b), uint8_t(c))),
              std::tuple(uint32_t(a / 4), uint32_t(b / 4), uint32_t(c / 4 + 1)))
        << a << " " << b << " " << c;
  EXPECT_EQ(MediaLookup(table.data(), 255, 255, 255), 0u);
  EXPECT_EQ(MediaLookup(nullptr, 1, 2, 3), 0xFFFFFFu);
}

// Full amounts: sixteen corners of 255 must not run into the next amount.
TEST(MediaLookup, FullAmountsKeepApart) {
  auto entry = [](uint32_t first, uint32_t second, uint32_t third) { return first << 20 | second << 10 | third; };
  // Every corner full: every colour gives full amounts.
  const std::vector<uint32_t> full(9 * 9 * 9, entry(255, 255, 255));
  for (auto [a, b, c] : {std::tuple{0, 0, 0}, {30, 30, 30}, {100, 7, 250}, {254, 254, 254}})
    EXPECT_EQ(Amounts(MediaLookup(full.data(), uint8_t(a), uint8_t(b), uint8_t(c))), std::tuple(255u, 255u, 255u))
        << a << " " << b << " " << c;
  // Only the far corner (1, 1, 1) of the first cell inked: at (30, 30, 30),
  // fifteen sixteenths of the way along the diagonal, 255 gives 239 and 128
  // gives 120.
  std::vector<uint32_t> corner(9 * 9 * 9, 0);
  corner[81 + 9 + 1] = entry(255, 0, 128);
  EXPECT_EQ(Amounts(MediaLookup(corner.data(), 30, 30, 30)), std::tuple(239u, 0u, 120u));
  EXPECT_EQ(Amounts(MediaLookup(corner.data(), 31, 31, 31)), std::tuple(239u, 0u, 120u));  // bit 0 is not read
  EXPECT_EQ(Amounts(MediaLookup(corner.data(), 0, 0, 0)), std::tuple(0u, 0u, 0u));
}

// Any amounts, against the halving done one amount at a time in plain
// integers.
TEST(MediaLookup, AnyAmountsFollowTheHalving) {
  std::mt19937 rng(29);
  std::vector<uint32_t> table(9 * 9 * 9);
  for (auto& e : table) e = (rng() & 0xFF) << 20 | (rng() & 0xFF) << 10 | (rng() & 0xFF);
  auto model = [&](int a, int b, int c) {
    uint32_t out[3];
    for (int amount = 0; amount < 3; ++amount) {
      const int shift = 20 - 10 * amount;
      int corner[8];
      for (int n = 0; n < 8; ++n) {
        const int i = (a >> 5) + (n & 1), j = (b >> 5) + (n >> 1 & 1), k = (c >> 5) + (n >> 2 & 1);
        corner[n] = int(table[size_t((i * 9 + j) * 9 + k)] >> shift & 0xFF);
      }
      for (int bit = 4; bit >= 1; --bit) {
        const int kept = corner[(a >> bit & 1) | (b >> bit & 1) << 1 | (c >> bit & 1) << 2];
        for (int& v : corner) v += kept;
      }
      out[amount] = uint32_t(corner[0] / 16);
    }
    return std::tuple(out[0], out[1], out[2]);
  };
  for (int n = 0; n < 2000; ++n) {
    const int a = int(rng() % 256), b = int(rng() % 256), c = int(rng() % 255);
    ASSERT_EQ(Amounts(MediaLookup(table.data(), uint8_t(a), uint8_t(b), uint8_t(c))), model(a, b, c))
        << a << " " << b << " " << c;
  }
}

TEST_F(Generator, SixInksFollowTheRastersDyeOrder) {
  const auto cmy = LinearMediaTable();
  std::vector<uint32_t> light_k(9 * 9 * 9, 100u << 20 | 50u << 10 | 7u);  // constant: 100, 50, 7
  w_->bandTables.mediaTables[0] = cmy.data();
  w_->bandTables.mediaTables[1] = light_k.data();
  w_->inkSet = kHTInkSix;
  w_->configuration.dyeCount = 6;
  w_->configuration.inputFormat = kHTInputChunky;
  w_->kScaleX = 1, w_->cScaleX = 2;
  THTDye dyes[6] = {ht_test::Dye(kHTDyeYHigh, 2, 600, 600), ht_test::Dye(kHTDyeKHigh, 2, 300, 300),
                    ht_test::Dye(kHTDyeCLow, 2, 600, 600),  ht_test::Dye(kHTDyeMHigh, 2, 600, 600),
                    ht_test::Dye(kHTDyeMLow, 2, 600, 600),  ht_test::Dye(kHTDyeCHigh, 2, 600, 600)};
  THTRaster raster{dyes, nullptr, 6, 6, 0, 300};
  w_->raster = &raster;
  width_ = 6;
  for (int p = 0; p < 6; ++p) Contone(p, p == 1 ? 6 : 12);
  ChunkyRow([](uint16_t x) { return x < 5 ? PackInks(40, 80, 120, 0) : 0xFFFFFFu; });
  Span(0, 6);
  ASSERT_EQ(SixInkGenerator(w_.get(), nullptr), kHTOk);
  EXPECT_EQ(Bytes(0, 0, 12), (std::vector<uint8_t>{31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 0, 0}));  // yellow
  EXPECT_EQ(Bytes(1, 0, 6), (std::vector<uint8_t>{7, 7, 7, 7, 7, 0}));                               // black
  EXPECT_EQ(rows_[2][0], 100);                                                                       // light cyan
  EXPECT_EQ(rows_[3][0], 20);                                                                        // magenta
  EXPECT_EQ(rows_[4][0], 50);                                                                        // light magenta
  EXPECT_EQ(rows_[5][0], 10);                                                                        // cyan
  EXPECT_EQ(w_->planes[0].dirtyCount, 12);
  EXPECT_EQ(w_->planes[1].dirtyCount, 6);
}

}  // namespace
