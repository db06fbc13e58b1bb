// The band renderer driving the real halftoning library: a page of bands
// through VPReceiveBitmaps reaches the encapsulator as halftoned rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/tests/render_fixture.h"

namespace {

using rendertest::ModeBuilder;
using rendertest::RenderTest;

class RealHalftoning : public RenderTest {
 protected:
  bool UseFake() const override { return false; }
};

int Dots(const std::vector<uint8_t>& row, size_t from_bit, size_t to_bit) {
  int n = 0;
  for (size_t x = from_bit; x < to_bit && x / 8 < row.size(); ++x) n += (row[x / 8] >> (7 - x % 8)) & 1;
  return n;
}

TEST_F(RealHalftoning, APageOfBandsBecomesHalftonedRows) {
  constexpr uint16_t kWidth = 64, kBand = 16, kBands = 3;
  MakeColour(kWidth, kBand, 3, 8);
  MakeBlack(2 * kWidth, 2 * kBand);
  ModeBuilder m;
  m.Black(600, 600).Colour(300, 300, 64).Plane(0, 0, 600, 600, 1);
  for (int i = 1; i < 4; ++i) m.Plane(i, uint32_t(i), 300, 300, 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(StartPage(m.mode, 300, 300, 600, 600), 0);

  for (uint16_t band = 0; band < kBands; ++band) {
    colour->FillBits(0xFF);
    black->FillBits(0xFF);
    // A mid-tone cyan block over pixels 16-47 of every row; the black band
    // holds a solid bar over its pixels 8-23 on the band's first rows.
    for (uint32_t y = 0; y < kBand; ++y) std::memset(Row(colour.get(), y, 0) + 16, 128, 32);
    for (uint32_t y = 0; y < 4; ++y) std::memset(Row(black.get(), y) + 1, 0x00, 2);
    ASSERT_EQ(Band(uint16_t(band * kBand), 300, 300, 600, 600), 0) << band;
    if (band == 1) {
      ASSERT_EQ(VPReceiveBlankBand(vp, &job, 96), 0);
    }
  }
  ASSERT_EQ(EndPage(), 0);
  ASSERT_EQ(Close(), 0);

  auto& rows = Rows();
  ASSERT_EQ(rows.size(), size_t(kBands * kBand));
  int cyan_inside = 0, cyan_outside = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& r = rows[i];
    EXPECT_EQ(r.planes, 5);
    EXPECT_EQ(r.firstColour, 2);
    ASSERT_EQ(r.value, 4);
    ASSERT_EQ(r.sent.size(), 5u);
    EXPECT_EQ(r.sent[0].bytes.size(), 16u);
    EXPECT_EQ(r.sent[2].bytes.size(), 8u);
    const std::vector<uint8_t>& cyan = r.sent[2].bytes;
    cyan_inside += Dots(cyan, 16, 48);
    cyan_outside += Dots(cyan, 0, 16) + Dots(cyan, 48, 64);
    // The black bar reaches both black rows of the band's first two groups.
    if (i % kBand < 2) {
      for (size_t k = 0; k < 2; ++k) EXPECT_EQ(rows[i].sent[k].bytes[1] & rows[i].sent[k].bytes[2], 0xFF);
    }
  }
  const int area = int(rows.size()) * 32;
  EXPECT_EQ(cyan_outside, 0);
  // A mid tone: dithered, neither empty nor solid.
  EXPECT_GT(cyan_inside, area / 5);
  EXPECT_LT(cyan_inside, area * 4 / 5);
}

}  // namespace
