// Every packet the builders make, framed by the engine's channel, is read
// back by the simulated printer as the same command.
#include <gtest/gtest.h>

#include <functional>

#include "engine/device/scp_packet.h"
#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "platform/printer/command_stream.h"

namespace {

using engine_test::Bytes;

// Runs a table of packet builders through one channel and checks that the simulated printer
// decodes the same commands. Each builder fills its own buffer; the finished packet is sent
// through an IOMan whose path records the bytes, and a copy is kept. The recorded stream is then
// parsed in one go, and its command frames are matched to the copies by position, so the order of
// sending is the order of comparison.
TEST(ScpStream, ThePrinterReadsEveryBuiltPacket) {
  const uint8_t twelve[12] = {40, 45, 65, 41, 46, 66, 41, 46, 66, 41, 46, 66};
  const uint8_t four[4] = {9, 8, 7, 6};
  const SCPOptionPair pairs[7] = {{0, 1}, {0, 2}, {1, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 7}};
  SCPSweepCommand sweep{};
  sweep.version = 1;
  sweep.data_length = 4096;
  sweep.columns = 8;
  SCPInkRecord inks[8] = {};
  std::vector<std::function<int32_t(SCPPacket*)>> builds = {
      SCPBuildVersionQuery,
      SCPBuildCancelRequest,
      SCPBuildPurge,
      [&](SCPPacket* p) { return SCPBuildPrintSweep(p, sweep, std::span(inks, 2)); },
      [&](SCPPacket* p) { return SCPBuildPrintSweep(p, sweep, std::span(inks, 6)); },
      [&](SCPPacket* p) { return SCPBuildPrintSweep(p, sweep, std::span(inks, 8)); },
      [&](SCPPacket* p) { return SCPBuildModeParameters(p, twelve); },
      [&](SCPPacket* p) { return SCPBuildFourByteSetting(p, four); },
      [&](SCPPacket* p) { return SCPBuildOptions(p, pairs); },
      [&](SCPPacket* p) { return SCPBuildOptions(p, std::span(pairs, 4)); },
      [](SCPPacket* p) { return SCPBuildMaintenanceLevel(p, 5); },
      [](SCPPacket* p) { return SCPBuildPageAbortCode(p, 15); },
      [](SCPPacket* p) { return SCPBuildEcho(p, 1234); },
      [](SCPPacket* p) { return SCPBuildTimer(p, 500, 1); },
      [](SCPPacket* p) { return SCPBuildTimer(p, 600000, 2); },
      [](SCPPacket* p) { return SCPBuildStatusReporting(p, 1000, 6); },
      [](SCPPacket* p) { return SCPBuildFiller(p, Bytes(128, 0)); },
      [](SCPPacket* p) { return SCPBuildFiller(p, Bytes(3, 0xEE)); },
      [](SCPPacket* p) { return SCPBuildPenAlignment(p, 0x80, 0x7F); },
      [](SCPPacket* p) { return SCPBuildMarker(p, kSCPMarkerPurge, 2); },
      [](SCPPacket* p) { return SCPBuildMarker(p, 77, 1); },
      [](SCPPacket* p) { return SCPBuildByteSetting(p, 1, 2); },
      [](SCPPacket* p) { return SCPBuildJobMode(p, 0x0001); },
  };
  // The closures run after this loop has ended, so kind must be captured by value.
  for (uint8_t kind : {1, 2, 3, 4, 5}) builds.push_back([kind](SCPPacket* p) { return SCPBuildPaperMove(p, kind, 4, 2400); });
  for (uint32_t item : {kSCPItemStatus, kSCPItemDeviceInfo, kSCPItemAlignment, kSCPItemFlags, kSCPItemInfoBlock,
                        kSCPItemPageAlignment, kSCPItemExtended})
    builds.push_back([item](SCPPacket* p) { return SCPBuildQueryItem(p, item); });

  // The log is shared with the path that IOMan takes over, so the test can still read the stream
  // afterwards.
  auto log = std::make_shared<engine_test::PathLog>();
  bool ok = false;
  IOMan io(std::make_unique<engine_test::RecordingPath>(log), nullptr, &ok);
  ASSERT_TRUE(ok);
  std::vector<Bytes> sent;
  for (const auto& build : builds) {
    Bytes buffer(kSCPSweepBufferSize);
    SCPPacket p = SCPMakePacket(buffer.data(), kSCPSweepBufferSize);
    ASSERT_EQ(build(&p), 0);
    // Cut to the bytes written: the parameter check below compares everything up to the end of the
    // stored packet.
    buffer.resize(p.position);
    // The data a command announces goes out before it.
    const uint32_t following = static_cast<uint32_t>(buffer[8]) << 24 | buffer[9] << 16 | buffer[10] << 8 | buffer[11];
    // The count is big-endian in bytes 8 to 11: 0, 0, 16, 0 would mean 4096 bytes. With zero, no
    // data is written.
    if (following != 0) {
      const Bytes data(following, 0x5A);
      ASSERT_EQ(io.WriteData(data.data(), following), 0);
    }
    ASSERT_EQ(io.SendCommand(buffer.data(), p.position), 0);
    sent.push_back(buffer);
  }

  const auto r = printer::ReadCommandStream(log->stream.data(), log->stream.size());
  ASSERT_TRUE(r.ok()) << r.message;
  size_t next = 0;
  for (const auto& item : r.items) {
    // Data frames have no entry in sent; counting them would shift every later match.
    if (item.type == printer::FrameType::Data) continue;
    // Stops before the index runs past the end if the reader yields more commands than were sent.
    ASSERT_LT(next, sent.size());
    const Bytes& packet = sent[next++];
    // The code is big-endian too: bytes 1 and 130 give 386.
    EXPECT_EQ(item.command.code, packet[0] << 8 | packet[1]);
    EXPECT_EQ(item.command.class_byte, packet[4]);
    // Parameters start after a 16-byte header; a packet of just 16 bytes must read back with none.
    EXPECT_EQ(item.command.params, Bytes(packet.begin() + 16, packet.end()));
  }
  // Without this, commands missing from the end of the stream would go unnoticed.
  EXPECT_EQ(next, sent.size());
}

}  // namespace
