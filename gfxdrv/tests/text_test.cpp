// Text groups: checked, registered with the page scan, and drawn into the
// layers their colours and TreatBlack call for.
#include <gtest/gtest.h>

#include <vector>

#include "gfxdrv/page_palette.h"
#include "gfxdrv/tests/drawing_log.h"
#include "gfxdrv/tests/page_fixture.h"
#include "gfxdrv/text_players.h"

namespace {

using namespace gfxtest;

constexpr uint32_t kBlue = 0xFF0000, kBlack = 0;

// A text packet laid out by the offsets of its description: the header,
// the face, the characters, then one position each.
Bytes TextPacket(const std::u16string& text, uint32_t foreground, bool opaque, Rect background, bool clip = false) {
  const std::u16string face = u"DejaVu Sans";
  const size_t face_at = 132, text_at = face_at + 2 * (face.size() + 1), pos_at = text_at + 2 * (text.size() + 1);
  Bytes b(pos_at + 8 * text.size());
  Put32(b, 0, kText), Put32(b, 4, uint32_t(b.size())), Put32(b, 8, clip), Put32(b, 12, opaque);
  Put32(b, 16, uint32_t(background.left)), Put32(b, 20, uint32_t(background.top));
  Put32(b, 24, uint32_t(background.right)), Put32(b, 28, uint32_t(background.bottom));
  Put32(b, 48, 20);  // units per em, at the identity transform: 20 pixels
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) {
    uint32_t v;
    std::memcpy(&v, &identity[i], 4);
    Put32(b, 64 + 4 * size_t(i), v);
  }
  Put32(b, 88, uint32_t(text.size()));
  Put32(b, 96, foreground), Put32(b, 100, 0xFFFFFF);
  Put32(b, 120, uint32_t(face_at)), Put32(b, 124, uint32_t(text_at)), Put32(b, 128, uint32_t(pos_at));
  for (size_t i = 0; i < face.size(); ++i) Put16(b, face_at + 2 * i, face[i]);
  for (size_t i = 0; i < text.size(); ++i) {
    Put16(b, text_at + 2 * i, text[i]);
    Put32(b, pos_at + 8 * i, uint32_t(background.left + 12 * int32_t(i)));
    Put32(b, pos_at + 8 * i + 4, uint32_t(background.bottom - 4));
  }
  return b;
}

class Text : public GroupPageTest {
 protected:
  // The packet as a group of one block, in both passes.
  int32_t Both(const Bytes& packet) {
    Bytes block = packet;
    Put32(block, 0, Get32(block, 0) | kGroupEnd);
    return BothPasses({block}).back();
  }
  RBDEVICE* Black() { return page->blackRecorder.record; }
  RBDEVICE* Colour() { return page->colourRecorder.record; }
};

TEST_F(Text, BlueTransparentTextWithTreatBlackGoesToTheColourLayerOnly) {
  page->PageData.treatBlack = 1;
  {
    DrawingLog log;
    EXPECT_EQ(Both(TextPacket(u"Hi", kBlue, false, {16, 4, 60, 30})), 1);
    ASSERT_EQ(DrawCalls().size(), 1u);
    EXPECT_EQ(DrawCalls()[0].device, Colour());
    EXPECT_EQ(Get32(DrawCalls()[0].packet, 100), kBlue) << "a transparent background takes the text colour";
  }
  // Drawn for real by the text engine.
  EXPECT_EQ(Both(TextPacket(u"Hi", kBlue, false, {16, 4, 60, 30})), 1);
  PlayPage(page);
  int blue = 0, ink = 0;
  for (int y = 4; y < 30; ++y)
    for (int x = 16; x < 60; ++x) blue += Rgb(x, y) == kBlue, ink += Ink(x, y);
  EXPECT_GT(blue, 20) << "the text's pixels are blue";
  EXPECT_EQ(ink, 0) << "nothing in the black layer";
}

// A colour layer of the palette model (3) draws the text with the
// palette's slots for its colours; another model keeps them as they are.
TEST_F(Text, APaletteLayerDrawsTheTextInPaletteSlots) {
  page->PageData.treatBlack = 1;
  for (const uint32_t model : {3u, 2u}) {
    JobDataOf(dc)->ColourModel = model;
    DrawingLog log;
    EXPECT_EQ(Both(TextPacket(u"Hi", kBlue, false, {16, 4, 60, 30})), 1);
    ASSERT_EQ(DrawCalls().size(), 1u);
    const uint32_t expected = model == 3 ? FindPaletteColour(dc, kBlue) : kBlue;
    EXPECT_EQ(Get32(DrawCalls()[0].packet, 96), expected) << "model " << model;
  }
  EXPECT_NE(FindPaletteColour(dc, kBlue), kBlue);
}

TEST_F(Text, LayersByColourAndWhatLiesUnder) {
  DrawingLog log;
  page->PageData.treatBlack = 1;
  // Black text alone: the black layer.
  EXPECT_EQ(Both(TextPacket(u"a", kBlack, true, {0, 0, 20, 20})), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].device, Black());
  // Over colour, transparent black text stays in the black layer.
  PSIOBJECT colour{30, 0, 60, 20, {0, 1, 0, 1, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(page->ScanInfo, &colour, dc, &page->PageData), 0);
  DrawCalls().clear();
  EXPECT_EQ(Both(TextPacket(u"b", kBlack, false, {30, 0, 50, 20})), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].device, Black());
  // Opaque text over colour where transparent black text lies: the black
  // layer is whited out under it, then the colour layer takes it.
  DrawCalls().clear();
  EXPECT_EQ(Both(TextPacket(u"c", kBlack, true, {30, 0, 50, 20})), 1);
  ASSERT_EQ(DrawCalls().size(), 2u);
  EXPECT_EQ(DrawCalls()[0].device, Black());
  EXPECT_EQ(Get32(DrawCalls()[0].packet, 96), 0xFFFFFFu);
  EXPECT_EQ(Get32(DrawCalls()[0].packet, 100), 0xFFFFFFu);
  EXPECT_EQ(DrawCalls()[1].device, Colour());
  EXPECT_EQ(Get32(DrawCalls()[1].packet, 96), kBlack) << "colours restored after the white-out";
  // Without TreatBlack text over colour goes to the colour layer.
  page->PageData.treatBlack = 0;
  DrawCalls().clear();
  EXPECT_EQ(Both(TextPacket(u"d", kBlack, false, {30, 0, 50, 20})), 1);
  ASSERT_EQ(DrawCalls().size(), 1u);
  EXPECT_EQ(DrawCalls()[0].device, Colour());
}

TEST_F(Text, TheSpoolersBufferIsNeverWrittenAndPagesOnASheetMoveTheText) {
  DrawingLog log;
  dc->layoutMode = 16, dc->pageOriginX = 5, dc->pageOriginY = 7;
  Bytes block = TextPacket(u"ab", kBlue, false, {10, 10, 40, 30}, true);
  Bytes clip = ClipPacket({{0, 0, 50, 50}});
  block.insert(block.end(), clip.begin(), clip.end());
  Put32(block, 0, kText | kGroupEnd);
  const Bytes sent = block;
  JobDataOf(dc)->ScanPass = 0;
  EXPECT_EQ(Write(dc, block), 1);
  EXPECT_EQ(block, sent) << "played in place, changed only in a copy";
  ASSERT_FALSE(DrawCalls().empty());
  const DrawCall& c = DrawCalls().back();
  EXPECT_EQ(Get32(c.packet, 16), 15u);
  EXPECT_EQ(Get32(c.packet, 28), 37u);
  const uint32_t positions = Get32(c.packet, 128);
  EXPECT_EQ(Get32(c.packet, positions + 8), 27u) << "the second glyph at 22 + 5";
  ASSERT_TRUE(c.clipped);
  EXPECT_EQ(c.clip.right, 55);
  dc->layoutMode = 0;
}

TEST_F(Text, APageWithoutLayersDrawsNothingAndGoesOn) {
  DrawingLog log;
  page->BlackLayer = kNoLayer, page->ColourLayer = kNoLayer;
  EXPECT_EQ(Both(TextPacket(u"x", kBlack, true, {0, 0, 10, 10})), 1);
  EXPECT_TRUE(DrawCalls().empty());
  EXPECT_EQ(dc->lastError, 0);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Text, PacketsThatLieAboutTheirSizesAnswerZero) {
  DrawingLog log;
  const Bytes good = TextPacket(u"ab", kBlack, true, {0, 0, 10, 10});
  const uint32_t face = Get32(good, 120), text = Get32(good, 124), positions = Get32(good, 128);
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"total below the header", 4, 100},
      {"total past the block", 4, uint32_t(good.size() + 4)},
      {"more glyphs than characters", 88, 20},
      {"glyph count that wraps", 88, 0x40000000},
      {"characters past the end", 124, uint32_t(good.size() - 2)},
      {"positions past the end", 128, positions + 4},
      {"face in the header", 120, 16},
      {"face past the end", 120, uint32_t(good.size())},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    Put32(b, c.at, c.value);
    Put32(b, 0, kText | kGroupEnd);
    Reports().clear();
    EXPECT_EQ(Write(dc, b), 0) << c.name;
    EXPECT_EQ(Reports().size(), 1u) << c.name;
  }
  // A face name that runs to the end without its terminator.
  Bytes b = good;
  for (uint32_t at = face; at < text; at += 2) Put16(b, at, u'x');
  b.resize(text);
  Put32(b, 4, uint32_t(b.size())), Put32(b, 88, 0), Put32(b, 124, face), Put32(b, 128, face);
  Put32(b, 0, kText | kGroupEnd);
  EXPECT_EQ(Write(dc, b), 0);
  EXPECT_TRUE(DrawCalls().empty());
}

}  // namespace
