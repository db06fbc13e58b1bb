/*
 * Checks the building and reading of SCP packets byte by byte, with no link or printer behind
 * them. A builder fills a caller's buffer through an SCPPacket: a 16-byte header with a big-endian
 * code and total length, then parameters, zero-padded so that the total is a multiple of four.
 * Built runs one builder and returns the bytes it claims, which are compared with hand-written
 * hex. Reply goes the other way and composes the answers that SCPReadItem, SCPParseReply and
 * SCPParseVersionReply take apart. Capacity limits are tested with an exact fit next to a size
 * that fails.
 */
#include "engine/device/scp_packet.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/tests/test_bytes.h"

namespace {

using engine_test::Bytes;
using engine_test::Cat;
using engine_test::Hex;

// Runs one builder on a new buffer and returns the bytes up to packet.position. The buffer starts
// as 0xCC, so a padding byte the builder forgot to write shows up as CC and cannot pass for a
// zero. A failing build is recorded without ending the test, so the byte comparison still runs.
Bytes Built(const std::function<int32_t(SCPPacket*)>& build, uint16_t capacity = kSCPProtocolBufferSize) {
  Bytes buffer(capacity, 0xCC);
  SCPPacket packet = SCPMakePacket(buffer.data(), capacity);
  EXPECT_EQ(build(&packet), 0);
  buffer.resize(packet.position);
  return buffer;
}

// Each row holds a whole packet. Bytes 0-1 are the code (01 81 is 385), 2-3 the total length, 4
// the class, 7 the channel and 8-11 the length of the data that goes with the command; the
// parameters begin at byte 16. The filler of 130 shows the padding: 130 grows to 132, and 16 + 132
// = 148 is the 00 94 in its header.
TEST(ScpPacket, EveryBuilderMatchesItsBytes) {
  // Four groups of three bytes. In the packet each group takes four, with a zero before its last
  // byte: 40, 45, 65 becomes 28 2D 00 41.
  const uint8_t mode_defaults[12] = {40, 45, 65, 41, 46, 66, 41, 46, 66, 41, 46, 66};
  const uint8_t four[4] = {1, 2, 3, 4};
  // Pairs of a flag and a value. The packet puts the count and a zero byte in front, so pair 2
  // lands in parameter bytes 6 and 7. Seven pairs make 2 + 14 = 16 bytes and need no padding; two
  // pairs make 6 and get two zeros.
  const SCPOptionPair options[7] = {{0, 0}, {0, 0}, {1, 0x80}, {0, 0}, {0, 0}, {0, 0}, {1, 1}};
  struct Case {
    const char* name;
    std::function<int32_t(SCPPacket*)> build;
    Bytes expected;
  } cases[] = {
      {"256 version query", SCPBuildVersionQuery, Hex("01 00 00 10 05 00 00 01 00 00 00 00 01 04 00 00")},
      {"385 move kind 1", [](SCPPacket* p) { return SCPBuildPaperMove(p, 1, 1, 1800); },
       Hex("01 81 00 14 07 00 00 01 00000000 01040000 01 01 07 08")},
      {"385 move kind 2", [](SCPPacket* p) { return SCPBuildPaperMove(p, 2, 1, 2400); },
       Hex("01 81 00 14 07 00 00 02 00000000 01040000 02 01 09 60")},
      {"385 move kind 5", [](SCPPacket* p) { return SCPBuildPaperMove(p, 5, 4, 1500); },
       Hex("01 81 00 14 07 00 00 02 00000000 01040000 05 04 05 DC")},
      {"386 maintenance", [](SCPPacket* p) { return SCPBuildMaintenanceLevel(p, 2); },
       Hex("01 82 00 14 07 00 00 01 00000000 01040000 02 00 00 00")},
      {"387 mode parameters", [&](SCPPacket* p) { return SCPBuildModeParameters(p, mode_defaults); },
       Hex("01 83 00 20 05 00 00 01 00000000 01040000 28 2D 00 41 29 2E 00 42 29 2E 00 42 29 2E 00 42")},
      {"388 page abort", [](SCPPacket* p) { return SCPBuildPageAbortCode(p, 15); },
       Hex("01 84 00 14 06 00 00 02 00000000 01040000 0F 00 00 00")},
      {"389 echo", [](SCPPacket* p) { return SCPBuildEcho(p, 256); },
       Hex("01 85 00 18 07 00 00 01 00000000 01040000 00 00 01 00 00 00 00 00")},
      {"390 timer kind 1", [](SCPPacket* p) { return SCPBuildTimer(p, 500, 1); },
       Hex("01 86 00 18 07 00 00 10 00000000 01040000 00 00 01 F4 01 00 00 00")},
      {"390 power-off timer", [](SCPPacket* p) { return SCPBuildTimer(p, 600000, 2); },
       Hex("01 86 00 18 07 00 00 01 00000000 01040000 00 09 27 C0 02 00 00 00")},
      {"392 device info", [](SCPPacket* p) { return SCPBuildQueryItem(p, kSCPItemDeviceInfo); },
       Hex("01 88 00 14 05 00 00 01 00000000 01040000 10 00 00 01")},
      {"392 info block", [](SCPPacket* p) { return SCPBuildQueryItem(p, kSCPItemInfoBlock); },
       Hex("01 88 00 14 06 00 00 01 00000000 01040000 10 00 00 23")},
      {"394 reporting on", [](SCPPacket* p) { return SCPBuildStatusReporting(p, 0, 4); },
       Hex("01 8A 00 1C 07 00 00 01 00000000 01040000 10 00 00 00 00 00 00 00 04 00 00 00")},
      {"396 filler of 128", [](SCPPacket* p) { return SCPBuildFiller(p, Bytes(128, 0)); },
       Cat({Hex("01 8C 00 90 07 00 00 01 00000000 01040000"), Bytes(128, 0)})},
      {"396 filler of 130", [](SCPPacket* p) { return SCPBuildFiller(p, Bytes(130, 0x11)); },
       Cat({Hex("01 8C 00 94 07 00 00 01 00000000 01040000"), Bytes(130, 0x11), Bytes(2, 0)})},
      {"397 pen alignment", [](SCPPacket* p) { return SCPBuildPenAlignment(p, 0xFE, 0x01); },
       Hex("01 8D 00 14 07 00 00 01 00000000 01040000 FE 01 00 00")},
      {"398 cancel", SCPBuildCancelRequest, Hex("01 8E 00 14 03 00 00 02 00000000 01040000 00 01 00 01")},
      {"399 job-start marker", [](SCPPacket* p) { return SCPBuildMarker(p, kSCPMarkerJobStart, 2); },
       Hex("01 8F 00 18 07 00 00 02 00000004 01040000 DE AD BE EF 02 00 00 00")},
      {"399 sweep marker", [](SCPPacket* p) { return SCPBuildMarker(p, 0x1000, 1); },
       Hex("01 8F 00 18 07 00 00 01 00000000 01040000 00 00 10 00 01 00 00 00")},
      {"400 options", [&](SCPPacket* p) { return SCPBuildOptions(p, options); },
       Hex("01 90 00 20 07 00 00 01 00000000 01040000 07 00 00 00 00 00 01 80 00 00 00 00 00 00 01 01")},
      {"400 even count padded", [&](SCPPacket* p) { return SCPBuildOptions(p, std::span(options, 2)); },
       Hex("01 90 00 18 07 00 00 01 00000000 01040000 02 00 00 00 00 00 00 00")},
      {"401 byte setting", [](SCPPacket* p) { return SCPBuildByteSetting(p, 3, 4); },
       Hex("01 91 00 14 05 00 00 01 00000000 01040000 03 04 00 00")},
      {"402 four bytes", [&](SCPPacket* p) { return SCPBuildFourByteSetting(p, four); },
       Hex("01 92 00 14 05 00 00 01 00000000 01040000 01 02 03 04")},
      {"417 job mode", [](SCPPacket* p) { return SCPBuildJobMode(p, 0x0101); },
       Hex("01 A1 00 14 07 00 00 01 00000000 01040000 01 01 00 00")},
      {"419 purge", SCPBuildPurge, Hex("01 A3 00 10 07 00 00 02 00000000 01040000")},
  };
  // A failed row does not stop the loop, so the name in the message is what tells the rows apart.
  for (const Case& c : cases) EXPECT_EQ(Built(c.build), c.expected) << c.name;
}

// A sweep packet is the 16-byte header, a 48-byte command block and 16 bytes for each ink record.
// With two records that gives 16 + 48 + 32 = 96, the 00 60 in the header.
TEST(ScpPacket, PrintSweepCarriesCommandBlockAndInkRecords) {
  SCPSweepCommand cmd{};
  cmd.version = 1;
  cmd.direction = 2;
  cmd.pen_bits = 1;
  // Goes out twice: as the data length in the header and again inside the command block. Both
  // places must agree.
  cmd.data_length = 0x00012345;
  cmd.delay_ms = 0;
  cmd.wait_ms = 30000;
  cmd.paper_position = 0x01020304;
  cmd.resolution_x30 = 18000;
  cmd.start = 0x0102;
  cmd.end = 0x0304;
  cmd.speed = 600;
  cmd.move_distance = 1800;
  // A single byte in the packet, followed by a zero byte before next_direction and next_pen_bits:
  // 01 00 01 0E.
  cmd.move_value = 1;
  cmd.next_direction = 1;
  cmd.next_pen_bits = 14;
  cmd.next_paper_position = 0x0A0B0C0D;
  cmd.next_start = 5;
  cmd.next_end = 6;
  cmd.next_speed = 7;
  cmd.next_move_distance = 8;
  cmd.columns = 8;
  // Each record is seven 16-bit fields, one byte and a closing zero. The number of records is not
  // part of cmd: the builder takes it from the span and writes it as the last byte of the command
  // block, here 02.
  const SCPInkRecord inks[2] = {{600, 150, 1, 1, 150, 0x0111, 0x0222, 3}, {600, 150, 1, 1, 150, 0x0333, 0x0444, 4}};
  const Bytes expected = Hex(
      "01 80 00 60 07 00 00 01 00012345 01040000"
      "0001 02 01 00012345 00000000 00007530 01020304 4650 0102 0304 0258 0708 01 00 01 0E 0A0B0C0D"
      "0005 0006 0007 0008 08 02"
      "0258 0096 0001 0001 0096 0111 0222 03 00"
      "0258 0096 0001 0001 0096 0333 0444 04 00");
  EXPECT_EQ(Built([&](SCPPacket* p) { return SCPBuildPrintSweep(p, cmd, inks); }, kSCPSweepBufferSize), expected);

  // Eight records fill 192 of the scheduler's 200 bytes; a ninth does not fit.
  const SCPInkRecord nine[9] = {};
  Bytes buffer(kSCPSweepBufferSize);
  SCPPacket packet = SCPMakePacket(buffer.data(), kSCPSweepBufferSize);
  EXPECT_EQ(SCPBuildPrintSweep(&packet, cmd, std::span(nine, 8)), 0);
  EXPECT_EQ(packet.position, 192);
  // Nine records would need 16 + 48 + 144 = 208 bytes. The build must report this with 1 and keep
  // the position inside the buffer.
  EXPECT_EQ(SCPBuildPrintSweep(&packet, cmd, nine), 1);
  EXPECT_LE(packet.position, kSCPSweepBufferSize);
}

TEST(ScpPacket, FormatWriterTakesOneValuePerKnownLetterAndStopsAtCapacity) {
  uint8_t buffer[24] = {};
  // The position starts behind the 16-byte header, which leaves 8 of the 24 bytes for fields. The
  // first two calls use 4 and 1 of them and end at 21, so a four-byte "%d" would reach 25 and has
  // to fail.
  SCPPacket packet = SCPMakePacket(buffer, sizeof buffer);
  // "%w" writes the low 16 bits of its value, high byte first: of 0xABCDEF only CD EF is left.
  EXPECT_EQ(SCPFormatPacket(&packet, "%w%w", {0x1234, 0xABCDEF}), 0);
  EXPECT_EQ(packet.position, 20);
  EXPECT_EQ(Bytes(buffer + 16, buffer + 20), Hex("12 34 CD EF"));

  // Unknown letters and other characters take nothing: "%x" is skipped and
  // the one value goes to "%b".
  EXPECT_EQ(SCPFormatPacket(&packet, "a%x-%b", {0x77}), 0);
  EXPECT_EQ(packet.position, 21);
  EXPECT_EQ(buffer[20], 0x77);

  // A field that would pass the capacity is not written.
  EXPECT_EQ(SCPFormatPacket(&packet, "%d", {0xFFFFFFFF}), 1);
  EXPECT_EQ(packet.position, 21);
  EXPECT_EQ(buffer[21], 0);
  // Nor is one without a value.
  EXPECT_EQ(SCPFormatPacket(&packet, "%b", {}), 1);

  // A filler that cannot fit the protocol's 180-byte buffer is refused.
  Bytes big(kSCPProtocolBufferSize);
  SCPPacket filler = SCPMakePacket(big.data(), kSCPProtocolBufferSize);
  // 16 + 168 = 184 is over the limit, while 16 + 164 fills the 180 bytes exactly.
  EXPECT_EQ(SCPBuildFiller(&filler, Bytes(168, 0)), 1);
  EXPECT_EQ(SCPBuildFiller(&filler, Bytes(164, 0)), 0);
  EXPECT_EQ(filler.position, 180);
}

// Composes a printer's reply: the 16-byte header, the item number at byte 16 and the values from
// byte 20, all big-endian. The total goes into the header as given, so a test can make it disagree
// with the values.
Bytes Reply(uint16_t code, uint16_t total, uint32_t item, std::initializer_list<uint32_t> values) {
  Bytes r = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), static_cast<uint8_t>(total >> 8),
             static_cast<uint8_t>(total), 5, 0, 0, 1, 0, 0, 0, 0, 1, 4, 0, 0,
             static_cast<uint8_t>(item >> 24), static_cast<uint8_t>(item >> 16), static_cast<uint8_t>(item >> 8),
             static_cast<uint8_t>(item)};
  for (uint32_t v : values)
    for (int s = 24; s >= 0; s -= 8) r.push_back(static_cast<uint8_t>(v >> s));
  // Pads with zeros up to the stated total, but never cuts off values when the total is smaller
  // than what was written.
  r.resize(std::max<size_t>(r.size(), total), 0);
  return r;
}

TEST(ScpPacket, ItemRepliesAreCheckedForCodeKindAndLength) {
  uint32_t v[6] = {};
  // One value makes 20 + 4 = 24 bytes, the length an alignment reply must have; the 28 bytes of
  // the next reply are refused although the item is right.
  const Bytes alignment = Reply(393, 24, kSCPItemAlignment, {0xFE010000});
  EXPECT_EQ(SCPReadItem(alignment.data(), alignment.size(), kSCPKindAlignment, v), kSCPReplyOk);
  EXPECT_EQ(v[0], 0xFE010000u);

  const Bytes long_alignment = Reply(393, 28, kSCPItemAlignment, {1});
  EXPECT_EQ(SCPReadItem(long_alignment.data(), long_alignment.size(), kSCPKindAlignment, v), kSCPReplyWrongLength);

  const Bytes status = Reply(393, 32, kSCPItemStatus, {1, 2, 3});
  EXPECT_EQ(SCPReadItem(status.data(), status.size(), kSCPKindStatus, v), kSCPReplyOk);
  EXPECT_EQ((std::vector<uint32_t>(v, v + 3)), (std::vector<uint32_t>{1, 2, 3}));
  // The same valid status reply, read as device information: the item number decides, not the
  // length.
  EXPECT_EQ(SCPReadItem(status.data(), status.size(), kSCPKindDeviceInfo, v), kSCPReplyWrongKind);

  // Six values end at 20 + 24 = 44. A reply padded to 60 is accepted as well, and the same six
  // values are read.
  for (uint16_t total : {44, 60}) {
    const Bytes info = Reply(393, total, kSCPItemDeviceInfo, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(SCPReadItem(info.data(), info.size(), kSCPKindDeviceInfo, v), kSCPReplyOk) << total;
    EXPECT_EQ(v[5], 6u);
  }

  // An item number the parser has no kind for gives the same result as a known item of the wrong
  // kind.
  const Bytes other = Reply(393, 24, 0x10000099, {0});
  int32_t kind = 0;
  EXPECT_EQ(SCPParseReply(other.data(), other.size(), &kind), kSCPReplyWrongKind);
  const Bytes wrong_code = Reply(257, 24, kSCPItemAlignment, {0});
  EXPECT_EQ(SCPReadItem(wrong_code.data(), wrong_code.size(), kSCPKindAlignment, v), kSCPReplyWrongCode);

  // A total that claims more than arrived is refused before any read.
  const Bytes cut = Bytes(status.begin(), status.begin() + 24);
  EXPECT_EQ(SCPReadItem(cut.data(), cut.size(), kSCPKindStatus, v), kSCPReplyWrongLength);
  EXPECT_EQ(SCPReadItem(status.data(), 1, kSCPKindStatus, v), kSCPReplyWrongLength);

  uint32_t version = 7;
  // A version reply has its value where other replies have the item number, so the version is
  // passed as the item and there are no further values.
  const Bytes version_reply = Reply(257, 20, 0x01040002, {});
  EXPECT_EQ(SCPParseVersionReply(version_reply.data(), version_reply.size(), &version), kSCPReplyOk);
  EXPECT_EQ(version, 0x01040002u);
  EXPECT_EQ(SCPParseVersionReply(status.data(), status.size(), &version), kSCPReplyWrongCode);
  // A refused reply clears the output, so the version read before does not survive.
  EXPECT_EQ(version, 0u);
  // Two bytes short of the 20 that the header states.
  EXPECT_EQ(SCPParseVersionReply(version_reply.data(), 18, &version), kSCPReplyWrongLength);
}

}  // namespace
