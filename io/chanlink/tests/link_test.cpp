// The MLC link against the simulated printer on LPT1: bring-up, channels
// opened and closed, byte for byte, and what the owner window is told.
#include <gtest/gtest.h>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"

namespace {

using namespace chanlink_test;
using chanlink::kStreamChannel;
using chanlink::kPacketChannel;

TEST_F(ChanlinkTest, AStreamChannelIsOpenedAndClosedByteForByte) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  EXPECT_EQ(handle, 0x0080);
  const std::vector<printer::MlcLogEntry> opened = {
      Host({0, 0, 0, 8, 0, 0, 0x00, 3}),
      Printer({0, 0, 0, 9, 0, 0, 0x80, 0, 3}),
      // 4108 and 1030 asked, header included.
      Host({0, 0, 0, 13, 0, 0, 0x07, 2, 0x10, 0x0C, 0x04, 0x06, 0}),
      Printer({0, 0, 0, 13, 0, 0, 0x87, 0, 0x10, 0x0C, 0x04, 0x06, 0}),
      // A 4096-byte ring grants four packets of 1024.
      Host({0, 0, 0, 11, 0, 0, 0x01, 0x80, 2, 0, 4}),
      Printer({0, 0, 0, 10, 0, 0, 0x81, 0, 0, 8}),
  };
  EXPECT_EQ(Log(), opened);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  EXPECT_EQ(+Lpt1().bPeripheralRevision, 3);
  EXPECT_EQ(+Lpt1().bChannelsUsed, 1);
  chanlink::SocketInfo socket{};
  ASSERT_TRUE(chanlink::ReadSocketInfo(0, 0, &socket));
  EXPECT_EQ(+socket.bPsid, 2);
  EXPECT_EQ(+socket.wHtoPPacketSize, 4102);
  EXPECT_EQ(+socket.wPtoHPacketSize, 1024);
  EXPECT_EQ(+Global().wTotalChannelsOpened, 1);
  EXPECT_EQ(+Global().wPollTimerState, 19);

  EXPECT_EQ(MLCCloseChannel(handle), 1);
  const std::vector<printer::MlcLogEntry> closed = {
      Host({0, 0, 0, 9, 0, 0, 0x02, 0x80, 2}),
      Printer({0, 0, 0, 8, 0, 0, 0x82, 0}),
      Host({0, 0, 0, 7, 0, 0, 0x08}),
      Printer({0, 0, 0, 8, 0, 0, 0x88, 0}),
  };
  EXPECT_EQ(Log(opened.size()), closed);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
  EXPECT_EQ(+Lpt1().bChannelsUsed, 0);
  EXPECT_EQ(+Global().wTotalChannelsOpened, 0);
  // The owner's poll timer: the long interval, then stop, then close. The
  // client heard of the open's send credit (257); its own close is not
  // reported to it.
  EXPECT_EQ(Messages(owner_),
            (std::vector<Posted>{{1125, 19, 5000}, {1125, 17, 0}, {ui::WM_CLOSE, 0, 0}}));
  EXPECT_EQ(Messages(client_), (std::vector<Posted>{{0x500, 77, 257}}));
  EXPECT_EQ(MLCCloseChannel(handle), -10);
}

}  // namespace
