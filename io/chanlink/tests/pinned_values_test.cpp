// Fixed values of the link checked as the numbers themselves: the longest
// command payload taken from the printer (and one byte more refused), the printer time-out error of the
// port and the mark a link keeps once an error packet has passed.
#include <gtest/gtest.h>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"

namespace {

using namespace chanlink_test;
using chanlink::kStreamChannel;

TEST_F(ChanlinkTest, ACommandOfSixtyFourPayloadBytesIsReadAndAnswered) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  Bytes longest(64, 0);
  longest[0] = 0x42;  // a command the host does not know: refused, the link stays
  size_t mark = Log().size();
  WithMlc([&](printer::MlcPeripheral& m) { m.SendCommand(longest); });
  MLCPollChannels(0);
  EXPECT_TRUE(HostSent(mark, Cmd({0xC2, 0xFF})));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  // One byte more is a wrong length, and the link starts afresh.
  longest.push_back(0);
  mark = Log().size();
  WithMlc([&](printer::MlcPeripheral& m) { m.SendCommand(longest); });
  MLCPollChannels(0);
  EXPECT_TRUE(HostSent(mark, Cmd({0x7F, 0})));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
  EXPECT_EQ(MLCCloseChannel(handle), -10);
}

// A port whose reads fail with the error the test sets.
uint32_t g_port_error = 0;
int32_t FailingRead(uint32_t, void*, uint32_t, uint32_t* got) {
  *got = 0;
  return 0;
}
uint32_t SetError(uint32_t) { return g_port_error; }

// Only the printer time-out (512) is a read of nothing; any other port
// error ends the packet and is kept as the link's last error.
TEST_F(ChanlinkTest, OnlyThePrinterTimeOutIsAnEmptyRead) {
  ASSERT_NE(MLCGetPortHandle(0), 0u);
  const chanlink::PortIo saved = chanlink::Io();
  chanlink::Io().read = FailingRead;
  chanlink::Io().last_error = SetError;
  const struct {
    uint32_t error;
    int result;
    int32_t kept;
  } cases[] = {{512, chanlink::kPacketProcessed, -5}, {513, chanlink::kPacketUnrecoverable, 513},
               {511, chanlink::kPacketUnrecoverable, 511}, {0x400, chanlink::kPacketUnrecoverable, 0x400}};
  for (const auto& c : cases) {
    g_port_error = c.error;
    chanlink::Ppi(0).lLastLinkError = -5;
    uint8_t buffer[4];
    uint32_t got = 7;
    EXPECT_EQ(chanlink::SingleVCOMMRead(0, buffer, sizeof buffer, &got), c.result) << c.error;
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(+chanlink::Ppi(0).lLastLinkError, c.kept) << c.error;
  }
  chanlink::Io() = saved;
  EXPECT_EQ(MLCReleasePortHandle(MLCGetPortHandle(0)), 1);
}

// An error packet the host sends leaves the mark 127 as the link's last
// command in the shared record, and the mark keeps a second one from going
// out.
TEST_F(ChanlinkTest, AnErrorSentLeavesTheErrorMark) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  const size_t mark = Log().size();
  EXPECT_EQ(chanlink::SendErrorPacket(0, 6, false), 1);
  EXPECT_EQ(+Lpt1().bLastMlcCommand, 127u);
  EXPECT_EQ(chanlink::SendErrorPacket(0, 7, false), 1);
  EXPECT_TRUE(HostSent(mark, Cmd({0x7F, 6})));
}

}  // namespace
