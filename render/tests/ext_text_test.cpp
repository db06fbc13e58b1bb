// RBExtTextOut: raster-font text laid out along its escapement, glyphs kept
// once per page in the glyph batch, clipped ones through RBBitBlt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comsvc/testing/os_version_switch.h"
#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"
#include "platform/ui/gdi.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "render/raster_font.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;
using Pixels = std::set<std::pair<int, int>>;
using Bytes = std::vector<uint8_t>;

class ExtText : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(ui::RegisterFontFile(u"Brevant Test", BREVANT_TEST_BDF));
    OpenRecorder(Layer(2, 100, 100, 800));
    Realize();
  }
  void TearDown() override {
    CSSetOSVersionForTest(3);
    RenderTest::TearDown();
  }
  // A test font, 16 pixels, realised for the current page.
  void Realize(const std::u16string& face = u"Brevant Test") {
    uint8_t logical[92] = {};
    rl::Put32(logical, static_cast<uint32_t>(-16));
    for (size_t i = 0; i < face.size(); ++i) rl::Put16(logical + 28 + 2 * i, face[i]);
    font.assign(RBRealizeObject(&recorder, &dc, 6, logical, nullptr, nullptr), 0);
    ASSERT_GT(font.size(), 64u);
    ASSERT_NE(RBRealizeObject(&recorder, &dc, 6, logical, font.data(), nullptr), 0u);
  }
  void SetEscapement(int32_t tenths) { rl::Put32(font.data() + rl::Get32(font.data() + kFiBitsOffset) + 8, tenths); }
  uint32_t Text(const std::string& s, std::vector<int16_t> advances, int16_t x = 100, int16_t y = 50,
                const CVRECT* clip = nullptr, int32_t rotate = 1, int16_t count = -1) {
    mode.Rop2 = 13;
    mode.bkMode = kTransparent;
    const Res_2d res{600, 600};
    return RBExtTextOut(&recorder, &dc, x, y, clip, reinterpret_cast<const uint8_t*>(s.data()),
                        count >= 0 ? count : static_cast<int16_t>(s.size()), font.data(), &mode, nullptr,
                        advances.data(), nullptr, 0, nullptr, &res, rotate);
  }
  static size_t CountOf(const StoreImage& image, int16_t kind) {
    size_t n = 0;
    for (const auto& [id, bytes] : image.objects) n += static_cast<int16_t>(rl::Get16(bytes.data() + 4)) == kind;
    return n;
  }
  // The test font's "I" with its cell's top-left at (x, y): two columns
  // three right, twelve rows from the top (ascent 12).
  static Pixels LetterI(int x, int y) {
    Pixels p;
    for (int r = y; r < y + 12; ++r) p.insert({x + 3, r}), p.insert({x + 4, r});
    return p;
  }
  std::vector<uint8_t> font;
  DRAWMODE mode{};
};

TEST_F(ExtText, TheRealisedFontCarriesTheEnginesMetrics) {
  EXPECT_EQ(static_cast<int16_t>(rl::Get16(font.data() + kFiAscent)), 12);
  EXPECT_EQ(static_cast<int16_t>(rl::Get16(font.data() + kFiPixHeight)), 16);
  EXPECT_EQ(font[kFiFirstChar], 0x20);
}

TEST_F(ExtText, ExtentsCountsAndTheOpaqueRectangle) {
  rl::Put16(font.data() + kFiPixHeight, 20);
  EXPECT_EQ(Text("AB", {10, 12}), (20u << 16) | 22u);
  // A negative count draws nothing and answers the cell's height.
  mode.TBreakExtra = 0;
  mode.BreakErr = 0;
  EXPECT_EQ(Text("AB", {10, 12}, 100, 50, nullptr, 1, 0) , 1u) << "count 0";
  const Res_2d res{600, 600};
  const int16_t none[1] = {0};
  EXPECT_EQ(RBExtTextOut(&recorder, &dc, 0, 0, nullptr, nullptr, -5, font.data(), &mode, nullptr, none, nullptr, 0,
                         nullptr, &res, 0),
            20u << 16);
  EXPECT_EQ(mode.BreakErr, 1);
  // Count 0 with option 2 fills the opaque rectangle, in the background
  // colour, and answers 1.
  const CVRECT opaque{10, 10, 20, 15};
  mode.bkColor = 0;
  EXPECT_EQ(RBExtTextOut(&recorder, &dc, 0, 0, nullptr, nullptr, 0, font.data(), &mode, nullptr, none, &opaque, 2,
                         nullptr, &res, 0),
            1u);
  CloseRecorder();
  Pixels want;
  for (int y = 10; y < 15; ++y)
    for (int x = 10; x < 20; ++x) want.insert({x, y});
  const Pixels ink = Ink(2);
  for (auto p : want) EXPECT_TRUE(ink.count(p)) << p.first << "," << p.second;
}

TEST_F(ExtText, GlyphsAreBatchedOncePerPageAndPlayedAtTheirCells) {
  EXPECT_EQ(Text("II I", {8, 8, 8, 8}), (16u << 16) | 32u);
  StoreImage image = CloseRecorder();
  EXPECT_EQ(CountOf(image, kBlockGlyphBatch), 1u);
  const Bytes& batch = [&]() -> const Bytes& {
    for (const auto& [id, bytes] : image.objects)
      if (rl::Get16(bytes.data() + 4) == kBlockGlyphBatch) return bytes;
    static const Bytes none;
    return none;
  }();
  EXPECT_EQ(rl::Get16(batch.data() + 12), 1u) << "one glyph for three characters";
  Pixels want = LetterI(100, 50);
  want.merge(LetterI(108, 50));
  want.merge(LetterI(124, 50));
  EXPECT_EQ(Ink(2), want);

  // The next page adds it again.
  OpenRecorder(Layer(2, 100, 100, 800));
  EXPECT_EQ(Text("I", {8}), (16u << 16) | 8u);
  image = CloseRecorder();
  EXPECT_EQ(CountOf(image, kBlockGlyphBatch), 1u);
}

// A font whose first word carries 0x20 takes the string as 16-bit codes.
TEST_F(ExtText, AFontOfWideCodesReadsTwoBytesACharacter) {
  rl::Put16(font.data(), static_cast<uint16_t>(rl::Get16(font.data()) | 0x20));
  EXPECT_EQ(Text(std::string("I\0I\0", 4), {8, 8}, 100, 50, nullptr, 1, 2), (16u << 16) | 16u);
  CloseRecorder();
  Pixels want = LetterI(100, 50);
  want.merge(LetterI(108, 50));
  EXPECT_EQ(Ink(2), want);
}

TEST_F(ExtText, SkippedBytesAndDoubleByteBlanksOnlyMoveThePenAsTheyShould) {
  // A byte below the first character takes no advance.
  Text(std::string("\x10I", 2), {50, 8});
  // Code page 932: 0x81 0x40 in a charset-128 font is a blank of two bytes.
  ASSERT_TRUE(win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage",
                                              u"ACP", win::RegValue::Text(u"932"))));
  font[kFiCharSet] = 128;
  Text(std::string("\x81\x40I", 3), {3, 4, 8}, 100, 150);
  CloseRecorder();
  Pixels want = LetterI(100, 50);
  want.merge(LetterI(107, 150));
  EXPECT_EQ(Ink(2), want);
}

TEST_F(ExtText, WideGlyphsUseTheLongGlyphOpcodeAndStraddlingOnesABlit) {
  Text("_", {128}, 10, 20);
  Text("=", {127}, 10, 40);
  const CVRECT clip{0, 0, 104, 200};  // through the first column of the "I"
  Text("I", {8}, 100, 120, &clip);
  StoreImage image = CloseRecorder();
  // 128 columns: the single-glyph opcode; 127: a glyph run.
  const std::string list = BandText(image, 0);
  EXPECT_NE(list.find("1 31\n3 10\n96 0\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\n100 1 "), std::string::npos) << list;
  EXPECT_EQ(CountOf(image, kBlockBitmap), 1u) << "the straddling glyph";
  Pixels ink = Ink(2);
  for (int x = 10; x < 138; ++x) EXPECT_TRUE(ink.count({x, 31})) << x;
  EXPECT_FALSE(ink.count({138, 31}));
  Pixels i_part;
  for (auto [x, y] : ink)
    if (y >= 120) i_part.insert({x, y});
  Pixels want_i;
  for (int r = 120; r < 132; ++r) want_i.insert({103, r});
  EXPECT_EQ(i_part, want_i);
}

TEST_F(ExtText, EscapementTurnsGlyphsOnlyWithThePermission) {
  SetEscapement(900);
  CSSetOSVersionForTest(3);
  Text("I", {8}, 100, 60, nullptr, 1);
  StoreImage image = CloseRecorder();
  Pixels turned = Ink(2);
  ASSERT_FALSE(turned.empty());
  int l = 800, r = 0, t = 200, b = 0;
  for (auto [x, y] : turned) l = std::min(l, x), r = std::max(r, x + 1), t = std::min(t, y), b = std::max(b, y + 1);
  EXPECT_EQ(r - l, 12);
  EXPECT_EQ(b - t, 2);

  OpenRecorder(Layer(2, 100, 100, 800));
  Realize();
  SetEscapement(900);
  Text("II", {8, 8}, 100, 60, nullptr, 0);
  CloseRecorder();
  Pixels upright = Ink(2);
  int rows_lo = 200, rows_hi = 0;
  for (auto [x, y] : upright) rows_lo = std::min(rows_lo, y), rows_hi = std::max(rows_hi, y + 1);
  // Two upright letters in the same two columns, the second eight rows
  // higher: 20 rows.
  EXPECT_EQ(upright.size(), 2u * 20u);
  EXPECT_EQ(rows_hi - rows_lo, 12 + 8);
}

TEST_F(ExtText, TheDoubleByteTableHolds768CodesAndTheNextGoesThroughABlit) {
  ASSERT_TRUE(win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage",
                                              u"ACP", win::RegValue::Text(u"932"))));
  font[kFiCharSet] = 128;
  std::string text;
  for (int lead = 0x82; text.size() < 2 * 769; ++lead)
    for (int trail = 0x40; trail <= 0xFC && text.size() < 2 * 769; ++trail)
      if (trail != 0x7F) text += static_cast<char>(lead), text += static_cast<char>(trail);
  Text(text, std::vector<int16_t>(text.size(), 0));
  StoreImage image = CloseRecorder();
  size_t batched = 0;
  for (const auto& [id, bytes] : image.objects)
    if (rl::Get16(bytes.data() + 4) == kBlockGlyphBatch) batched += rl::Get16(bytes.data() + 12);
  EXPECT_EQ(batched, 768u);
  EXPECT_EQ(CountOf(image, kBlockBitmap), 1u);
}

// Double-byte text reaches the font as characters: its codes are turned
// through the code page of the font's character set. The test face holds
// U+4E00 (a bar), U+FF71 (a square) and, as its default glyph, a box.
TEST_F(ExtText, CodesAreTurnedIntoCharactersThroughTheFontsCodePage) {
  ASSERT_TRUE(ui::RegisterFontFile(u"Brevant DBCS", BREVANT_DBCS_BDF));
  Pixels bar, square, box;
  for (int x = 101; x < 115; ++x) bar.insert({x, 55}), bar.insert({x, 56});
  for (int y = 50; y < 54; ++y)
    for (int x = 102; x < 106; ++x) square.insert({x, y});
  for (int y = 50; y < 62; ++y)
    for (int x = 101; x < 107; ++x)
      if (y == 50 || y == 61 || x == 101 || x == 106) box.insert({x, y});
  CloseRecorder();
  struct Case {
    const char* acp;
    uint8_t charset;
    std::string bytes;
    const Pixels& want;
  } cases[] = {
      {"932", 128, "\x88\xEA", bar},   // Shift-JIS
      {"936", 134, "\xD2\xBB", bar},   // GBK
      {"949", 129, "\xEC\xE9", bar},   // Unified Hangul
      {"950", 136, "\xA4\x40", bar},   // Big5
      {"932", 128, "\xB1", square},     // a single-byte half-width katakana
      {"932", 128, "\x85\x40", box},   // no character of the page: the default glyph
      {"1252", 128, "\xB1", square},    // the font's page, whatever the system's
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE",
                                                u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", u"ACP",
                                                win::RegValue::Text(win::Widen(c.acp)))));
    OpenRecorder(Layer(2, 100, 100, 800));
    Realize(u"Brevant DBCS");
    font[kFiCharSet] = c.charset;
    Text(c.bytes, {16, 0});
    CloseRecorder();
    EXPECT_EQ(Ink(2), c.want) << c.acp << " charset " << +c.charset;
  }
  // A font of 16-bit codes holds characters already.
  OpenRecorder(Layer(2, 100, 100, 800));
  Realize(u"Brevant DBCS");
  font[kFiCharSet] = 128;
  rl::Put16(font.data(), rl::Get16(font.data()) | kFontWideCodes);
  Text(std::string("\x00\x4E", 2), {16}, 100, 50, nullptr, 1, 1);
  CloseRecorder();
  EXPECT_EQ(Ink(2), bar);
}

}  // namespace
