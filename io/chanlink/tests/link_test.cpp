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

namespace {

// The last packet the host sent, as the printer logged it.
Bytes LastFromHost(const std::vector<printer::MlcLogEntry>& log) {
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->from_host) return it->bytes;
  return {};
}

// Each protocol fault of the printer: the MLC_ERROR the host answers, the
// link reset, the client told of the disconnect, nothing left of the port.
TEST_F(ChanlinkTest, PrinterFaultsAnswerMlcErrorAndResetTheLink) {
  using Script = std::function<void(printer::MlcPeripheral&)>;
  struct Row {
    const char* name;
    Script fault;
    int error;  // the MLC_ERROR code the host sends, -1 none
    bool by_close = false;  // the fault shows in the close exchange
  };
  const Bytes over64 = [] {
    Bytes b(70, 0);
    b[0] = 0x03;
    return b;
  }();
  const Row rows[] = {
      {"data for an unknown socket", [](auto& m) { m.SendData(0x9F, 2, Bytes{1, 2}); }, 7},
      {"data for a mismatched pair", [](auto& m) { m.SendData(0x80, 5, Bytes{1}); }, 7},
      {"credit for a socket not open", [](auto& m) { m.SendCommand(Bytes{0x03, 0x85, 2, 0, 1}); }, 7},
      {"command payload over 64", [&](auto& m) { m.SendCommand(over64); }, 0},
      {"length field below 6", [](auto& m) { m.SendRaw(Bytes{0, 0, 0, 3, 0, 0}); }, 0},
      {"unsolicited reply", [](auto& m) { m.SendCommand(Bytes{0x83, 0}); }, 2},
      {"credit past 0xFFFF", [](auto& m) { m.SendCommand(Bytes{0x03, 0x80, 2, 0xFF, 0xFF}); }, 3},
      {"data longer than the socket's packets", [](auto& m) { m.SendData(0x80, 2, Bytes(1100, 7)); }, 5},
      {"data with no room left",
       [](auto& m) {
         for (int i = 0; i < 5; ++i) m.SendData(0x80, 2, Bytes(1024, 7));
       },
       1},
      {"truncated header, then silence", [](auto& m) { m.SendRaw(Bytes{0x80, 2}); }, 6},
      {"the printer's MLC_ERROR", [](auto& m) { m.SendCommand(Bytes{0x7F, 1}); }, -1},
      {"a reply of the wrong length", [](auto& m) { m.script().pad_next_reply = 1; }, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint16_t handle = 0;
    ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
    Messages(client_);
    const size_t mark = Log().size();
    WithMlc(row.fault);
    if (row.by_close) {
      EXPECT_EQ(MLCCloseChannel(handle), -13);
    } else {
      for (int i = 0; i < 10 && Lpt1().fMlcInitDone; ++i) MLCPollChannels(0);
      EXPECT_EQ(Messages(client_), (std::vector<Posted>{{0x500, 77, 259}}));
    }
    const Bytes sent = LastFromHost(Log(mark));
    if (row.error >= 0)
      EXPECT_EQ(sent, Cmd({0x7F, uint8_t(row.error)}));
    else
      EXPECT_TRUE(sent.empty());
    EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
    EXPECT_EQ(+Lpt1().bChannelsUsed, 0);
    EXPECT_EQ(+Lpt1().bChannelsAllocated, 0);
    EXPECT_EQ(+Lpt1().hChanPtrArray, 0u);
    EXPECT_EQ(+Lpt1().hSocketInfoArray, 0u);
    EXPECT_EQ(+Global().wTotalChannelsOpened, 0);
    WithMlc([](printer::MlcPeripheral& m) { m.script() = {}; });
  }
}

}  // namespace
