// Drawing calls recorded into a store and played band by band, against the
// same calls drawn at once into a bitmap through a direct page.
#include <gtest/gtest.h>

#include <vector>

#include "render/page_recorder.h"
#include "render/raster_frame.h"
#include "render/rl_renderer.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

constexpr int kWidth = 64, kRows = 60, kBand = 16;

DRAWMODE Mode(int16_t rop2 = 13, int16_t bk_mode = 2) {
  DRAWMODE m{};
  m.Rop2 = rop2;
  m.bkMode = bk_mode;
  m.bkColor = m.LbkColor = 0xFFFFFF;
  m.TextColor = m.LTextColor = 0x000000;
  return m;
}

class Paint : public RenderTest {
 protected:
  // A page bitmap of the format, white.
  struct Page {
    DEVBITMAP header{};
    std::vector<uint8_t> bits;
    uint32_t Pixel(int x, int y) const {
      const uint8_t* row = bits.data() + size_t(y) * header.planes * header.widthBytes;
      if (header.bitsPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
      return row[x] | row[header.widthBytes + x] << 8 | row[2 * header.widthBytes + x] << 16;
    }
  };
  Page NewPage(uint32_t type, DeviceContext* device, int rows = kRows) {
    const BandFormat f = BandFormatOf(type);
    Page p;
    p.header.width = kWidth;
    p.header.height = static_cast<uint16_t>(rows);
    p.header.planes = f.planes;
    p.header.bitsPixel = f.bitsPixel;
    p.header.widthBytes = static_cast<uint16_t>(kWidth * f.bitsPixel / 8);
    p.header.device = device;
    p.bits.assign(size_t{p.header.widthBytes} * f.planes * rows, 0xFF);
    p.header.bits = p.bits.data();
    return p;
  }

  // Rectangles (a brush, black and white by the raster operation alone, a
  // hatch), a polyline and a dotted line across every band.
  void Draw(RBDEVICE* device, void* target) {
    auto out = [&](uint16_t style, std::vector<CVPOINT> pts, const RBPHYSPEN* pen, RBPHYSBRUSH* brush,
                   const DRAWMODE& m) {
      EXPECT_EQ(RBOutput(device, target, style, static_cast<uint16_t>(pts.size()), pts.data(), pen, brush, &m, nullptr,
                         nullptr, nullptr, 0),
                1)
          << style;
    };
    RBPHYSBRUSH solid{};
    solid.colour = 0x000000;
    out(6, {{4, 4}, {30, 40}}, nullptr, &solid, Mode());
    out(6, {{8, 8}, {12, 50}}, nullptr, &solid, Mode(16));
    out(6, {{40, 2}, {60, 10}}, nullptr, &solid, Mode(1));
    RBPHYSBRUSH hatch{};
    hatch.style = 2;
    hatch.hatch = 1;
    out(6, {{34, 20}, {60, 50}}, nullptr, &hatch, Mode(13, 1));
    RBPHYSPEN pen{};
    out(18, {{2, 50}, {60, 58}, {62, 20}}, &pen, nullptr, Mode());
    RBPHYSPEN dots{};
    dots.style = 2;
    out(18, {{0, 0}, {63, 59}}, &dots, nullptr, Mode(13, 1));
    out(18, {{8, 1}, {40, 1}}, &dots, nullptr, Mode(13, 1));
  }

  // Recorded into a layer of `bands` bands (the last one taking the rest),
  // optionally turned (a square page), and played band by band, each band
  // whole or in two parts.
  Page Recorded(uint32_t type, uint16_t bands = 4, bool rotated = false, bool split = false) {
    const int page_rows = rotated ? kWidth : kRows;
    const uint16_t height = static_cast<uint16_t>(bands == 1 ? page_rows : kBand);
    PAGESTUFFtag layer = Layer(bands, height, static_cast<uint16_t>(page_rows - (bands - 1) * height), kWidth);
    if (rotated) layer.rotated = 1;
    RBDEVICE* device = OpenRecorder(layer, type);
    Draw(device, &dc);
    CloseRecorder();
    Page p = NewPage(type, nullptr, page_rows);
    const size_t stride = size_t{p.header.widthBytes} * p.header.planes;
    for (uint16_t b = 0; b < bands; ++b) {
      const uint16_t rows = static_cast<uint16_t>(b + 1 < bands ? height : page_rows - (bands - 1) * height);
      const uint16_t cut = split ? static_cast<uint16_t>(rows / 2) : rows;
      for (uint16_t first = 0; first < rows; first = cut) {
        const uint16_t last = static_cast<uint16_t>((first == 0 ? cut : rows) - 1);
        DEVBITMAP band = p.header;
        band.height = static_cast<uint16_t>(last - first + 1);
        band.bits = p.bits.data() + (b * height + first) * stride;
        EXPECT_EQ(RLRenderRPL(page.black, static_cast<uint16_t>(b + 1), &band, first, last), 0) << b;
        if (last + 1 == rows) break;
      }
    }
    return p;
  }

  Page Direct(uint32_t type) {
    PAGESTUFFtag layer = Layer(4, kBand, kRows - 3 * kBand, kWidth);
    RBDEVICE device{};
    EXPECT_EQ(RBOpenPage(&device, &layer, kRenderMono, nullptr, &dc), 0);
    Page p = NewPage(type, &dc);
    Draw(&device, &p.header);
    EXPECT_EQ(RBClosePage(&device, &dc), 0);
    return p;
  }
};

TEST_F(Paint, RecordedBandsAndDirectPagesGiveTheSamePixels) {
  for (uint32_t type : {kRenderMono, kRenderRGB24}) {
    SCOPED_TRACE(type);
    const Page recorded = Recorded(type);
    const Page direct = Direct(type);
    EXPECT_EQ(recorded.bits, direct.bits);
    const uint32_t white = type == kRenderMono ? 1 : 0xFFFFFF;
    // A small reference: the brush rectangle, the white one inside it, the
    // black one, the hatch's columns and the polyline's corner.
    EXPECT_EQ(recorded.Pixel(4, 4), 0u);
    EXPECT_EQ(recorded.Pixel(29, 39), 0u);
    EXPECT_EQ(recorded.Pixel(30, 39), white);
    EXPECT_EQ(recorded.Pixel(3, 20), white);
    EXPECT_EQ(recorded.Pixel(9, 20), white);
    EXPECT_EQ(recorded.Pixel(11, 49), white);
    EXPECT_EQ(recorded.Pixel(12, 20), 0u);
    EXPECT_EQ(recorded.Pixel(40, 2), 0u);
    EXPECT_EQ(recorded.Pixel(59, 9), 0u);
    EXPECT_EQ(recorded.Pixel(60, 9), white);
    EXPECT_EQ(recorded.Pixel(2, 50), 0u);
    EXPECT_EQ(recorded.Pixel(60, 58), 0u);
    // Vertical hatch lines: columns 3 and 4 of every 8 (transparent between).
    EXPECT_EQ(recorded.Pixel(35, 30), 0u);
    EXPECT_EQ(recorded.Pixel(36, 30), 0u);
    EXPECT_EQ(recorded.Pixel(37, 30), white);
    // Dots: 4 on, 4 off.
    int on = 0;
    for (int x = 8; x < 40; ++x) on += recorded.Pixel(x, 1) == 0;
    EXPECT_EQ(on, 16);
    EXPECT_NE(recorded.Pixel(8, 1), recorded.Pixel(12, 1));
  }
}

TEST_F(Paint, BandsWholeOrInPartsGiveTheOneBandPage) {
  for (uint32_t type : {kRenderMono, kRenderPlanes3, kRenderIndex8, kRenderRGB24}) {
    SCOPED_TRACE(type);
    const Page whole = Recorded(type, 1);
    EXPECT_EQ(Recorded(type, 4, false, true).bits, whole.bits);
    EXPECT_NE(whole.bits, NewPage(type, nullptr).bits);
  }
  // A turned page: the same drawing, turned, whatever the bands.
  const Page turned = Recorded(kRenderMono, 1, true);
  EXPECT_EQ(Recorded(kRenderMono, 4, true).bits, turned.bits);
  EXPECT_NE(turned.bits, NewPage(kRenderMono, nullptr, kWidth).bits);
}

TEST_F(Paint, DirectPagesFollowTheBitmapsFormat) {
  PAGESTUFFtag layer = Layer(4, kBand, kRows - 3 * kBand, kWidth);
  RBDEVICE device{};
  ASSERT_EQ(RBOpenPage(&device, &layer, kRenderMono, nullptr, &dc), 0);
  Page mono = NewPage(kRenderMono, &dc);
  Page rgb = NewPage(kRenderRGB24, &dc);
  DeviceContext* context = nullptr;
  PageRecorder* rec = nullptr;
  ASSERT_EQ(OpenDirectPage(&device, &mono.header, &context, &rec), 0);
  EXPECT_EQ(context, &dc);
  EXPECT_EQ(rec, device.direct);
  EXPECT_EQ(rec->renderType, kRenderMono);
  EXPECT_EQ(rec->page.bandCount, 1);
  EXPECT_EQ(rec->page.pageLength, kRows);
  // The same format again keeps the page; another replaces it.
  Page mono2 = NewPage(kRenderMono, &dc);
  mono2.header.height = 20;
  ASSERT_EQ(OpenDirectPage(&device, &mono2.header, &context, &rec), 0);
  EXPECT_EQ(rec, device.direct);
  EXPECT_EQ(rec->page.pageLength, 20);
  ASSERT_EQ(OpenDirectPage(&device, &rgb.header, &context, &rec), 0);
  EXPECT_EQ(rec->renderType, kRenderRGB24);
  RBPHYSBRUSH solid{};
  solid.colour = 0x0000FF;
  CVPOINT pts[2] = {{1, 1}, {3, 2}};
  const DRAWMODE m = Mode();
  EXPECT_EQ(RBOutput(&device, &rgb.header, 6, 2, pts, nullptr, &solid, &m, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(rgb.Pixel(1, 1), 0x0000FFu);
  EXPECT_EQ(rgb.Pixel(3, 1), 0xFFFFFFu);
  // Four bits per pixel is no format of a page.
  Page four = NewPage(kRenderMono, &dc);
  four.header.bitsPixel = 4;
  EXPECT_EQ(OpenDirectPage(&device, &four.header, &context, &rec), kRPErrBitmapFormat);
  EXPECT_EQ(RBOutput(&device, &four.header, 6, 2, pts, nullptr, &solid, &m, nullptr, nullptr, nullptr, 0), 0xFFFF);
  EXPECT_EQ(RBClosePage(&device, &dc), 0);
}

}  // namespace
