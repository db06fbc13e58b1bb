/*
 * Checks RPBitBlt against a second, slow calculation of the same pixels and against results worked
 * out by hand. The fixture gives each test a fresh 13 x 4 band; Bitmap supplies repeatable source
 * bits, Mode the text and background colours, and Interpret evaluates the raster expression of a
 * code from kRop3Table. Other tests cover clipping, refused sources, brush patterns and the wait
 * for the blit's mutex, and the last one calls RPBuildBlitCode directly. A brush made by
 * PatternBrush has to be handed to Release before its test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "comsvc/cs_mutex.h"
#include "platform/win/clock.h"
#include "engine/common/rop3.h"
#include "platform/win/global_memory.h"
#include "plugins/rastx/blit_routines.h"
#include "plugins/rastx/tests/band_fixture.h"

namespace {

// A source bitmap of the caller: a header and its bits.
struct Bitmap {
  // The header points into bits, so bits must not be resized once the constructor has run, and a
  // copied Bitmap would still point at the first one's bytes.
  DEVBITMAP header{};
  std::vector<uint8_t> bits;
  Bitmap(uint16_t width, uint16_t height, uint8_t planes, uint8_t bitsPixel, uint16_t widthBytes, uint32_t seed) {
    bits.resize(size_t(widthBytes) * planes * height);
    // The same seed gives the same bytes, so a failing case can be repeated.
    for (uint8_t& b : bits) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    header = Header(bits.data(), width, height, widthBytes, planes, bitsPixel);
  }
  // The planes of a row follow each other before the next row begins: with three planes of 4
  // bytes, plane 2 of row 1 starts at byte (1 x 3 + 2) x 4 = 20.
  const uint8_t* Row(int r, int plane = 0) const {
    return bits.data() + (size_t(r) * header.planes + size_t(plane)) * header.widthBytes;
  }
};

// Both members of each colour pair get the same value, so the expected pixels do not depend on
// which of the two the blit reads.
DRAWMODE Mode(uint32_t text, uint32_t background) {
  DRAWMODE m{};
  m.Rop2 = 13;
  m.bkMode = 2;
  m.TextColor = m.LTextColor = text;
  m.bkColor = m.LbkColor = background;
  return m;
}

// Channel 0 is the low byte: of 0x203040, k = 0 gives 0x40 and k = 2 gives 0x20.
uint8_t Ch(uint32_t colour, int k) { return uint8_t(colour >> (8 * k)); }

// The expression of a code, one pixel at a time, as the blit defines its
// operators on bytes.
uint8_t Interpret(uint8_t code, uint8_t d, uint8_t s, uint8_t p) {
  uint8_t stack[16];
  int n = 0;
  // The expression is in postfix order: operands are pushed, n inverts the top, and a, o and x
  // take two values and leave one. "DPa" with D = 10 and P = 200 leaves 10.
  for (const char* t = kRop3Table[code].rpn; *t; ++t) {
    switch (*t) {
      case 'D': stack[n++] = d; break;
      case 'S': stack[n++] = s; break;
      case 'P': stack[n++] = p; break;
      case '0': stack[n++] = 0; break;
      case 'n': stack[n - 1] = uint8_t(255 - stack[n - 1]); break;
      case 'a': --n; stack[n - 1] = std::min(stack[n - 1], stack[n]); break;
      case 'o': --n; stack[n - 1] = std::max(stack[n - 1], stack[n]); break;
      case 'x': --n; stack[n - 1] = uint8_t(stack[n - 1] ^ stack[n]); break;
    }
  }
  return stack[0];
}

// Band of 13 x 4 pixels, each of another colour, so that a pixel taken from a wrong row or column
// shows up in a comparison.
class Blit : public BandTest {
 protected:
  void SetUp() override {
    MakeBand(13, 4, 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 13; ++c) Set(r, c, 0x10305u * uint32_t(r * 13 + c + 7) & 0xFFFFFF);
  }
  // A pattern brush of a 3 x 2 colour bitmap.
  RPBRUSH PatternBrush(uint32_t origin) {
    // This bitmap and its global block are gone when the function returns, so the brush can only
    // be used later because it holds pixels of its own.
    Bitmap bm(3, 2, 3, 8, 4, 99);
    const win::HGlobal h = GlobalHeader(bm.header);
    RPLOGBRUSH logical{kBrushPattern, 0, int16_t(h)};
    RPBRUSH b{};
    EXPECT_EQ(RPRealizeBrush(&dc_, &logical, &b, origin, 1, 1, 0, 0xFFFFFF), int32_t(sizeof(RPBRUSH)));
    win::GlobalFree(h);
    return b;
  }
  uint32_t PatternColour(const RPBRUSH& b, int row, int column) {
    const int pw = b.patternWidth, ph = b.patternHeight;
    // Adding the size after the first modulo turns a negative remainder into a valid index.
    const int pr = ((b.originY + row) % ph + ph) % ph, pc = ((column - b.originX) % pw + pw) % pw;
    const uint8_t* p = b.pattern + size_t(pr) * 3 * size_t(pw);
    return uint32_t(p[pc]) | uint32_t(p[pw + pc]) << 8 | uint32_t(p[2 * pw + pc]) << 16;
  }
  // The brush goes in the place of the logical brush, with no result brush: that form of the call
  // frees what the brush owns.
  void Release(RPBRUSH* b) { RPRealizeBrush(&dc_, b, nullptr, 0, 0, 0, 0, 0); }
};

// One kind of source for the exhaustive test: table says whether a colour table is passed, phase
// how many bits of the first byte are skipped.
struct SourceCase {
  const char* name;
  int planes, bits;  // 0: no source
  bool table;
  uint8_t phase;
};

// Eight sources, three brushes and 256 codes make 6144 blits, and after each one all 156 bytes of
// pixels in the band are compared. The 8 x 2 rectangle at (2, 1) leaves a border on every side,
// where a stray write would be found.
TEST_F(Blit, EveryCodeSourceAndBrushEqualsThePixelByPixelExpression) {
  constexpr int x = 2, y = 1, width = 8, height = 2;
  const uint32_t text = 0x203040, background = 0xD0C0B0;
  const DRAWMODE mode = Mode(text, background);
  std::vector<uint8_t> table(256 * 3);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 37 + 11);
  const SourceCase sources[] = {
      {"none", 0, 0, false, 0},       {"mono", 1, 1, false, 0},          {"mono, phase 3", 1, 1, false, 3},
      {"mono with table", 1, 1, true, 0}, {"4-bit", 1, 4, true, 0},     {"8-bit", 1, 8, true, 0},
      {"8-bit grey", 1, 8, false, 0}, {"24-bit", 3, 8, false, 0},
  };
  RPBRUSH pattern = PatternBrush(0x00030004);  // x phase (2 - 4) mod 3 = 1
  RPBRUSH solid{};
  solid.style = kBrushSolid;
  solid.colour = 0x5A7FC3;
  const std::pair<const char*, RPBRUSH*> brushes[] = {{"no brush", nullptr}, {"solid", &solid}, {"pattern", &pattern}};
  const std::vector<uint8_t> start = Bits();

  for (const SourceCase& sc : sources) {
    Bitmap src(width, height, uint8_t(sc.planes ? sc.planes : 1), uint8_t(sc.bits ? sc.bits : 1), 8, 7);
    for (const auto& [brushName, brush] : brushes) {
      for (int code = 0; code < 256; ++code) {
        // Many codes read D, so every blit has to start from the same band contents.
        std::memcpy(header()->bits, start.data(), start.size());
        ASSERT_EQ(RPBitBlt(&dc_, header(), x, y, width, height, sc.planes ? &src.header : nullptr, uint8_t(code),
                           brush, &mode, sc.table ? 256 : 0, sc.table ? table.data() : nullptr, sc.phase),
                  0);
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 13; ++c)
            for (int k = 0; k < 3; ++k) {
              const uint8_t d = start[(size_t(r) * 3 + size_t(k)) * header()->widthBytes + size_t(c)];
              uint8_t expected = d;
              if (r >= y && r < y + height && c >= x && c < x + width) {
                const int sr = r - y, sc_ = c - x;
                // Without a source S is the text colour, and this value stays for that case.
                uint8_t s = Ch(text, k);
                if (sc.planes == 3) {
                  s = src.Row(sr, k)[sc_];
                } else if (sc.bits == 1) {
                  // The leftmost pixel is the top bit of a byte. With phase 3, column 5 is bit 8,
                  // the top bit of the second byte.
                  const int bit = sc.phase + sc_;
                  const bool set = (src.Row(sr)[bit / 8] >> (7 - bit % 8)) & 1;
                  // Table entries are three bytes with the red one last, hence byte 2 as the low
                  // byte. Without a table 0 bits take the text colour and 1 bits the background,
                  // the reverse of a monochrome brush pattern.
                  const uint32_t zero = sc.table ? uint32_t(table[2]) | table[1] << 8 | table[0] << 16 : text;
                  const uint32_t one = sc.table ? uint32_t(table[5]) | table[4] << 8 | table[3] << 16 : background;
                  s = Ch(set ? one : zero, k);
                } else if (sc.bits == 8 || sc.bits == 4) {
                  // In a 4-bit source the high half of a byte is the left pixel. An 8-bit source
                  // without a table uses the byte itself as the value of all three channels.
                  const int index = sc.bits == 8 ? src.Row(sr)[sc_] : (src.Row(sr)[sc_ / 2] >> (sc_ % 2 ? 0 : 4)) & 15;
                  s = sc.table ? table[size_t(index) * 3 + size_t(2 - k)] : uint8_t(index);
                }
                // Without a brush P is the text colour.
                const RPBRUSH* b = code == 0xCC ? nullptr : brush;
                const uint8_t p = !b ? Ch(text, k) : b == &pattern ? Ch(PatternColour(pattern, r, c), k) : Ch(b->colour, k);
                expected = Interpret(uint8_t(code), d, s, p);
              }
              ASSERT_EQ(At(k, r, c), expected) << std::hex << "code " << code << ", " << sc.name << ", " << brushName
                                               << std::dec << ", row " << r << ", column " << c << ", plane " << k;
            }
      }
    }
  }
  Release(&pattern);
}

// Small blits with values that can be followed by hand, for cases where the blit's operators or
// its choice of P are easily mistaken.
TEST_F(Blit, CasesOfTheBlitDefinition) {
  const DRAWMODE black = Mode(0x000000, 0xFFFFFF);
  RPBRUSH solid{};
  solid.colour = 0xC8C8C8;  // P = 200

  // 0x5A through the blit is a bitwise XOR: 10 ^ 200 = 194 (the pixel
  // entry's distance would give 190).
  Set(0, 0, 0x0A0A0A);
  ASSERT_EQ(RPBitBlt(&dc_, header(), 0, 0, 1, 1, nullptr, 0x5A, &solid, &black, 0, nullptr, 0), 0);
  EXPECT_EQ(Get(0, 0), 0xC2C2C2u);

  // 0x64, a composed code: S xor min(D, max(P, S)).
  Bitmap planes(1, 1, 3, 8, 4, 1);
  // Each plane takes 4 bytes, so the single pixel's channels lie at bytes 0, 4 and 8.
  for (int k = 0; k < 3; ++k) planes.bits[size_t(k) * 4] = uint8_t(60 + k);
  Set(0, 1, 0x506070);
  ASSERT_EQ(RPBitBlt(&dc_, header(), 1, 0, 1, 1, &planes.header, 0x64, &solid, &black, 0, nullptr, 0), 0);
  for (int k = 0; k < 3; ++k) {
    // For k = 0, D = 112, S = 60 and P = 200: the maximum is 200, the minimum 112, and 60 xor 112
    // = 76.
    const uint8_t d = Ch(0x506070, k), s = uint8_t(60 + k), p = 200;
    EXPECT_EQ(At(k, 0, 1), uint8_t(s ^ std::min<uint8_t>(d, std::max(p, s)))) << k;
  }

  // A glyph: 0xE2 with a mono source, white background and black text
  // paints P where the bit is 1 and keeps D where it is 0.
  Bitmap glyph(8, 1, 1, 1, 4, 0);
  glyph.bits[0] = 0xA0;  // pixels 0 and 2
  for (int c = 0; c < 8; ++c) Set(2, c, 0x111111);
  // 0xE2 is D xor (S and (P xor D)). With D = 17 and P = 200 the inner xor is 217; S = 255 keeps
  // it and 17 xor 217 = 200, while S = 0 makes it 0 and leaves 17.
  ASSERT_EQ(RPBitBlt(&dc_, header(), 0, 2, 8, 1, &glyph.header, 0xE2, &solid, &black, 0, nullptr, 0), 0);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Get(2, c), (c == 0 || c == 2) ? 0xC8C8C8u : 0x111111u) << c;

  // A brush with a style but no pattern memory is its solid colour.
  RPBRUSH hollow{};
  hollow.style = kBrushHatched;
  hollow.colour = 0x0000FF;
  // The size alone does not make a pattern: with these set and the pattern pointer null, P has to
  // come from the colour.
  hollow.patternWidth = hollow.patternHeight = 8;
  ASSERT_EQ(RPBitBlt(&dc_, header(), 5, 3, 2, 1, nullptr, 0xF0, &hollow, &black, 0, nullptr, 0), 0);
  EXPECT_EQ(Get(3, 5), 0x0000FFu);
  EXPECT_EQ(Get(3, 6), 0x0000FFu);
}

TEST_F(Blit, CopyIgnoresTheBrushAndDrawsOnlyTheSourceWidth) {
  const DRAWMODE black = Mode(0x000000, 0xFFFFFF);
  RPBRUSH poison{};  // nothing of it may be read
  poison.style = kBrushPattern;
  poison.patternWidth = poison.patternHeight = 8;
  // Low addresses that are normally not mapped, so that reading through either pointer stops the
  // test instead of passing unnoticed.
  poison.pattern = reinterpret_cast<uint8_t*>(uintptr_t{16});
  poison.monoCopy = reinterpret_cast<RPMONOCOPY*>(uintptr_t{32});
  Bitmap src(4, 2, 3, 8, 4, 5);
  const uint32_t right = Get(1, 7);
  ASSERT_EQ(RPBitBlt(&dc_, header(), 3, 0, 4, 2, &src.header, 0xCC, &poison, &black, 0, nullptr, 0), 0);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(At(k, r, 3 + c), src.Row(r, k)[c]);
  EXPECT_EQ(Get(1, 7), right);  // the column after the source's last
  // Fewer columns and rows than the source has: just those are drawn.
  Bitmap other(4, 2, 3, 8, 4, 6);
  const auto before = Bits();
  ASSERT_EQ(RPBitBlt(&dc_, header(), 3, 0, 2, 1, &other.header, 0xCC, nullptr, &black, 0, nullptr, 0), 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 13; ++c)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(At(k, r, c), r == 0 && c >= 3 && c < 5
                                   ? other.Row(0, k)[c - 3]
                                   : before[(size_t(r) * 3 + size_t(k)) * header()->widthBytes + size_t(c)])
            << r << " " << c;
}

// Code 0x00 would blacken whatever it reached and reads no source, yet an unusable source still
// has to stop the blit. All these calls return 0, so only the unchanged band shows that nothing
// was drawn.
TEST_F(Blit, NothingOutsideTheBandOrFromABadSource) {
  const DRAWMODE black = Mode(0x000000, 0xFFFFFF);
  const auto before = Bits();
  Bitmap narrow(40, 1, 1, 1, 4, 3);  // 4 bytes cannot hold 40 bits
  Bitmap odd(4, 1, 2, 8, 4, 3);      // two planes: no source kind
  struct Case {
    uint16_t x, y, width, height;
    DEVBITMAP* source;
    uint8_t phase;
  } cases[] = {
      {13, 0, 2, 2, nullptr, 0},          // x at the band width
      {0, 4, 2, 2, nullptr, 0},           // y at the band height
      {0, 0xFFFF, 2, 2, nullptr, 0},      // a row above the band
      {0, 0, 0, 2, nullptr, 0},           // no columns
      {0, 0, 2, 0, nullptr, 0},           // no rows
      {0, 0, 2, 1, &narrow.header, 0},
      {0, 0, 2, 1, &odd.header, 0},
      {0, 0, 2, 1, &narrow.header, 8},    // a phase past the byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(RPBitBlt(&dc_, header(), c.x, c.y, c.width, c.height, c.source, 0x00, nullptr, &black, 0, nullptr,
                       c.phase),
              0);
  Bitmap four(2, 1, 1, 4, 4, 3);  // a 4-bit source needs its colour table
  EXPECT_EQ(RPBitBlt(&dc_, header(), 0, 0, 2, 1, &four.header, 0x00, nullptr, &black, 0, nullptr, 0), 0);
  EXPECT_EQ(Bits(), before);
}

TEST_F(Blit, PatternPhaseAndMonochromePatternColours) {
  // A pattern whose origin lies right of x: the phase is still from 0 to
  // the pattern width.
  RPBRUSH b = PatternBrush(0x0000000B);  // origin x 11
  const DRAWMODE black = Mode(0x000000, 0xFFFFFF);
  // Column 1 lies 10 left of the origin: -10 modulo 3 gives -1, then 2, so the row begins with
  // pattern column 2 and goes on with 0 and 1.
  ASSERT_EQ(RPBitBlt(&dc_, header(), 1, 0, 6, 1, nullptr, 0xF0, &b, &black, 0, nullptr, 0), 0);
  for (int c = 1; c < 7; ++c) EXPECT_EQ(Get(0, c), PatternColour(b, 0, c)) << c;
  Release(&b);

  // A monochrome pattern is drawn in the blit's text and background
  // colours: 1 bits text, 0 bits background.
  uint8_t bits[8] = {0xF0, 0, 0, 0, 0xF0, 0, 0, 0};
  const win::HGlobal h = GlobalHeader(Header(bits, 8, 2, 4, 1, 1));
  // The colours given while realising, 0x0000FF and 0xFFFFFF, differ from those of the blit below,
  // so the check passes only if the blit recolours the pattern.
  RPLOGBRUSH logical{kBrushPattern, 0x0000FF, int16_t(h)};
  RPBRUSH m{};
  ASSERT_EQ(RPRealizeBrush(&dc_, &logical, &m, 0, 1, 1, 0, 0xFFFFFF), int32_t(sizeof(RPBRUSH)));
  win::GlobalFree(h);
  const DRAWMODE green = Mode(0x000000, 0x00FF00);
  ASSERT_EQ(RPBitBlt(&dc_, header(), 0, 1, 8, 1, nullptr, 0xF0, &m, &green, 0, nullptr, 0), 0);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Get(1, c), c < 4 ? 0x000000u : 0x00FF00u) << c;
  Release(&m);
}

TEST_F(Blit, BlitWaitsForTheLockOnlyAsLongAsItsBound) {
  const DRAWMODE black = Mode(0x000000, 0xFFFFFF);
  const auto before = Bits();
  win::ManualClock clock;
  std::atomic<bool> held{false}, done{false};
  // The mutex is taken on another thread, so that the blit on this one finds it owned by someone
  // else.
  std::thread holder([&] {
    CSMutex other(kRPBlitMutex);
    ASSERT_EQ(other.Aquire(), 0);
    held = true;
    // The platform clock moves on while the blit waits.
    while (!done) {
      clock.Advance(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    other.Release();
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(RPBitBlt(&dc_, header(), 0, 0, 4, 2, nullptr, 0x00, nullptr, &black, 0, nullptr, 0), kRPFailed);
  done = true;
  // The holder has released the mutex once it is joined; only then can the last blit be expected
  // to get it. Its success also shows that the failed call left nothing locked.
  holder.join();
  EXPECT_EQ(Bits(), before);
  EXPECT_EQ(RPBitBlt(&dc_, header(), 0, 0, 4, 2, nullptr, 0x00, nullptr, &black, 0, nullptr, 0), 0);
}

TEST(BlitRoutines, SixteenCodesArePreparedInThirtyThreeVariants) {
  const uint8_t prepared[] = {0x00, 0x0A, 0x0F, 0x55, 0x5A, 0x5F, 0x66, 0x88,
                              0xA0, 0xB8, 0xCC, 0xE2, 0xEE, 0xF0, 0xFA, 0xFF};
  std::set<render24::BlitRowFn> variants;
  for (int code = 0; code < 256; ++code)
    for (uint8_t kind : {render24::kSourceMono, render24::kSourceBytes})
      for (int16_t pattern : {0, 2}) {
        // Starts at -1, so the check for 0 proves that the call wrote it.
        int16_t status = -1;
        const render24::BlitRoutine r =
            render24::RPBuildBlitCode(uint8_t(code), pattern, 0, 4, 4, 8, 3, 4, kind, 0, 0, 0, &status);
        EXPECT_EQ(status, 0);
        // Every code gets a routine; prepared only tells which ones come from the fixed set.
        ASSERT_NE(r.entry, nullptr) << code;
        const bool isPrepared = std::find(std::begin(prepared), std::end(prepared), code) != std::end(prepared);
        EXPECT_EQ(r.prepared, isPrepared) << std::hex << code;
        if (r.prepared) variants.insert(r.entry);
      }
  // A code needs a variant per source kind only if it reads S, and per pattern form only if it
  // reads P. Three codes read neither, seven only P, four only S and two both: 3 + 7 x 2 + 4 x 2 +
  // 2 x 4 = 33.
  EXPECT_EQ(variants.size(), 33u);
}

}  // namespace
