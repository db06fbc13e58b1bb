// RBBitBlt: raster operations without a source, and bitmap pieces.
#include <gtest/gtest.h>

#include "engine/common/bitmap_obj.h"
#include "render/page_recorder.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_disasm.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"
#include "render/testing/rl_sinks.h"

namespace {

using namespace rptest;

DRAWMODE Mode() {
  DRAWMODE m{};
  m.Rop2 = 13;
  m.bkMode = 1;
  m.bkColor = m.LbkColor = 0x00CCBBAA;
  m.TextColor = m.LTextColor = 0x00332211;
  return m;
}

// A bitmap of width x height: planes x bits, its bytes given.
struct Source {
  Bytes pixels;
  DEVBITMAP bm{};
  Source(uint16_t width, uint16_t height, uint8_t planes, uint8_t bits, uint16_t width_bytes, Bytes p)
      : pixels(std::move(p)) {
    bm.width = width, bm.height = height, bm.widthBytes = width_bytes;
    bm.planes = planes, bm.bitsPixel = bits;
    bm.bits = pixels.data();
  }
};

class BitBlt : public RenderTest {};

TEST_F(BitBlt, RasterOperationsWithoutSourceFillThroughOutput) {
  OpenRecorder(Layer(3, 100, 50));
  std::vector<std::string> log;
  RecordInto(recorder.recorder, &log);
  const DRAWMODE m = Mode();
  RBPHYSBRUSH caller{};
  caller.colour = 0x00ABCDEF;
  struct Case {
    uint32_t rop;
    const char* expected;
  };
  for (const Case& c : {Case{0x00000042, "0 SetRopBrush 0xF0 0xFF000000"}, Case{0x00FF0062, "0 SetRopBrush 0xF0 0xFFFFFFFF"},
                        Case{0x00550009, "0 SetRopBrush 0x55 0xFFFFFFFF"}, Case{0x00F00021, "0 SetRopBrush 0xF0 0xFFABCDEF"},
                        Case{0x005A0049, "0 SetRopBrush 0x5A 0xFFABCDEF"}}) {
    SCOPED_TRACE(c.rop);
    log.clear();
    EXPECT_EQ(RBBitBlt(&recorder, &dc, 10, 20, nullptr, 0, 0, 30, 40, static_cast<int32_t>(c.rop), &caller, &m, 1), 1);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], c.expected);
    EXPECT_EQ(log[2], "0 FillRect 20 10 60 40");
  }
  // The three that realise their own brush fill opaque.
  log.clear();
  RBBitBlt(&recorder, &dc, 10, 20, nullptr, 0, 0, 30, 40, 0x00000042, &caller, &m, 1);
  EXPECT_EQ(log[0], "0 SetColors 2 0x332211 0xCCBBAA");
  log.clear();
  RBBitBlt(&recorder, &dc, 10, 20, nullptr, 0, 0, 30, 40, 0x00F00021, &caller, &m, 1);
  EXPECT_EQ(log[0], "0 SetColors 1 0x332211 0xCCBBAA");
  // Nothing visible: done.
  log.clear();
  EXPECT_EQ(RBBitBlt(&recorder, &dc, -50, 20, nullptr, 0, 0, 30, 40, 0x00000042, &caller, &m, 1), 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(BitBlt, MonoBitmapsBecomeTypeThreePiecesPerBand) {
  OpenRecorder(Layer(3, 100, 50));
  // 20 x 120, one byte per row holds the row number.
  Bytes pixels;
  for (int r = 0; r < 120; ++r) {
    Put(pixels, static_cast<uint8_t>(r), 1);
    Put(pixels, 0xFF, 3);
  }
  Source src(20, 120, 1, 1, 4, pixels);
  const DRAWMODE m = Mode();
  ASSERT_EQ(RBBitBlt(&recorder, &dc, 5, 60, &src.bm, 3, 10, 10, 200, 0x00CC0020, nullptr, &m, 1), 1);
  const StoreImage image = CloseRecorder();
  // Rows 60..99 in band 0, 100..169 in band 1 (the source has 110 rows left).
  EXPECT_EQ(BandText(image, 0), "27 1 0x332211 0xCCBBAA\n1 60\n3 5\n16 0x2\n81 1\n20\n");
  // Each band's list takes its id when the band is first drawn on.
  EXPECT_EQ(BandText(image, 1), "27 1 0x332211 0xCCBBAA\n1 100\n3 5\n16 0x4\n81 1\n20\n");
  const Bytes& first = image.objects.at(2);
  // Header: id, kind 3, one use, size; phase 3, 40 rows of 10 pixels, 1 x 1,
  // 4 bytes a row, flat, two palette entries, bits slot 0.
  ASSERT_EQ(first.size(), 34u + 6 + 4 + 40 * 4);
  EXPECT_EQ(rl::Get32(first.data()), 2u);
  EXPECT_EQ(rl::Get16(first.data() + 4), 3);
  EXPECT_EQ(rl::Get16(first.data() + 6), 1);
  EXPECT_EQ(rl::Get32(first.data() + 8), first.size());
  EXPECT_EQ(Bytes(first.begin() + 12, first.begin() + 34),
            (Bytes{0, 3, 40, 0, 10, 0, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  // Palette: text colour then background colour, blue first; then 4 zero bytes.
  EXPECT_EQ(Bytes(first.begin() + 34, first.begin() + 44), (Bytes{0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0}));
  // Rows top first, from source row 10, starting at the byte of column 3.
  EXPECT_EQ(first[44], 10);
  EXPECT_EQ(first[44 + 4 * 39], 49);
  const Bytes& second = image.objects.at(4);
  EXPECT_EQ(rl::Get16(second.data() + 14), 70);
  EXPECT_EQ(second[44], 50);
}

TEST_F(BitBlt, TurnedPagesTransposeTheBits) {
  PAGESTUFFtag turned = Layer(3, 100, 50, 250, 1);
  turned.rotated = 1;
  turned.pageLength = 400;
  OpenRecorder(turned);
  // 8 x 2: row 0 all set, row 1 only pixel 0.
  Source src(8, 2, 1, 1, 2, Bytes{0xFF, 0, 0x80, 0});
  const DRAWMODE m = Mode();
  ASSERT_EQ(RBBitBlt(&recorder, &dc, 10, 20, &src.bm, 0, 0, 8, 2, 0x00CC0020, nullptr, &m, 1), 1);
  const StoreImage image = CloseRecorder();
  // The rectangle (10, 20, 18, 22) turns to columns 378..380, rows 10..18.
  EXPECT_EQ(BandText(image, 0), "27 1 0x332211 0xCCBBAA\n1 10\n2 378\n16 0x2\n81 1\n20\n");
  const Bytes& obj = image.objects.at(2);
  EXPECT_EQ(rl::Get16(obj.data() + 14), 8);  // rows: the source columns
  EXPECT_EQ(rl::Get16(obj.data() + 16), 2);  // width: the source rows
  // Row k is column k read from the bottom row up: bottom row first.
  EXPECT_EQ(obj[44], 0xC0);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(obj[44 + 4 * k], 0x40) << k;
}

TEST_F(BitBlt, TheRecordFlagPaintsTheTextColourWhereBitsAreSet) {
  OpenRecorder(Layer(3, 100, 50));
  recorder.recorder->recordFlag = 1;
  Source src(8, 1, 1, 1, 2, Bytes{0xF0, 0});
  const DRAWMODE m = Mode();
  ASSERT_EQ(RBBitBlt(&recorder, &dc, 0, 0, &src.bm, 0, 0, 8, 1, 0x00CC0020, nullptr, &m, 1), 1);
  const StoreImage image = CloseRecorder();
  EXPECT_EQ(BandText(image, 0), "27 2 0x332211 0xCCBBAA\n21 0xE2\n16 0xFF332211\n16 0x2\n81 1\n20\n");
  const Bytes& obj = image.objects.at(2);
  EXPECT_EQ(Bytes(obj.begin() + 34, obj.begin() + 40), (Bytes{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(image.objects.size(), 1u);  // the solid brush has no record
}

TEST_F(BitBlt, ColourBitmapsCopyEveryPlane) {
  OpenRecorder(Layer(3, 100, 50));
  Bytes pixels;
  for (int r = 0; r < 2; ++r)
    for (int p = 0; p < 3; ++p)
      for (int c = 0; c < 4; ++c) Put(pixels, static_cast<uint8_t>(r * 100 + p * 10 + c), 1);
  Source src(4, 2, 3, 8, 4, pixels);
  const DRAWMODE m = Mode();
  ASSERT_EQ(RBBitBlt(&recorder, &dc, 0, 0, &src.bm, 1, 0, 2, 2, 0x00CC0020, nullptr, &m, 1), 1);
  const StoreImage image = CloseRecorder();
  const Bytes& obj = image.objects.at(2);
  EXPECT_EQ(obj[12 + 7], 8);   // 8 bits
  EXPECT_EQ(obj[12 + 6], 3);   // 3 planes
  EXPECT_EQ(rl::Get16(obj.data() + 28), 0);  // no palette, 2 bytes of padding
  ASSERT_EQ(obj.size(), 36u + 2 * 3 * 4);
  EXPECT_EQ(Bytes(obj.begin() + 36, obj.begin() + 38), (Bytes{1, 2}));
  EXPECT_EQ(Bytes(obj.begin() + 40, obj.begin() + 42), (Bytes{11, 12}));
  EXPECT_EQ(Bytes(obj.begin() + 48 + 8, obj.begin() + 48 + 10), (Bytes{121, 122}));
}

TEST_F(BitBlt, OtherSourcesAndOverlongRowsAreRefused) {
  OpenRecorder(Layer(3, 100, 50));
  const DRAWMODE m = Mode();
  Source four(8, 8, 1, 4, 4, Bytes(32));
  EXPECT_EQ(RBBitBlt(&recorder, &dc, 0, 0, &four.bm, 0, 0, 8, 8, 0x00CC0020, nullptr, &m, 1), 0);
  EXPECT_EQ(RBBitBlt(&recorder, &dc, 0, 0, nullptr, 0, 0, 8, 8, 0x00CC0020, nullptr, &m, 1), 0);
  Source bad_type(8, 8, 1, 1, 2, Bytes(16));
  bad_type.bm.type = 1;
  EXPECT_EQ(RBBitBlt(&recorder, &dc, 0, 0, &bad_type.bm, 0, 0, 8, 8, 0x00CC0020, nullptr, &m, 1), 0);
  // A colour row of 3 x 22000 bytes fits no piece.
  PAGESTUFFtag wide = Layer(3, 100, 50, 30000);
  OpenRecorder(wide);
  Source huge(22000, 1, 3, 8, 22000, Bytes(3 * 22000));
  EXPECT_EQ(RBBitBlt(&recorder, &dc, 0, 0, &huge.bm, 0, 0, 22000, 1, 0x00CC0020, nullptr, &m, 1), 0);
  EXPECT_EQ(renderList->BytesLeft(), 1000000);
  EXPECT_TRUE(CloseRecorder().objects.empty());
}

}  // namespace
