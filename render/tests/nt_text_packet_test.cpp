// The text packet reader: fields at their offsets, and counts and offsets
// that would reach past the packet refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/nt_text_packet.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A packet laid out at the offsets of the text packet, written here byte by
// byte: "Sans" and two glyphs "Hi" at (10, 20) and (30, 20).
Bytes Packet() {
  Bytes b(132 + 10 + 6 + 16, 0);
  Put32(b, 0, 0x200000);
  Put32(b, 4, static_cast<uint32_t>(b.size()));
  Put32(b, 32, 1), Put32(b, 36, 2), Put32(b, 40, 3), Put32(b, 44, 4);  // opaque rectangle
  Put32(b, 48, 2048);  // units per em
  Put32(b, 52, 128), Put32(b, 56, 0x22), Put32(b, 60, 0x21);
  const float m[6] = {1.5f, 0, 0, 1.5f, 0, 0};
  std::memcpy(&b[64], m, sizeof m);
  Put32(b, 88, 2);
  Put32(b, 96, 0x0000FF), Put32(b, 100, 0xFFFFFF), Put32(b, 108, 0x4000), Put32(b, 112, 0);
  Put32(b, 120, 132), Put32(b, 124, 142), Put32(b, 128, 148);
  const char16_t face[5] = u"Sans", text[3] = u"Hi";
  std::memcpy(&b[132], face, 10);
  std::memcpy(&b[142], text, 6);
  Put32(b, 148, 10), Put32(b, 152, 20), Put32(b, 156, 30), Put32(b, 160, 20);
  return b;
}

TEST(NTTextPacket, FieldsComeFromTheirOffsets) {
  NTTextPacket t;
  ASSERT_TRUE(ReadNTTextPacket(Packet().data(), &t));
  EXPECT_EQ(t.opaque, (std::array<int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(t.fontHeight, 2048);
  EXPECT_EQ(t.charset, 128u);
  EXPECT_EQ(t.pitchFamily, 0x22u);
  EXPECT_EQ(t.style, 0x21u);
  EXPECT_EQ(t.transform[0], 1.5f);
  EXPECT_EQ(t.foreground, 0x0000FFu);
  EXPECT_EQ(t.background, 0xFFFFFFu);
  EXPECT_TRUE(t.simItalic);
  EXPECT_FALSE(t.simBold);
  EXPECT_EQ(t.face, u"Sans");
  EXPECT_EQ(t.characters, u"Hi");
  EXPECT_EQ(t.positions, (std::vector<std::array<int32_t, 2>>{{10, 20}, {30, 20}}));
}

TEST(NTTextPacket, CountsAndOffsetsPastThePacketAreRefused) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"size under the header", 4, 131},
      {"one glyph too many", 88, 3},
      {"a count that wraps 32 bits", 88, 0x40000000},
      {"characters past the end", 124, 161},
      {"positions past the end", 128, 149},
      {"characters inside the header", 124, 100},
      {"a face past the end", 120, 200},
  };
  for (const Case& c : cases) {
    Bytes b = Packet();
    Put32(b, c.at, c.value);
    NTTextPacket t;
    t.face = u"kept";
    EXPECT_FALSE(ReadNTTextPacket(b.data(), &t)) << c.what;
    EXPECT_EQ(t.face, u"kept") << c.what;
  }
  // A face without its terminator ends with the packet.
  Bytes b = Packet();
  Put32(b, 160, 0x00420041);  // the last position's y read as "AB"
  Put32(b, 120, 160);
  NTTextPacket t;
  ASSERT_TRUE(ReadNTTextPacket(b.data(), &t));
  EXPECT_EQ(t.face, u"AB");
}

}  // namespace
