// The MLC link against the simulated printer on LPT1: bring-up, channels
// opened and closed, byte for byte, and what the owner window is told.
#include <gtest/gtest.h>

#include "io/chanlink/engine.h"

#include <cstring>
#include "io/chanlink/tests/chanlink_fixture.h"
#include "io/ioheap/ioheap_exports.h"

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
  // The port's area is open under its name, line feed included.
  uint32_t created = 9;
  const uint32_t area = memCreateSharedArea(0xA0000, "CHANLINK_SHARED_PORT_LPT1\n", 0xF10000, &created);
  EXPECT_NE(area, 0u);
  EXPECT_EQ(created, 0u);
  if (area) memReleaseSharedArea(area);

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
      // One short of a header on a data packet: refused as a length, not
      // read as a payload of 0xFFFFFFFF bytes.
      {"data length field 5", [](auto& m) { m.SendRaw(Bytes{0x80, 2, 0, 5, 0, 0}); }, 0},
      {"unsolicited reply", [](auto& m) { m.SendCommand(Bytes{0x83, 0}); }, 2},
      {"credit past 0xFFFF", [](auto& m) { m.SendCommand(Bytes{0x03, 0x80, 2, 0xFF, 0xFF}); }, 3},
      {"data longer than the socket's packets", [](auto& m) { m.SendData(0x80, 2, Bytes(1100, 7)); }, 5},
      {"data one byte longer than the socket's packets", [](auto& m) { m.SendData(0x80, 2, Bytes(1025, 7)); }, 5},
      {"data with no room left",
       [](auto& m) {
         for (int i = 0; i < 5; ++i) m.SendData(0x80, 2, Bytes(1024, 7));
       },
       1},
      {"truncated header, then silence", [](auto& m) { m.SendRaw(Bytes{0x80, 2}); }, 6},
      {"the printer's MLC_ERROR", [](auto& m) { m.SendCommand(Bytes{0x7F, 1}); }, -1},
      {"a reply of the wrong length", [](auto& m) { m.script().pad_next_reply = 1; }, 0, true},
      // Another process awaits its credit request; this one's poll, which
      // awaits no channel, reads the reply.
      {"a credit-request reply naming no channel",
       [this](auto& m) {
         Lpt1().bLastMlcCommand = 0x04;
         m.SendCommand(Bytes{0x84, 0, 0, 1});
       },
       255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint16_t handle = 0;
    ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
    Messages(client_);
    const size_t mark = Log().size(), host_bytes = device_->HostBytes().size();
    WithMlc(row.fault);
    if (row.by_close) {
      EXPECT_EQ(MLCCloseChannel(handle), -13);
    } else {
      for (int i = 0; i < 10 && Lpt1().fMlcInitDone; ++i) MLCPollChannels(0);
      EXPECT_EQ(Messages(client_), (std::vector<Posted>{{0x500, 77, 259}}));
    }
    // The port takes each write before it answers it: the bytes of a packet
    // the host sent are the device's already (the printer logs it later).
    if (row.error >= 0)
      EXPECT_TRUE(HostSent(mark, Cmd({0x7F, uint8_t(row.error)})));
    else
      EXPECT_EQ(device_->HostBytes().size(), host_bytes) << "the host sent nothing";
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

namespace {

uint32_t HostCredits(uint16_t handle) {
  chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, chanlink::SlotOf(handle));
  return c ? reinterpret_cast<chanlink::StreamChannel*>(c.get())->wHostHtoPCredits : 0xDEAD;
}

// Printer commands that the host answers without a reset.
TEST_F(ChanlinkTest, PrinterCommandsAreAnsweredAndTheLinkStays) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  ASSERT_EQ(HostCredits(handle), 8u);
  struct Row {
    const char* name;
    Bytes command;     // from the printer
    Bytes answer;      // the host's reply
    uint32_t credits;  // the host's send credit afterwards
  };
  const Row rows[] = {
      {"credit request", {0x04, 0x80, 2, 0, 9}, {0x84, 0, 0, 0}, 8},
      {"credit for another peripheral socket", {0x03, 0x80, 5, 0, 1}, {0x83, 3}, 8},
      {"debit", {0x05, 0x80, 2, 0, 3}, {0x86, 0, 0, 3}, 5},
      {"debit of more than is held", {0x05, 0x80, 2, 0, 9}, {0x86, 0, 0, 5}, 0},
      {"debit for no channel", {0x05, 0x90, 2, 0, 1}, {0x86, 1, 0, 0}, 0},
      {"credit up to exactly 0xFFFF", {0x03, 0x80, 2, 0xFF, 0xFF}, {0x83, 0}, 0xFFFF},
      {"unknown command", {0x42, 1, 2}, {0xC2, 0xFF}, 0xFFFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t mark = Log().size();
    WithMlc([&](printer::MlcPeripheral& m) { m.SendCommand(row.command); });
    MLCPollChannels(0);
    EXPECT_TRUE(HostSent(mark, Cmd(row.answer)));
    EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
    EXPECT_EQ(HostCredits(handle), row.credits);
  }
  // A data packet with only a header is ignored, credit byte included.
  WithMlc([](printer::MlcPeripheral& m) { m.SendData(0x80, 2, Bytes{}, 7); });
  MLCPollChannels(0);
  EXPECT_EQ(HostCredits(handle), 0xFFFFu);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  // One credit more would pass 0xFFFF: an error, and the link starts afresh.
  const size_t mark = Log().size();
  WithMlc([](printer::MlcPeripheral& m) { m.SendCommand(Bytes{0x03, 0x80, 2, 0, 1}); });
  MLCPollChannels(0);
  EXPECT_TRUE(HostSent(mark, Cmd({0x7F, 3})));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

// A message channel takes a message of its socket's whole packet size and
// send credit up to 0xFFFF, from the printer's MLC_CREDIT or from the credit
// byte of a message; one byte or one credit more is a protocol fault (a
// 16-bit count that wrapped would lose the printer's credit).
TEST_F(ChanlinkTest, AMessageChannelTakesMessagesAndCreditUpToTheirLimits) {
  using Script = std::function<void(printer::MlcPeripheral&)>;
  auto credit = [](uint16_t n) { return Bytes{0x03, 0x80, 1, uint8_t(n >> 8), uint8_t(n)}; };
  struct Row {
    const char* name;
    Script send;
    int error;         // the MLC_ERROR the host sends, -1: all taken, the link stays
    uint32_t credits;  // the channel's send credit when all was taken
  };
  const Row rows[] = {
      {"printer credit to exactly 0xFFFF", [&](auto& m) { m.SendCommand(credit(0xFFFF)); }, -1, 0xFFFF},
      {"printer credit one past",
       [&](auto& m) {
         m.SendCommand(credit(0xFFFF));
         m.SendCommand(credit(1));
       },
       3, 0},
      {"message credit to exactly 0xFFFF",
       [&](auto& m) {
         m.SendCommand(credit(0xFFFE));
         m.SendData(0x80, 1, Bytes{'a'}, 1);
       },
       -1, 0xFFFF},
      {"message credit one past",
       [&](auto& m) {
         m.SendCommand(credit(0xFFFF));
         m.SendData(0x80, 1, Bytes{'a'}, 1);
       },
       3, 0},
      {"a message of the whole packet size", [](auto& m) { m.SendData(0x80, 1, Bytes(1024, 'm')); }, -1, 0},
      {"a message one byte longer", [](auto& m) { m.SendData(0x80, 1, Bytes(1025, 'm')); }, 5, 0},
  };
  // The status socket gives no credit at the open.
  WithMlc([](printer::MlcPeripheral& m) { m.sockets()[1].room = 0; });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint16_t packet = 0;
    uint32_t size = 1;
    ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, &size, &packet, ui::HwndToValue(client_), 0x501, 88, 0, nullptr),
              1);
    const size_t mark = Log().size();
    WithMlc(row.send);
    for (int i = 0; i < 3 && Lpt1().fMlcInitDone; ++i) MLCPollChannels(0);
    if (row.error >= 0) {
      EXPECT_TRUE(HostSent(mark, Cmd({0x7F, uint8_t(row.error)})));
      EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
    } else {
      EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
      chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
      ASSERT_TRUE(c);
      EXPECT_EQ(+reinterpret_cast<chanlink::MessageChannel*>(c.get())->wCredits, row.credits);
      c.Unlock();
      EXPECT_EQ(MLCCloseChannel(packet), 1);
    }
    WithMlc([](printer::MlcPeripheral& m) { m.script() = {}; });
  }
}

// A one-slot message channel holds one unread message; a second is a
// message with no room (MLC_ERROR 1 and a reset, as when both slots of a
// two-slot channel are full), never written over the first, which would
// lose it unseen.
TEST_F(ChanlinkTest, AOneSlotMessageChannelRefusesASecondUnreadMessage) {
  uint16_t packet = 0;
  ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, nullptr, &packet, ui::HwndToValue(client_), 0x501, 88, 0, nullptr),
            1);
  const size_t mark = Log().size();
  WithMlc([](printer::MlcPeripheral& m) {
    m.SendData(0x80, 1, Bytes{'a'});
    m.SendData(0x80, 1, Bytes{'b'});
  });
  for (int i = 0; i < 3 && Lpt1().fMlcInitDone; ++i) MLCPollChannels(0);
  EXPECT_TRUE(HostSent(mark, Cmd({0x7F, 1})));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

// A close asked while the port marks another close as running answers
// -13, the close failed, and leaves the channel as it is: a channel that
// is still open is never reported closed.
TEST_F(ChanlinkTest, ACloseWhileAnotherRunsFailsAndKeepsTheChannel) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  Lpt1().dwBusyFlags |= chanlink::kBusyClose;
  EXPECT_EQ(MLCCloseChannel(handle), -13);
  EXPECT_EQ(+Lpt1().bChannelsUsed, 1);
  Lpt1().dwBusyFlags &= ~chanlink::kBusyClose;
  EXPECT_EQ(MLCCloseChannel(handle), 1);
  EXPECT_EQ(+Lpt1().bChannelsUsed, 0);
}

// Data on a stream with a read pending, and a message on a packet channel,
// are told to the client's window with their byte counts.
TEST_F(ChanlinkTest, ArrivingDataIsToldToTheClient) {
  uint16_t stream = 0, packet = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &stream), 1);
  uint32_t size = 1;
  ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, &size, &packet, ui::HwndToValue(client_), 0x501, 88, 0, nullptr), 1);
  EXPECT_EQ(size, 1024u);  // the printer's packet size on the socket
  EXPECT_EQ(packet, 0x0081);
  Messages(client_);
  {
    chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
    ASSERT_TRUE(c);
    reinterpret_cast<chanlink::StreamChannel*>(c.get())->fReadPending = 1;
  }
  WithMlc([](printer::MlcPeripheral& m) {
    m.Send(2, Bytes(300, 'S'));
    m.Send(1, Bytes{'h', 'i'});
  });
  MLCPollChannels(0);
  MLCPollChannels(0);
  EXPECT_EQ(Messages(client_), (std::vector<Posted>{{0x500, 77, 300u << 16 | 256}, {0x501, 88, 2u << 16 | 258}}));
  chanlink::Locked<chanlink::ChannelHead> s = chanlink::LockChannel(0, 0);
  const auto* ring = reinterpret_cast<chanlink::StreamChannel*>(s.get());
  EXPECT_EQ(+ring->wLength, 300u);
  EXPECT_EQ(+ring->lWritePos, 300u);
  EXPECT_EQ(+ring->wAvailBytes, 1024u - 300u);
  EXPECT_EQ(+ring->fReadPending, 0u);
  s.Unlock();
  chanlink::Locked<chanlink::ChannelHead> p = chanlink::LockChannel(0, 1);
  const auto* m = reinterpret_cast<chanlink::MessageChannel*>(p.get());
  EXPECT_EQ(+m->iNextMessage, 0);
  EXPECT_EQ(+m->wMessageLength[0], 2);
  chanlink::Locked<char> text(0, m->hMessageBuffer[0]);
  EXPECT_EQ(std::string(text.get(), 2), "hi");
}

TEST_F(ChanlinkTest, TheDeviceIdTest) {
  struct Row {
    const char* id;
    bool mlc;
  };
  const Row rows[] = {
      {"MFG:Brevant;CMD:SCP,MLC;MDL:X;", true},
      {"COMMAND SET:MLC;MDL:X;", true},
      {"MDL:X;CMD:PCL,MLC", true},
      // Only the first field whose key matches is examined.
      {"COMMAND SET:SCP;CMD:MLC;", false},
      // Keys and values are case-sensitive and exact.
      {"cmd:MLC;", false},
      {"CMD:mlc;", false},
      {"CMD:MLC2;", false},
      {"MFG:Brevant;MDL:X;", false},
      {"", false},
      {"CMD", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(chanlink::DevIdListsValue(row.id, std::strlen(row.id), "COMMAND SET", "CMD", "MLC"), row.mlc);
  }
}

}  // namespace

namespace {

// A device ID of `length` characters whose last field lists MLC, by default
// with no ';' after it: losing its last byte loses "MLC".
std::string IdOfLength(size_t length, const std::string& tail = ";CMD:SCP,MLC") {
  return "MFG:" + std::string(length - 4 - tail.size(), 'x') + tail;
}

// The link takes a device ID up to 256 characters (258 bytes with its
// length), the comparison one up to 257; a longer one is refused, even when
// the part read would pass.
TEST_F(ChanlinkTest, DeviceIdsUpToTheLimitAreReadWhole) {
  struct Row {
    size_t length;
    const char* tail;
    int open, compare;
  };
  const Row rows[] = {{255, ";CMD:SCP,MLC", 1, 0},   {256, ";CMD:SCP,MLC", 1, 0},  {257, ";CMD:SCP,MLC", -7, 0},
                      {258, ";CMD:SCP,MLC", -7, -6}, {257, ";CMD:SCP,MLC;", -7, 0}, {258, ";CMD:SCP,MLC;", -7, -6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.length << row.tail);
    const std::string id = IdOfLength(row.length, row.tail);
    device_->SetDeviceId(id);
    EXPECT_EQ(MLCCompareDevID(0, "COMMAND SET", "CMD", "MLC"), row.compare);
    uint16_t handle = 0;
    ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), row.open);
    if (row.open != 1) continue;
    char text[300];
    EXPECT_EQ(MLCGetDeviceId(0, text, sizeof text), 1);
    EXPECT_EQ(text, id);
    EXPECT_EQ(MLCGetDeviceId(0, text, static_cast<uint32_t>(row.length)), -14);  // no room for the NUL
    EXPECT_EQ(MLCGetDeviceId(0, text, static_cast<uint32_t>(row.length + 1)), 1);
    EXPECT_EQ(text, id);
    EXPECT_EQ(MLCCloseChannel(handle), 1);
  }
  // The shortest ID the link reads is one character (3 bytes): read, and
  // without the keys.
  device_->SetDeviceId("M");
  EXPECT_EQ(MLCCompareDevID(0, "COMMAND SET", "CMD", "MLC"), -20);
  device_->SetDeviceId("");
  EXPECT_EQ(MLCCompareDevID(0, "COMMAND SET", "CMD", "MLC"), -6);
}

}  // namespace

namespace {

// A device ID read from a port this process holds no handle for: 256
// characters whole when the buffer has room for them and the NUL, else cut
// to the buffer's length - 2 characters with -14. Where the process holds
// the port, the text stored by the first read answers the next call,
// without the ID's length bytes.
TEST_F(ChanlinkTest, ADeviceIdReadFromThePortFitsTheBufferOrIsCut) {
  par::Device lpt2("LPT2");
  ASSERT_TRUE(lpt2.valid());
  const std::string id = IdOfLength(256);
  lpt2.SetDeviceId(id);
  char text[300];
  struct Row {
    uint32_t length;
    int32_t result;
    size_t kept;
  };
  const Row rows[] = {{257, 256, 256}, {256, -14, 254}, {3, -14, 1}, {2, -14, 0}, {1, -14, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    std::fill(std::begin(text), std::end(text), 'z');
    EXPECT_EQ(MLCGetDeviceId(1, text, row.length), row.result);
    EXPECT_EQ(text, id.substr(0, row.kept));
    EXPECT_EQ(text[row.length], 'z') << "nothing past the buffer";
  }
  device_->SetDeviceId(id);  // LPT1's handle is held since MLCSetup
  EXPECT_EQ(MLCGetDeviceId(0, text, sizeof text), 256);
  EXPECT_EQ(MLCGetDeviceId(0, text, sizeof text), 1);
  EXPECT_EQ(text, id);
}

}  // namespace

namespace {

// Credit for the printer is granted in batches: once the room freed by the
// client's reads reaches three quarters of the credit the open granted.
TEST_F(ChanlinkTest, CreditIsGrantedAtThreeQuartersOfTheFirstGrant) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);  // 4 credits of 1024: the mark is 3
  char buffer[1024];
  auto one_packet_read = [&] {
    WithMlc([](printer::MlcPeripheral& m) { m.Send(2, Bytes(1024, 'c')); });
    MLCPollChannels(0);
    ASSERT_EQ(MLCRead(handle, buffer, sizeof buffer, 0, 0), 1024);
  };
  auto credits_sent = [&](size_t mark) {
    std::vector<Bytes> sent;
    for (const auto& e : Log(mark))
      if (e.from_host && e.bytes[0] == 0 && e.bytes[6] == 0x03) sent.push_back(e.bytes);
    return sent;
  };
  const size_t mark = Log().size();
  one_packet_read();
  one_packet_read();
  MLCPollChannels(0);
  EXPECT_TRUE(credits_sent(mark).empty()) << "granted below the mark";
  one_packet_read();
  MLCPollChannels(0);
  EXPECT_EQ(credits_sent(mark), (std::vector<Bytes>{Cmd({0x03, 0x80, 2, 0, 3})}));
  EXPECT_EQ(MLCCloseChannel(handle), 1);
}

// The mark is three quarters of the open's grant, rounded down; a read
// grants at once only when the socket's packets from the printer are larger
// than "GRANT_CREDIT_FAST_SIZE", otherwise the next poll does.
TEST_F(ChanlinkTest, CreditMarksFollowTheRingAndTheFastSize) {
  struct Row {
    uint32_t ring;       // bytes asked at the open, in packets of 1024
    uint32_t fast_size;  // "GRANT_CREDIT_FAST_SIZE"
    uint8_t reads;       // packets read when the credit goes out
    bool at_read;        // sent by the read itself, not the poll after it
  };
  const Row rows[] = {
      {2048, 32767, 1, false},  // 2 credits: the mark is 1
      {3072, 32767, 2, false},  // 3 credits: the mark is 2
      {4096, 1023, 3, true},
      {4096, 1024, 3, false},
  };
  auto credits_sent = [&](size_t mark) {
    std::vector<Bytes> sent;
    for (const auto& e : Log(mark))
      if (e.from_host && e.bytes[0] == 0 && e.bytes[6] == 0x03) sent.push_back(e.bytes);
    return sent;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.ring << " " << row.fast_size);
    chanlink::State().tuning.grant_fast_size = row.fast_size;
    uint16_t handle = 0;
    ASSERT_EQ(Open(2, kStreamChannel, row.ring, &handle), 1);
    const size_t mark = Log().size();
    char buffer[1024];
    for (uint8_t read = 1; read <= row.reads; ++read) {
      WithMlc([](printer::MlcPeripheral& m) { m.Send(2, Bytes(1024, 'c')); });
      MLCPollChannels(0);
      ASSERT_EQ(MLCRead(handle, buffer, sizeof buffer, 0, 0), 1024);
      const bool last = read == row.reads;
      const std::vector<Bytes> granted = {Cmd({0x03, 0x80, 2, 0, row.reads})};
      EXPECT_EQ(credits_sent(mark), last && row.at_read ? granted : std::vector<Bytes>{}) << read;
      MLCPollChannels(0);
      EXPECT_EQ(credits_sent(mark), last ? granted : std::vector<Bytes>{}) << read;
    }
    EXPECT_EQ(MLCCloseChannel(handle), 1);
  }
}

// A port with a link is pinged once more than "PingInterval" polls in a row
// found no data, and only by a poll that asks for it.
TEST_F(ChanlinkTest, AnIdlePortIsPingedAfterPingIntervalPolls) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  auto pings = [&] {
    int n = 0;
    for (const par::LogEntry& e : device_->Log()) n += e.kind == par::LogEntry::kRequest && e.code == 0x1600E0;
    return n;
  };
  device_->ClearLog();
  for (int i = 0; i < 20; ++i) MLCPollChannels(0);
  EXPECT_EQ(pings(), 0);
  for (int i = 0; i < 15; ++i) MLCPollChannels(1);
  EXPECT_EQ(pings(), 0) << "pinged at the 15th idle poll";
  MLCPollChannels(1);
  EXPECT_EQ(pings(), 1);
  EXPECT_EQ(+Lpt1().dwIdlePolls, 0u);
  EXPECT_EQ(MLCCloseChannel(handle), 1);
}

// The socket query copies the socket's record field by field, each only
// when it fits whole in the caller's length.
TEST_F(ChanlinkTest, TheSocketQueryCopiesTheFieldsThatFitWhole) {
  // Socket 2, revisions 3 and 3, 4102 and 1024 little-endian, and the
  // status level 255 the query asks for, granted.
  const Bytes record = {2, 3, 3, 0x06, 0x10, 0x00, 0x04, 0xFF};
  const struct {
    uint32_t length;
    size_t copied;
  } rows[] = {{8, 8}, {7, 7}, {6, 5}, {5, 5}, {4, 3}, {3, 3}, {2, 2}, {1, 1}, {0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    Bytes out(8, 0xEE);
    ASSERT_EQ(MLCGetSocketInfo(0, 2, out.data(), row.length), 1);
    Bytes want(8, 0xEE);
    std::copy(record.begin(), record.begin() + static_cast<long>(row.copied), want.begin());
    EXPECT_EQ(out, want);
  }
}

// A socket configuration the printer does not answer in time ends with
// MLC_ERROR 6 and a link reset.
TEST_F(ChanlinkTest, AnUnansweredSocketConfigurationSendsError6) {
  uint16_t stream = 0, packet = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &stream), 1);
  WithMlc([](printer::MlcPeripheral& m) { m.script().hold_replies = true; });
  const size_t mark = Log().size();
  EXPECT_LT(MLCOpenChannel(0, 1, kPacketChannel, nullptr, &packet, 0, 0, 0, 0, nullptr), 0);
  std::vector<Bytes> sent;
  for (const auto& e : Log(mark))
    if (e.from_host) sent.push_back(e.bytes);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0][6], 0x07);
  EXPECT_EQ(sent[1], Cmd({0x7F, 6}));
  WithMlc([](printer::MlcPeripheral& m) { m.script() = {}; });
}

}  // namespace
