// 16-bit rectangles and the 180-degree turn of band rows.
#include <gtest/gtest.h>

#include <vector>

#include "engine/common/bitmap_mirror.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/rect16.h"

namespace {

TEST(Rect16, EmptyWhenRightOrBottomDoesNotPassTheStart) {
  struct Case {
    RECT16 r;
    bool empty;
  } cases[] = {
      {{0, 0, 1, 1}, false},       {{5, 5, 5, 9}, true},     {{5, 5, 9, 5}, true},
      {{-3, -3, -2, -2}, false},   {{10, 0, 2, 4}, true},    {{0, 0, 32767, 32767}, false},
      {{-32768, 0, 32767, 1}, false},
  };
  // The last case spans -32768 to 32767, a width of 65535 that 16-bit arithmetic would take for
  // -1, and so for an empty rectangle.
  for (const Case& c : cases) EXPECT_EQ(IsRect16Empty(c.r) != 0, c.empty) << c.r.left << "," << c.r.right;
  RECT16 r{1, 2, 3, 4};
  RECT16& same = SetRect16Empty(r);
  EXPECT_EQ(&same, &r);
  EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
}

// A bitmap over the test's own bytes.
struct Bits {
  Bits(uint16_t width, uint16_t height, uint8_t planes, uint8_t bpp) {
    h.width = width;
    h.height = height;
    h.planes = planes;
    h.bitsPixel = bpp;
    // Rounds the bits up to bytes, then the bytes up to a multiple of 4: 10 pixels of 1 bit give
    // 17 / 8 = 2 bytes, then 4.
    h.widthBytes = uint16_t(((width * bpp + 7) / 8 + 3) & ~3);
    bytes.assign(size_t(h.widthBytes) * planes * height, 0);
    h.bits = bytes.data();
  }
  // The planes of a row lie together: with 3 planes, row 1, plane 2 starts at (1 * 3 + 2) *
  // widthBytes.
  uint8_t* Row(int r, int plane = 0) { return bytes.data() + (size_t(r) * h.planes + plane) * h.widthBytes; }
  // Pixel x of a one-bit row, most significant bit first.
  int Pixel(int r, int x, int plane = 0) { return (Row(r, plane)[x / 8] >> (7 - x % 8)) & 1; }
  void SetPixel(int r, int x, int v, int plane = 0) {
    uint8_t& b = Row(r, plane)[x / 8];
    // Pixel 10 is bit 0x20 of byte 1.
    b = uint8_t(v ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
  }
  DEVBITMAP h{};
  std::vector<uint8_t> bytes;
};

TEST(MirrorBitmapRows, AOneBitRowOfTenPixelsKeepsThemInTheFirstTenPositionsReversed) {
  Bits b(10, 1, 1, 1);
  // Packed, these pixels are the bytes D1 80. Turned, they are 62 FF, the last six bits being the
  // white padding.
  const int pattern[10] = {1, 1, 0, 1, 0, 0, 0, 1, 1, 0};
  for (int x = 0; x < 10; ++x) b.SetPixel(0, x, pattern[x]);
  int st = -1;
  BITMAP_OBJ obj(&b.h, &st);
  ASSERT_EQ(st, 0);
  MirrorBitmapRows(&obj, 1);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(b.Pixel(0, x), pattern[9 - x]) << x;
  for (int x = 10; x < 16; ++x) EXPECT_EQ(b.Pixel(0, x), 1) << "padding " << x << " is white";
  EXPECT_EQ(b.Row(0)[2], 0) << "bytes past the row are not touched";
}

TEST(MirrorBitmapRows, EachBitLandsOppositeForEveryPadding) {
  // Widths on both sides of the 8-bit and 16-bit boundaries, where the shift that closes the
  // padding gap differs.
  for (uint16_t width : {1, 7, 8, 9, 15, 16, 17, 31}) {
    SCOPED_TRACE(width);
    Bits b(width, 2, 2, 1);
    for (int r = 0; r < 2; ++r)
      for (int p = 0; p < 2; ++p)
        for (int x = 0; x < width; ++x) b.SetPixel(r, x, (x * 7 + r * 3 + p) % 3 == 0, p);
    // The copy's h.bits still points at b's bytes, but Pixel reads through the copy's own vector
    // and so sees the old pixels.
    const Bits before = b;
    int st = -1;
    BITMAP_OBJ obj(&b.h, &st);
    MirrorBitmapRows(&obj, 2);
    // Pixel is not a const method, so it cannot be called on before.
    Bits was = before;
    for (int r = 0; r < 2; ++r)
      for (int p = 0; p < 2; ++p)
        for (int x = 0; x < width; ++x) ASSERT_EQ(b.Pixel(r, x, p), was.Pixel(1 - r, width - 1 - x, p)) << r << p << x;
  }
}

TEST(MirrorBitmapRows, ThreeRowsExchangeTheOuterRowsAndTurnTheMiddleOne) {
  // Four rows for a count of three: the fourth shows whether the turn keeps to its count.
  Bits b(5, 4, 3, 8);
  for (int r = 0; r < 4; ++r)
    for (int p = 0; p < 3; ++p)
      for (int x = 0; x < 5; ++x) b.Row(r, p)[x] = uint8_t(r * 100 + p * 10 + x);
  b.Row(0)[5] = 0xEE;  // row padding stays
  int st = -1;
  BITMAP_OBJ obj(&b.h, &st);
  MirrorBitmapRows(&obj, 3);
  for (int p = 0; p < 3; ++p)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(b.Row(0, p)[x], 200 + p * 10 + (4 - x));
      EXPECT_EQ(b.Row(1, p)[x], 100 + p * 10 + (4 - x));
      EXPECT_EQ(b.Row(2, p)[x], 0 + p * 10 + (4 - x));
      // 300 does not fit a byte, so row 3 was filled modulo 256, starting at 44; the cast makes
      // the expected value wrap alike.
      EXPECT_EQ(b.Row(3, p)[x], uint8_t(300 + p * 10 + x)) << "row 3 is beyond the count";
    }
  EXPECT_EQ(b.Row(0)[5], 0xEE);
}

TEST(MirrorBitmapRows, LeavesAloneWhatItCannotTurn) {
  Bits b(4, 2, 1, 8);
  for (size_t i = 0; i < b.bytes.size(); ++i) b.bytes[i] = uint8_t(i);
  const std::vector<uint8_t> before = b.bytes;
  int st = -1;
  BITMAP_OBJ obj(&b.h, &st);
  MirrorBitmapRows(&obj, 3);  // more rows than the bitmap has
  MirrorBitmapRows(nullptr, 1);
  // obj works on b.h itself, so a change made after construction reaches the next call.
  b.h.planes = 0;
  MirrorBitmapRows(&obj, 2);
  // The plane count is put back so that the depth of 4 bits is the one thing wrong in the last
  // call.
  b.h.planes = 1;
  b.h.bitsPixel = 4;
  MirrorBitmapRows(&obj, 2);
  EXPECT_EQ(b.bytes, before);
}

}  // namespace
