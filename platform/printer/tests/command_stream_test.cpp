/*
 * Checks how a printer's framed byte stream is split into data and command items, and how a
 * malformed one is refused. Test streams are joined from byte vectors and go through Read to
 * ReadCommandStream, whose result carries the items, a fault, its offset and a message. The
 * accepted packets cover the permitted forms of many command codes. The refused streams start with
 * one good data frame, so each case checks the fault, its exact place and that the earlier item
 * survives.
 */
#include "platform/printer/command_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/printer/tests/stream_bytes.h"

namespace {

using printer::FrameType;
using printer::ReadCommandStream;
using printer::StreamFault;
using namespace stream_bytes;

// Joins the parts in argument order with nothing between them, so a later part's offset is the
// summed size of those before it. The expected offsets below rely on this.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Packets written out by hand from the packet format.
const Bytes kVersionQuery = {0x01, 0x00, 0x00, 0x10, 0x05, 0x00, 0x00, 0x01,
                             0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00};
// Sixteen header bytes, then eight of parameters, which gives the total of 0x18 in bytes 2 and 3.
// The code 0x018F is 399, and the following length of 4 is the size of kMarkerData.
const Bytes kJobStartMarker = {0x01, 0x8F, 0x00, 0x18, 0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04,
                               0x01, 0x04, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x02, 0x00, 0x00, 0x00};
const Bytes kMarkerData = {0xDE, 0xAD, 0xBE, 0xEF};

printer::StreamResult Read(const Bytes& b) { return ReadCommandStream(b.data(), b.size()); }

TEST(CommandStream, ReadsDataAndCommandFramesInOrder) {
  // The empty data frame still counts as an item, which is why four are expected.
  const Bytes stream = Cat({Frame(0, kMarkerData), Frame(1, kJobStartMarker), Frame(0, {}), Frame(1, kVersionQuery)});
  const auto r = Read(stream);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.items.size(), 4u);
  EXPECT_EQ(r.items[0].type, FrameType::Data);
  EXPECT_EQ(r.items[0].data, kMarkerData);
  EXPECT_EQ(r.items[1].type, FrameType::Command);
  // The first frame is four header bytes plus four of payload, so the second begins at byte 8. An
  // item's offset points at its frame's '$', not at the packet inside.
  EXPECT_EQ(r.items[1].offset, 8u);
  const auto& marker = r.items[1].command;
  EXPECT_EQ(marker.code, 399);
  EXPECT_EQ(marker.class_byte, 7);
  EXPECT_EQ(marker.channel, 2);
  EXPECT_EQ(marker.following_length, 4u);
  EXPECT_EQ(marker.U32(0), 0xDEADBEEFu);
  EXPECT_EQ(marker.U8(4), 2u);
  // A 32-bit read at 6 needs bytes 6 to 9, but there are only eight parameter bytes.
  EXPECT_EQ(marker.U32(6), 0u) << "reads past the parameters give 0";
  EXPECT_TRUE(r.items[2].data.empty());
  EXPECT_EQ(r.items[3].command.code, 256);
  EXPECT_TRUE(r.items[3].command.params.empty());
}

TEST(CommandStream, EmptyStreamHasNoItems) {
  const auto r = ReadCommandStream(nullptr, 0);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.items.empty());
}

// Builds sweep parameters that agree with themselves: 48 fixed bytes, then 16 for each ink, so two
// inks give 80 bytes. The data length is stored high byte first: 300 becomes 0, 0, 1, 0x2C. It
// must equal the following length given to Packet, or the sweep is refused.
Bytes Sweep(uint8_t inks, uint32_t data_length) {
  Bytes params(48 + 16 * inks, 0);
  params[4] = static_cast<uint8_t>(data_length >> 24);
  params[5] = static_cast<uint8_t>(data_length >> 16);
  params[6] = static_cast<uint8_t>(data_length >> 8);
  params[7] = static_cast<uint8_t>(data_length);
  params[47] = inks;
  return params;
}

TEST(CommandStream, AcceptsEachCommandInItsOwnForm) {
  const Bytes ok[] = {
      Packet(384, 7, 1, 300, Sweep(2, 300)),
      Packet(385, 7, 1, 0, {1, 1, 0x07, 0x08}),
      Packet(385, 7, 2, 0, {2, 1, 0x07, 0x08}),
      Packet(385, 7, 2, 0, {5, 1, 0x05, 0xDC}),
      Packet(386, 7, 1, 0, {2, 0, 0, 0}),
      Packet(387, 5, 1, 0, {40, 45, 0, 65, 41, 46, 0, 66, 41, 46, 0, 66, 41, 46, 0, 66}),
      Packet(388, 6, 2, 0, {15, 0, 0, 0}),
      Packet(389, 7, 1, 0, {0, 0, 1, 0, 0, 0, 0, 0}),
      Packet(390, 7, 16, 0, {0, 0, 0x01, 0xF4, 1, 0, 0, 0}),
      Packet(390, 7, 1, 0, {0, 0x09, 0x27, 0xC0, 2, 0, 0, 0}),
      Packet(392, 5, 1, 0, {0x10, 0, 0, 0x01}),
      Packet(392, 6, 1, 0, {0x10, 0, 0, 0x24}),
      Packet(394, 7, 1, 0, {0x10, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}),
      Packet(396, 7, 1, 0, Bytes(128, 0)),
      Packet(397, 7, 1, 0, {0xFE, 1, 0, 0}),
      Packet(398, 3, 2, 0, {0, 1, 0, 1}),
      Packet(399, 7, 1, 0, {0, 0, 0x10, 0, 1, 0, 0, 0}),
      Packet(400, 7, 1, 0, {7, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0, 0, 1, 1}),
      Packet(400, 7, 1, 0, {2, 0, 1, 5, 0, 0, 0, 0}),
      Packet(401, 5, 1, 0, {3, 4, 0, 0}),
      Packet(402, 5, 1, 0, {1, 2, 3, 4}),
      Packet(417, 7, 1, 0, {1, 1, 0, 0}),
      Packet(419, 7, 2, 0, {}),
  };
  for (const Bytes& p : ok) {
    // Each command is read alone. The first sweep announces 300 bytes of data that are not in the
    // stream and is still accepted, so the reader does not match that length against neighbouring
    // frames.
    const auto r = Read(Frame(1, p));
    EXPECT_TRUE(r.ok()) << "code " << (p[0] << 8 | p[1]) << ": " << r.message;
  }
}

TEST(CommandStream, RefusesMalformedStreamsAtTheFault) {
  const Bytes good = Frame(0, kMarkerData);  // 8 bytes ahead of the fault in most cases
  // The constant starts at packet byte 12. The fault is expected at the start of that field, 8 + 4
  // + 12 = 24, although the changed byte lies at 25.
  Bytes bad_constant = kVersionQuery;
  bad_constant[13] = 0x05;
  Bytes bad_reserved = kVersionQuery;
  bad_reserved[5] = 1;
  // Claims 20 bytes where the frame holds 16. The fault is placed at the length field, 8 + 4 + 2 =
  // 14.
  Bytes long_total = kVersionQuery;
  long_total[3] = 0x14;
  // The frame header still promises 16 bytes but 15 remain, so the fault is the frame's and lies
  // at its start, 8.
  Bytes cut_command = Cat({good, Frame(1, kVersionQuery)});
  cut_command.pop_back();
  // Says three inks, which would need 96 bytes, while the parameters have the 80 of two. The fault
  // points at the count byte: 8 + 4 + 16 + 47 = 75.
  Bytes miscounted_sweep = Sweep(2, 0);
  miscounted_sweep[47] = 3;
  struct Case {
    const char* name;
    Bytes stream;
    StreamFault fault;
    // Counted from the start of the whole stream. After the good frame the bad one starts at 8,
    // its type is at 9 and its length at 10; the packet starts at 12 and its parameters at 28. A
    // new case adds the field's place to one of these.
    size_t offset;
  } cases[] = {
      {"header cut", Cat({good, {'$', 1, 0}}), StreamFault::TruncatedFrame, 8},
      {"payload cut", Cat({good, {'$', 0, 0, 5, 'a', 'b'}}), StreamFault::TruncatedFrame, 8},
      {"command cut", cut_command, StreamFault::TruncatedFrame, 8},
      {"no mark", Cat({good, {'#', 0, 0, 0}}), StreamFault::BadFrameMark, 8},
      {"frame type", Cat({good, {'$', 2, 0, 0}}), StreamFault::BadFrameType, 9},
      {"short packet", Cat({good, Frame(1, Bytes(8, 0))}), StreamFault::PacketTooShort, 10},
      {"empty command frame", Cat({good, Frame(1, {})}), StreamFault::PacketTooShort, 10},
      {"total past frame", Cat({good, Frame(1, long_total)}), StreamFault::PacketLength, 14},
      {"two packets in a frame", Cat({good, Frame(1, Cat({kVersionQuery, kVersionQuery}))}), StreamFault::PacketLength, 14},
      {"header constant", Cat({good, Frame(1, bad_constant)}), StreamFault::BadHeader, 24},
      {"reserved header byte", Cat({good, Frame(1, bad_reserved)}), StreamFault::BadHeader, 17},
      {"reply code from the host", Cat({good, Frame(1, Packet(257, 5, 1, 0, {0, 0, 0, 0}))}), StreamFault::UnknownCode, 12},
      {"unknown code", Cat({good, Frame(1, Packet(999, 7, 1, 0, {}))}), StreamFault::UnknownCode, 12},
      {"class", Cat({good, Frame(1, Packet(256, 7, 1, 0, {}))}), StreamFault::BadClass, 16},
      {"channel", Cat({good, Frame(1, Packet(419, 7, 1, 0, {}))}), StreamFault::BadChannel, 18},
      {"move kind 2 on channel 1", Cat({good, Frame(1, Packet(385, 7, 1, 0, {2, 1, 0, 0}))}), StreamFault::BadChannel, 18},
      {"marker without its data", Cat({good, Frame(1, Packet(399, 7, 2, 0, {0xDE, 0xAD, 0xBE, 0xEF, 2, 0, 0, 0}))}),
       StreamFault::BadFollowingLength, 20},
      {"marker kind", Cat({good, Frame(1, Packet(399, 7, 2, 4, {0, 0, 0, 0, 3, 0, 0, 0}))}), StreamFault::BadParameters, 32},
      {"level size", Cat({good, Frame(1, Packet(386, 7, 1, 0, {2, 0, 0, 0, 0}))}), StreamFault::BadParameters, 28},
      {"level reserved", Cat({good, Frame(1, Packet(386, 7, 1, 0, {2, 0, 9, 0}))}), StreamFault::BadParameters, 30},
      {"timer kind", Cat({good, Frame(1, Packet(390, 7, 1, 0, {0, 0, 0, 1, 3, 0, 0, 0}))}), StreamFault::BadParameters, 32},
      {"query item", Cat({good, Frame(1, Packet(392, 5, 1, 0, {0x10, 0, 0, 0x99}))}), StreamFault::BadParameters, 28},
      {"filler padding", Cat({good, Frame(1, Packet(396, 7, 1, 0, Bytes(130, 0)))}), StreamFault::BadParameters, 28},
      {"options count", Cat({good, Frame(1, Packet(400, 7, 1, 0, {6, 0, 0, 0, 0, 0}))}), StreamFault::BadParameters, 28},
      {"sweep records", Cat({good, Frame(1, Packet(384, 7, 1, 0, miscounted_sweep))}), StreamFault::BadParameters, 75},
      {"sweep data length", Cat({good, Frame(1, Packet(384, 7, 1, 10, Sweep(2, 11)))}), StreamFault::BadFollowingLength, 20},
  };
  for (const Case& c : cases) {
    const auto r = Read(c.stream);
    EXPECT_EQ(r.fault, c.fault) << c.name << ": " << r.message;
    EXPECT_EQ(r.fault_offset, c.offset) << c.name << ": " << r.message;
    EXPECT_FALSE(r.message.empty()) << c.name;
    // ASSERT rather than EXPECT, because the next line indexes the item. A failure here ends the
    // test, so later cases do not run.
    ASSERT_EQ(r.items.size(), 1u) << c.name << ": what came before the fault is kept";
    EXPECT_EQ(r.items[0].data, kMarkerData) << c.name;
  }
}

}  // namespace
