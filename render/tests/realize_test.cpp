// Physical pens, brushes and fonts of the recorder.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/common/bitmap_obj.h"
#include "platform/win/global_memory.h"
#include "render/bitmap_writer.h"
#include "render/rb_objects.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

// A logical brush of 16 bytes.
Bytes LogicalBrush(uint16_t style, uint32_t colour, uint16_t hatch = 0) {
  Bytes b;
  Put(b, style, 2);
  Put(b, colour, 4);
  Put(b, hatch, 2);
  Put(b, 0x11111111, 4);
  Put(b, 0, 4);
  return b;
}

// A pattern bitmap in a global memory block, its handle in the brush's
// hatch field.
class PatternBitmap {
 public:
  PatternBitmap(uint8_t planes, uint8_t bits_pixel, const Bytes& pixels, uint16_t width_bytes) : pixels_(pixels) {
    handle_ = win::GlobalAlloc(win::kGhnd, sizeof(DEVBITMAP));
    auto* bm = static_cast<DEVBITMAP*>(win::GlobalLock(handle_));
    bm->width = 8, bm->height = 8, bm->widthBytes = width_bytes;
    bm->planes = planes, bm->bitsPixel = bits_pixel;
    bm->bits = pixels_.data();
    win::GlobalUnlock(handle_);
  }
  ~PatternBitmap() { win::GlobalFree(handle_); }
  uint16_t handle() const { return static_cast<uint16_t>(handle_); }

 private:
  Bytes pixels_;
  win::HGlobal handle_;
};

class Realize : public RenderTest {
 protected:
  uint32_t Brush(const Bytes& logical, RBPHYSBRUSH* out) {
    return RBRealizeObject(&recorder, &dc, 2, logical.data(), out, nullptr);
  }
};

TEST_F(Realize, SizesAndDeletion) {
  OpenRecorder(Layer(3, 100, 50));
  const Bytes pen(16, 1);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, 1, pen.data(), nullptr, nullptr), 56u);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, 2, LogicalBrush(0, 0).data(), nullptr, nullptr), 40u);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, -1, pen.data(), nullptr, nullptr), 56u);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, 3, pen.data(), nullptr, nullptr), 0u);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, 7, pen.data(), nullptr, nullptr), 0u);
}

TEST_F(Realize, PensKeepTheirLayout) {
  OpenRecorder(Layer(3, 100, 50));
  Bytes logical;
  Put(logical, 2, 4);
  Put(logical, 1, 4);
  Put(logical, 0, 4);
  Put(logical, 0x00123456, 4);
  uint8_t out[56];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(RBRealizeObject(&recorder, &dc, 1, logical.data(), out, nullptr), 56u);
  EXPECT_EQ(Bytes(out, out + 16), logical);
  EXPECT_EQ(rl::Get16(out + 28), 0);
  EXPECT_EQ(rl::Get32(out + 30), 0x00123456u);
  EXPECT_EQ(rl::Get32(out + 44), 0u);
  EXPECT_EQ(rl::Get32(out + 48), 0u);
  EXPECT_EQ(rl::Get32(out + 52), 0u);
  EXPECT_EQ(out[16], 0xEE);  // bytes not named are left alone
}

TEST_F(Realize, HatchesAreLimitedAndTurnWithThePage) {
  OpenRecorder(Layer(3, 100, 50));
  RBPHYSBRUSH b{};
  ASSERT_EQ(Brush(LogicalBrush(2, 0xFF, 7), &b), 40u);
  EXPECT_EQ(+b.hatch, 4);
  EXPECT_EQ(+b.colour, 0xFFu);
  EXPECT_EQ(+b.word8, 0x11111111u);
  EXPECT_EQ(+b.serial, 0u);
  EXPECT_EQ(+b.id, 0u);
  PAGESTUFFtag turned = Layer(3, 100, 50, 250, 1);
  turned.rotated = 1;
  turned.pageLength = 800;
  OpenRecorder(turned);
  for (auto [in, out] : {std::pair<uint16_t, uint16_t>{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 4}, {5, 5}, {6, 4}, {9, 4}}) {
    ASSERT_EQ(Brush(LogicalBrush(2, 0xFF, in), &b), 40u);
    EXPECT_EQ(+b.hatch, out) << in;
  }
}

TEST_F(Realize, PatternBrushesKeepAnInvertedMonoPattern) {
  OpenRecorder(Layer(3, 100, 50));
  const Bytes rows = {0x80, 0, 0x40, 0, 0x20, 0, 0x10, 0, 0x08, 0, 0x04, 0, 0x02, 0, 0x01, 0};  // a diagonal
  PatternBitmap mono(1, 1, rows, 2);
  RBPHYSBRUSH b{};
  ASSERT_EQ(Brush(LogicalBrush(3, 0, mono.handle()), &b), 40u);
  ASSERT_NE(+b.pattern, 0u);
  PatternObject* p = PatternOf(b.pattern);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size, 34u + 2 + 8 * 4);
  EXPECT_EQ(rl::Get16(p->record.get() + 4), kBlockPattern);
  EXPECT_EQ(rl::Get16(p->record.get() + 6), 3);  // use count: the band count
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p->bits()[4 * k], static_cast<uint8_t>(~(0x80 >> k))) << k;

  // Used on the page: the pattern is written first, the brush names it.
  const uint32_t id = recorder.recorder->RecordBrush(reinterpret_cast<uint8_t*>(&b));
  const StoreImage image = CloseRecorder();
  const uint32_t pattern_id = b.colour;
  ASSERT_EQ(image.objects.count(pattern_id), 1u);
  EXPECT_EQ(image.objects.at(pattern_id), Bytes(p->record.get(), p->record.get() + p->size));
  EXPECT_EQ(rl::Get32(image.objects.at(id).data() + 14), pattern_id);
  EXPECT_EQ(rl::Get16(image.objects.at(id).data() + 12), 3);

  // Deleting the brush deletes its pattern.
  const uint32_t handle = b.pattern;
  EXPECT_EQ(RBRealizeObject(nullptr, &dc, -2, &b, nullptr, nullptr), 40u);
  EXPECT_EQ(PatternOf(handle), nullptr);
  EXPECT_EQ(+b.pattern, 0u);
}

TEST_F(Realize, PatternsTurnWithThePage) {
  PAGESTUFFtag turned = Layer(3, 100, 50, 250, 1);
  turned.rotated = 1;
  turned.pageLength = 800;
  OpenRecorder(turned);
  // Row i has pixel i set (after inversion: clear).
  const Bytes rows = {0x7F, 0, 0xBF, 0, 0xDF, 0, 0xEF, 0, 0xF7, 0, 0xFB, 0, 0xFD, 0, 0xFE, 0};
  PatternBitmap mono(1, 1, rows, 2);
  RBPHYSBRUSH b{};
  ASSERT_EQ(Brush(LogicalBrush(3, 0, mono.handle()), &b), 40u);
  PatternObject* p = PatternOf(b.pattern);
  // Output row k takes pixel k of every source row, source row i at bit i:
  // the diagonal lands at bit k of row k.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p->bits()[4 * k], 1 << k) << k;
  RBRealizeObject(nullptr, &dc, -2, &b, nullptr, nullptr);

  // A planar colour pattern: the first 8 bytes of each plane, turned.
  Bytes colour(8 * 3 * 8);
  for (int r = 0; r < 8; ++r)
    for (int pl = 0; pl < 3; ++pl)
      for (int c = 0; c < 8; ++c) colour[(r * 3 + pl) * 8 + c] = static_cast<uint8_t>(pl * 64 + r * 8 + c);
  PatternBitmap planar(3, 8, colour, 8);
  ASSERT_EQ(Brush(LogicalBrush(3, 0, planar.handle()), &b), 40u);
  p = PatternOf(b.pattern);
  ASSERT_EQ(p->rowBytes, 8u);
  for (int k = 0; k < 8; ++k)
    for (int pl = 0; pl < 3; ++pl)
      for (int j = 0; j < 8; ++j)
        ASSERT_EQ(p->bits()[(k * 3 + pl) * 8 + j], pl * 64 + (7 - j) * 8 + k) << k << " " << pl << " " << j;
  RBRealizeObject(nullptr, &dc, -2, &b, nullptr, nullptr);
}

TEST_F(Realize, OtherPatternFormatsAreRefused) {
  OpenRecorder(Layer(3, 100, 50));
  PatternBitmap four(1, 4, Bytes(64), 4);
  RBPHYSBRUSH b{};
  EXPECT_EQ(Brush(LogicalBrush(3, 0, four.handle()), &b), 0u);
  EXPECT_EQ(Brush(LogicalBrush(3, 0, 0), &b), 0u);       // no pattern
  EXPECT_EQ(Brush(LogicalBrush(3, 0, 0x7FFF), &b), 0u);  // a handle that names nothing
}

TEST_F(Realize, FontsGetTheirDefaultsAndScale) {
  PAGESTUFFtag layer = Layer(3, 100, 50);
  OpenRecorder(layer);
  Bytes logical(92, 0);
  uint8_t font[kFontBytes + 8];
  std::memset(font, 0xEE, sizeof font);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, 6, logical.data(), nullptr, nullptr), kFontBytes);
  ASSERT_EQ(RBRealizeObject(&recorder, &dc, 6, logical.data(), font, nullptr), kFontBytes);
  // The values as the layout fixes them: the realised-here bit 0x100 of the
  // first word, the private data's offset at byte 47, the data at byte 64.
  EXPECT_EQ(rl::Get16(font) & 0x100, 0x100);
  EXPECT_EQ(rl::Get32(font + 47), 64u);
  EXPECT_EQ(static_cast<int32_t>(rl::Get32(font + 64)), -83);  // 10 points at 600 dpi
  EXPECT_EQ(rl::Get32(font + 64 + 16), 400u);
  // The header the raster-font text reads: the font engine's metrics of
  // the default face at 83 pixels.
  const int16_t ascent = static_cast<int16_t>(rl::Get16(font + 8)), height = static_cast<int16_t>(rl::Get16(font + 22));
  EXPECT_GT(ascent, 60);
  EXPECT_GT(height, ascent);
  EXPECT_EQ(font[29], 0x20);
  EXPECT_EQ(font[30], 0xFF);
  EXPECT_EQ(static_cast<int16_t>(rl::Get16(font + 52)), ascent + 1) << "underline just under the baseline";
  EXPECT_GT(rl::Get16(font + 54), 0u);
  EXPECT_EQ(font[kFontBytes], 0xEE);

  // The glyph buffer: made once, freed when the font is deleted.
  const int32_t left = general->BytesLeft();
  uint8_t* buffer = GetGlyphBuffer(font, &dc);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(GetGlyphBuffer(font, &dc), buffer);
  EXPECT_EQ(RBRealizeObject(&recorder, &dc, -6, font, nullptr, nullptr), 1u);
  EXPECT_EQ(general->BytesLeft(), left);

  // Scaled from the drawing resolution for other layouts.
  dc.layoutMode = 4;
  layer.drawXRes = layer.drawYRes = 300;
  layer.scale = 50;
  OpenRecorder(layer);
  Put(logical, 0, 0);
  rl::Put32(logical.data(), static_cast<uint32_t>(-40));
  rl::Put32(logical.data() + 4, 20);
  ASSERT_EQ(RBRealizeObject(&recorder, &dc, 6, logical.data(), font, nullptr), kFontBytes);
  EXPECT_EQ(static_cast<int32_t>(rl::Get32(font + kFontPrivate)), -40);  // x 2 for 600 / 300, x 0.5 for 50 %
  EXPECT_EQ(rl::Get32(font + kFontPrivate + 4), 20u);

  // A bitmap target of another format has no fonts.
  DEVBITMAP four{};
  four.planes = 1, four.bitsPixel = 4;
  EXPECT_EQ(RBRealizeObject(&recorder, &four, 6, logical.data(), font, nullptr), 0u);
}

// The realised font keeps the whole logical font, 92 bytes: a face name of
// the full 32 characters (the last its terminator) comes through whole.
TEST_F(Realize, TheRealisedFontKeepsTheWholeLogicalFont) {
  OpenRecorder(Layer(3, 100, 50));
  Bytes logical(92, 0);
  for (size_t i = 0; i < 31; ++i) rl::Put16(logical.data() + 28 + 2 * i, uint16_t(u'a' + i % 26));
  uint8_t font[kFontBytes];
  ASSERT_EQ(RBRealizeObject(&recorder, &dc, 6, logical.data(), font, nullptr), kFontBytes);
  for (size_t i = 0; i < 31; ++i) EXPECT_EQ(rl::Get16(font + 64 + 28 + 2 * i), u'a' + i % 26) << "character " << i;
}

}  // namespace
