// Text output: text packets, the font query and the bitmap fallback.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "kernel/km_entries.h"
#include "kernel/km_packets.h"
#include "kernel/tests/km_player_fixture.h"

namespace kmtest {
namespace {

using kgre::Point;
using kgre::Rect;

// Sets up five characters of text that pass the conditions for a text packet, so that a test
// changes one thing and sees which route the drawing takes. The op keeps pointers to the font and
// brush members, so a change to either reaches the next draw without setting the op again.
class TextTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    font.unique_id = 9;
    font.type = kgre::kFontTrueType;
    kgre::FontMetrics m;
    m.family_name = u"Arial";
    m.units_per_em = 2048;
    m.charset = 1;
    m.pitch_family = 0x22;
    m.selection = 0x40;
    font.metrics = m;
    font.xform = kgre::Transform{0.02f, 0, 0, 0.02f, 0, 0};
    // A non-zero colour: a brush left at 0 after the glyphs were drawn in black would show up in
    // the checks of this field.
    black.solid_color = 0x0000FF;
    op.font = &font;
    op.foreground = &black;
    op.text.glyph_count = 5;
    op.text.chars = u"Hello";
    op.text.background = {10, 20, 60, 40};
    // The origins run from 10 to 50 on the line y = 36; the layout test reads the first and the
    // last back.
    for (int i = 0; i < 5; ++i) op.text.origins.push_back({10 + 10 * i, 36});
  }

  // Plays the op on a fresh band with text packets allowed or not.
  kgre::BOOL Play(bool user_mode_text = true) {
    // Draws the op as it stands at the call, so a test must make its changes to op, font and
    // brushes first.
    DRIVERDEVMODE dm = SmallDevMode();
    dm.UserModeText = user_mode_text ? 1 : 0;
    kgre::PrinterDevice& d = Banding(&dm);
    return d.Draw(op, {0, 0});
  }

  // Compares the whole surface byte by byte. The check holds on both routes: a text packet leaves
  // the band undrawn, and the fallback, which draws the glyphs in the band to copy them, must
  // whiten it again.
  bool BandIsWhite() const {
    const kgre::Surface* s = device->surface();
    const auto* b = static_cast<const uint8_t*>(s->bits);
    return std::all_of(b, b + s->bit_bytes, [](uint8_t v) { return v == 0xFF; });
  }

  kgre::Font font;
  kgre::Brush black;
  kgre::TextOutOp op;
};

// One row of the choice table: a change to the passing op or font, the device setting, and the
// token that the stream must then show.
struct TextCase {
  const char* name;
  std::function<void(kgre::TextOutOp*, kgre::Font*)> change;
  bool user_mode_text;
  const char* sent;
};

// GoogleTest finds this overload through the namespace of TextCase, so it must stay beside the
// type; without it a failing row is printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextChoice : public TextTest, public ::testing::WithParamInterface<TextCase> {};

// Both routes must succeed and leave the same state behind; only the packet sent tells them apart.
TEST_P(TextChoice, TextOrBitmap) {
  GetParam().change(&op, &font);
  ASSERT_EQ(Play(GetParam().user_mode_text), kgre::kTrue);
  EXPECT_EQ(Join(Tokens(Read())), GetParam().sent);
  EXPECT_TRUE(BandIsWhite());
  // The fallback may change the brush while it draws, but must put the caller's colour back.
  EXPECT_EQ(black.solid_color, 0x0000FFu);
}

auto Same = [](kgre::TextOutOp*, kgre::Font*) {};
// m22 stays at 0.02, so x is the ratio of width to height: 1.04 gives 0.0208 against 0.02.
auto Scale = [](float x) {
  return [x](kgre::TextOutOp*, kgre::Font* f) { f->xform->m11 = 0.02f * x; };
};
// Extents of 10,000 and 10,000 x: the 5 percent bound on whole numbers.
auto LargeScale = [](float x, float y = 1.0f) {
  // Sets both factors, with height 1 by default. 1.052 gives 10,520 against 10,000: the difference
  // of 520 is within 526, a twentieth of the larger extent, so text goes. 1.055 gives a difference
  // of 550 against 527, so the bitmap goes.
  return [x, y](kgre::TextOutOp*, kgre::Font* f) {
    f->xform->m11 = x;
    f->xform->m22 = y;
  };
};

// The first row is the unchanged op. A row that expects BitBlt breaks one condition alone, so a
// failure names the condition. The Taller rows repeat the bound with the axes swapped, since it is
// taken from whichever extent is larger.
const TextCase kChoices[] = {
    {"AsText", Same, true, "text"},
    {"UserModeTextOff", Same, false, "BitBlt"},
    {"GlyphIndexes", [](kgre::TextOutOp* o, kgre::Font*) { o->text.accel = kgre::kAccelGlyphIndex; }, true, "BitBlt"},
    {"Reversed", [](kgre::TextOutOp* o, kgre::Font*) { o->text.accel = kgre::kAccelReversed; }, true, "BitBlt"},
    {"ZeroCharacter", [](kgre::TextOutOp* o, kgre::Font*) { (*o->text.chars)[2] = 0; }, true, "BitBlt"},
    {"NoCharacters", [](kgre::TextOutOp* o, kgre::Font*) { o->text.chars.reset(); }, true, "BitBlt"},
    {"CharactersFault", [](kgre::TextOutOp* o, kgre::Font*) { o->text.fault_on_chars = true; }, true, "BitBlt"},
    {"NotTrueType", [](kgre::TextOutOp*, kgre::Font* f) { f->type = 0; }, true, "BitBlt"},
    {"DeviceFont", [](kgre::TextOutOp*, kgre::Font* f) { f->type |= kgre::kFontDevice; }, true, "BitBlt"},
    {"NoTrueTypeTechnology", [](kgre::TextOutOp*, kgre::Font* f) { f->metrics->info_flags = 0; }, true, "BitBlt"},
    {"NoMetrics", [](kgre::TextOutOp*, kgre::Font* f) { f->metrics.reset(); }, true, "BitBlt"},
    {"Sheared", [](kgre::TextOutOp*, kgre::Font* f) { f->xform->m21 = 0.001f; }, true, "BitBlt"},
    {"Mirrored", [](kgre::TextOutOp*, kgre::Font* f) { f->xform->m11 = -0.02f; }, true, "BitBlt"},
    {"NotExpressible", [](kgre::TextOutOp*, kgre::Font* f) { f->xform->expressible = false; }, true, "BitBlt"},
    {"WiderBy4Percent", Scale(1.04f), true, "text"},
    {"WiderBy6Percent", Scale(1.06f), true, "BitBlt"},
    {"WiderBy520In10000", LargeScale(1.052f), true, "text"},
    {"WiderBy550In10000", LargeScale(1.055f), true, "BitBlt"},
    // 526 is exactly a twentieth of 10,526: still text; 527 of 10,527 is not.
    {"Extent10526Against10000", LargeScale(1.0526f), true, "text"},
    {"Extent10527Against10000", LargeScale(1.0527f), true, "BitBlt"},
    {"TallerExtent10526Against10000", LargeScale(1.0f, 1.0526f), true, "text"},
    {"TallerExtent10527Against10000", LargeScale(1.0f, 1.0527f), true, "BitBlt"},
    {"ComplexClip",
     [](kgre::TextOutOp* o, kgre::Font*) { o->clip = kgre::ComplexClip({{0, 0, 30, 50}, {40, 0, 80, 50}}); }, true,
     "BitBlt"},
    {"RectangleClipFollows", [](kgre::TextOutOp* o, kgre::Font*) { o->clip = kgre::RectClip({0, 0, 80, 50}); }, true,
     "text"},
};

// The names become parts of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Text, TextChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the byte offsets of the text packet. After 132 fixed bytes come the family name, the
// characters and the origins: 132 + 12 + 12 + 40 = 196.
TEST_F(TextTest, TextPacketLayout) {
  op.clip = kgre::RectClip({0, 0, 80, 50});
  // Its left edge of 5 differs from the 10 of the text background, so the rectangles at offsets 16
  // and 32 cannot be swapped unnoticed.
  op.opaque = Rect{5, 15, 65, 45};
  kgre::Brush white;
  white.solid_color = 0xFFFFFF;
  op.opaque_brush = &white;
  font.type |= kgre::kFontSimBold;
  // The origins must reach the packet this way too; the checks at offset 156 and after rely on it.
  op.text.positions_supplied = false;  // positions by enumeration
  ASSERT_EQ(Play(), kgre::kTrue);
  ASSERT_EQ(sink.blocks.size(), 1u);
  KmStreamReader r = Read();
  const Group& g = r.groups().at(0);
  const Packet& t = g.packets[0];
  ASSERT_EQ(t.bytes.size(), 196u);
  EXPECT_EQ(t.U32(4), 196u);
  EXPECT_EQ(t.U32(8), 1u);
  EXPECT_EQ(t.U32(12), 1u);
  EXPECT_EQ(t.I32(16), 10);
  EXPECT_EQ(t.I32(32), 5);
  EXPECT_EQ(t.I32(48), 2048);
  EXPECT_EQ(t.U32(52), 1u);
  EXPECT_EQ(t.U32(56), 0x22u);
  EXPECT_EQ(t.U32(60), 0x40u);
  float m11;
  uint32_t raw = t.U32(64);
  // The float is copied out of the raw word, because reading it through a cast pointer would break
  // the aliasing rules.
  std::memcpy(&m11, &raw, 4);
  EXPECT_FLOAT_EQ(m11, 0.02f);
  EXPECT_EQ(t.U32(88), 5u);
  EXPECT_EQ(t.U32(96), 0x0000FFu);
  EXPECT_EQ(t.U32(100), 0xFFFFFFu);
  EXPECT_EQ(t.U32(108), 0u);
  EXPECT_EQ(t.U32(112), 0x2000u);
  // Where the three variable parts start, counted from the start of the packet. "Arial" and
  // "Hello" each take five 16-bit units and a closing zero, 12 bytes: 132, 144, 156.
  EXPECT_EQ(t.U32(120), 132u);
  EXPECT_EQ(t.U32(124), 144u);
  EXPECT_EQ(t.U32(128), 156u);
  EXPECT_EQ(t.U16(132), u'A');
  // The closing zero of the name: 132 + 5 x 2 = 142. That of the characters is at 144 + 10 = 154.
  EXPECT_EQ(t.U16(142), 0u);
  EXPECT_EQ(t.U16(144), u'H');
  EXPECT_EQ(t.U16(152), u'o');
  EXPECT_EQ(t.U16(154), 0u);
  EXPECT_EQ(t.I32(156), 10);
  // An origin is 8 bytes, so the fifth starts at 156 + 32 = 188 and its y at 192 ends the packet
  // at 196.
  EXPECT_EQ(t.I32(156 + 4 * 8), 50);
  EXPECT_EQ(t.I32(160 + 4 * 8), 36);
  // The rectangle clip does not stop the text; it follows in the same group as a packet of its
  // own.
  EXPECT_EQ(g.Of(KM_CLIP).size(), 1u);
}

// The answer to a font query is kept in the font's consumer field, so drawing again with the same
// font must not ask again.
TEST_F(TextTest, ReadOnlyEmbeddingFontIsAskedOncePerRealisation) {
  font.metrics->embedding = kgre::kEmbedReadOnly;
  sink.answer = [](const uint8_t* data, uint32_t bytes) {
    // Refuses just the font query, known by its 68 bytes and the high bytes 0x80 0x40 of its first
    // word. Other blocks must be accepted, or the bitmap that replaces the text would count as a
    // failed write.
    return bytes == 68 && data[3] == 0x80 && data[2] == 0x40 ? kgre::kFalse : kgre::kTrue;
  };
  DRIVERDEVMODE dm = SmallDevMode();
  dm.UserModeText = 1;
  kgre::PrinterDevice& d = Banding(&dm);
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  // The second draw must find the refusal kept by the first and go as a bitmap without a query.
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r = Read();
  EXPECT_EQ(r.font_queries(), std::vector<std::u16string>{u"Arial"});
  EXPECT_EQ(Join(Tokens(r)), "BitBlt BitBlt");
  EXPECT_EQ(font.consumer, 0x524E0001u);
  // An accepted font goes as text, also asked once.
  kgre::Font other = font;
  // The copy brings the kept refusal with it; cleared, the font is asked afresh.
  other.consumer = 0;
  sink.answer = nullptr;
  // Drops the earlier blocks, so that the next reader counts the queries of these draws alone.
  sink.blocks.clear();
  op.font = &other;
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
  KmStreamReader r2 = Read();
  EXPECT_EQ(r2.font_queries().size(), 1u);
  EXPECT_EQ(Join(Tokens(r2)), "text text");
  EXPECT_EQ(other.consumer, 0x524E0000u);
  // A kept answer decides without asking: bits of 0x524E0001 refuse, else
  // bits of 0x524E0000 accept.
  const std::pair<uintptr_t, const char*> kept[] = {
      {0x524E0001, "BitBlt"}, {0xFFFFFFFF, "BitBlt"}, {0x524E0000, "text"}, {0x524E0002, "text"}};
  // 0xFFFFFFFF holds the bits of both patterns and must refuse, so the refusal has to be tested
  // first. 0x524E0002 lacks the lowest bit and therefore accepts.
  for (const auto& [consumer, token] : kept) {
    SCOPED_TRACE(consumer);
    other.consumer = consumer;
    sink.blocks.clear();
    ASSERT_EQ(d.Draw(op, {0, 0}), kgre::kTrue);
    KmStreamReader r3 = Read();
    EXPECT_TRUE(r3.font_queries().empty());
    EXPECT_EQ(Join(Tokens(r3)), token);
  }
}

// With an opaque rectangle the bitmap carries both colours itself and the copy needs no brush.
TEST_F(TextTest, OpaqueFallbackCopiesWithItsTwoColours) {
  kgre::Brush green;
  green.solid_color = 0x00FF00;
  op.opaque = Rect{10, 20, 60, 40};
  op.opaque_brush = &green;
  ASSERT_EQ(Play(false), kgre::kTrue);
  KmStreamReader r = Read();
  const Group& g = r.groups().at(0);
  const Packet& blt = g.packets[0];
  EXPECT_EQ(blt.U32(80), 0xCCCCu);
  EXPECT_EQ(blt.U32(60), KM_BRUSH_NONE);
  EXPECT_EQ(blt.U32(84), 1u);
  const Packet* h = g.Of(KM_BITMAP).at(0);
  EXPECT_EQ(h->U16(36), 2u);
  // Glyphs are black in the copy, so the first colour entry becomes the foreground and the second
  // the opaque brush's colour.
  EXPECT_EQ(h->U32(42), 0x0000FFu);
  EXPECT_EQ(h->U32(46), 0x00FF00u);
  EXPECT_EQ(h->U32(38), 1u);
  // The glyph cells were drawn black on white: the copy holds both.
  EXPECT_NE(std::count(h->data.begin(), h->data.end(), 0xFF), long(h->data.size()));
  EXPECT_TRUE(BandIsWhite());
  EXPECT_EQ(green.solid_color, 0x00FF00u);
  // The override must not outlast the draw that needed it.
  EXPECT_FALSE(Km()->override_on);
}

// Without an opaque rectangle the text colour travels in the brush, and the bitmap keeps plain
// black and white entries.
TEST_F(TextTest, TransparentFallbackTakesTheForegroundBrush) {
  ASSERT_EQ(Play(false), kgre::kTrue);
  KmStreamReader r = Read();
  const Group& g = r.groups().at(0);
  EXPECT_EQ(g.packets[0].U32(80), 0xB8B8u);
  EXPECT_EQ(g.packets[0].U32(60), KM_BRUSH_SOLID);
  EXPECT_EQ(g.packets[0].U32(64), 0x0000FFu);
  const Packet* h = g.Of(KM_BITMAP).at(0);
  EXPECT_EQ(h->U32(42), 0u);
  EXPECT_EQ(h->U32(46), 0xFFFFFFu);
}

// The left edge stays at 600, while the right and bottom edges are cut from 700 and 500 to 639 and
// 479.
TEST_F(TextTest, BackgroundAtTheBandEdgeIsCutOnePixelShort) {
  op.text.background = {600, 470, 700, 500};
  ASSERT_EQ(Play(false), kgre::kTrue);
  KmStreamReader r = Read();
  const Packet& blt = r.groups().at(0).packets[0];
  EXPECT_EQ(blt.I32(20), 600);
  EXPECT_EQ(blt.I32(28), 639);
  EXPECT_EQ(blt.I32(32), 479);
  EXPECT_TRUE(BandIsWhite());
}

// One background lies right of the band, the other above it. Having nothing to print counts as
// success, not as an error.
TEST_F(TextTest, BackgroundOutsideTheBandSendsNothing) {
  op.text.background = {700, 20, 800, 40};
  ASSERT_EQ(Play(false), kgre::kTrue);
  EXPECT_TRUE(sink.blocks.empty());
  op.text.background = {10, -40, 60, -20};
  ASSERT_EQ(Play(false), kgre::kTrue);
  EXPECT_TRUE(sink.blocks.empty());
  EXPECT_TRUE(BandIsWhite());
}

// Band rows are whitened in memory order: device row y is memory row y on a
// top-down band and height - 1 - y on a bottom-up one; rows outside the
// band are left out.
TEST_F(TextTest, ClearingBandRowsFollowsTheBandsRowOrder) {
  kgre::Surface* s = Banding().surface();
  const KM_BAND& band = Km()->band;
  // Leaves rows untouched between the ranges at the two ends, so a row whitened at the wrong end
  // is caught.
  ASSERT_GT(band.height, 8);
  struct Case {
    bool top_down;
    int32_t top, bottom;
  };
  // On a bottom-up band, -3 to 1 covers device row 0 alone, the last row in memory; height - 1 to
  // height + 4 covers the last device row alone, memory row 0. The range 0 to 0 is empty and
  // whitens nothing.
  const Case cases[] = {{true, 2, 5}, {false, 2, 5}, {true, -3, 1}, {false, -3, 1},
                        {false, band.height - 1, band.height + 4}, {true, 0, 0}};
  const uint16_t saved = s->flags;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top_down << " " << c.top << ".." << c.bottom);
    s->flags = static_cast<uint16_t>(c.top_down ? saved | kgre::kBmfTopDown : saved & ~kgre::kBmfTopDown);
    // Starts from zeros, so that a row the call should leave alone differs from a whitened one.
    std::memset(band.bits, 0, band.data_size);
    // Left and right are both 0, yet whole rows turn white: only top and bottom count.
    ASSERT_EQ(KMClearBandRows(s, Rect{0, c.top, 0, c.bottom}), kgre::kTrue);
    for (int32_t m = 0; m < band.height; ++m) {
      const int32_t y = c.top_down ? m : band.height - 1 - m;
      const uint8_t* row = band.bits + size_t(m) * band.stride;
      const bool white = y >= c.top && y < c.bottom;
      EXPECT_EQ(row[0], white ? 0xFF : 0x00) << "memory row " << m;
      // The last byte of the stride shows that the row is whitened to its full length, padding
      // included.
      EXPECT_EQ(row[band.stride - 1], white ? 0xFF : 0x00) << "memory row " << m;
    }
  }
  s->flags = saved;
}

TEST_F(TextTest, FailuresAndMissingArguments) {
  // The engine cannot draw the text.
  kgre::FailTextOut(true);
  // Text packets are off, so the draw must go through the engine call that fails.
  EXPECT_EQ(Play(false), kgre::kFalse);
  kgre::FailTextOut(false);
  // The brush colour has to be put back on the failing path as well.
  EXPECT_EQ(black.solid_color, 0x0000FFu);
  // A device in error answers FALSE, unlike the other drawing calls.
  Km()->flags |= KM_DEVICE_ERROR;
  EXPECT_EQ(device->Draw(op, {0, 0}), kgre::kFalse);
  Km()->flags &= ~KM_DEVICE_ERROR;
  // Cleared first, so that the code read below can only come from this call.
  kgre::EngSetLastError(0);
  // Called through its table entry rather than Draw, so that null arguments reach it.
  auto text_out = Entry<kgre::TextOutFn>(kgre::kIndexTextOut);
  EXPECT_FALSE(text_out(device->surface(), &op.text, &font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(kgre::EngGetLastError(), 87u);
  // No memory for the text packet: FALSE, nothing sent, no error flag.
  sink.blocks.clear();
  DRIVERDEVMODE dm = SmallDevMode();
  dm.UserModeText = 1;
  kgre::PrinterDevice& d = Banding(&dm);
  // Set after the band exists, so that the failure meets the text packet's allocation and not one
  // made for the device.
  kgre::FailAllocation(1);
  EXPECT_EQ(d.Draw(op, {0, 0}), kgre::kFalse);
  EXPECT_TRUE(sink.blocks.empty());
  EXPECT_FALSE(Km()->flags & KM_DEVICE_ERROR);
}

}  // namespace
}  // namespace kmtest
