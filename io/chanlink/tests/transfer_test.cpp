// Reads and writes of channels against the simulated printer: the answers
// to null buffers, queued messages, blocking transfers and callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"

namespace {

using namespace chanlink_test;
using chanlink::kPacketChannel;
using chanlink::kStreamChannel;

// Runs `f` on the printer after a short pause, from another thread.
class Later {
 public:
  Later(ChanlinkTest* t, std::function<void(printer::MlcPeripheral&)> f)
      : thread_([this, f] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          run_(f);
        }) {
    run_ = [t](const std::function<void(printer::MlcPeripheral&)>& g) { t->CallPrinter(g); };
  }
  ~Later() { thread_.join(); }

 private:
  std::function<void(const std::function<void(printer::MlcPeripheral&)>&)> run_ = [](auto&) {};
  std::thread thread_;
};

class Transfers : public ChanlinkTest {};

TEST_F(Transfers, NullBuffersAskWhatIsWaitingOrWhatCanBeSent) {
  uint16_t stream = 0, packet = 0, send_only = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 100, &stream), 1);
  // A ring smaller than one printer packet was raised to one packet.
  chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
  EXPECT_EQ(+reinterpret_cast<chanlink::StreamChannel*>(c.get())->wAllocated, 1024u);
  c.Unlock();
  uint32_t size = 1;
  ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, &size, &packet, ui::HwndToValue(client_), 0x501, 88, 0, nullptr), 1);
  EXPECT_EQ(MLCRead(stream, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(MLCRead(packet, nullptr, 0, 0, 0), 0);
  // Eight packets of 4102 bytes may go: capped at 0x7FFF.
  EXPECT_EQ(MLCWrite(stream, nullptr, 0, 0, 0), 0x7FFF);
  // 0xFFFF is the longest length a call takes (0x10000 is refused below).
  EXPECT_EQ(MLCRead(stream, nullptr, 0xFFFF, 0, 0), 0);
  EXPECT_EQ(MLCWrite(stream, nullptr, 0xFFFF, 0, 0), 0x7FFF);
  WithMlc([](printer::MlcPeripheral& m) {
    m.Send(2, Bytes(300, 'S'));
    m.Send(1, Bytes{'h', 'e', 'l', 'l', 'o'});
  });
  MLCPollChannels(0);
  MLCPollChannels(0);
  EXPECT_EQ(MLCRead(stream, nullptr, 0, 0, 0), 300);
  EXPECT_EQ(MLCRead(packet, nullptr, 0, 0, 0), 5);
  char buffer[400] = {};
  EXPECT_EQ(MLCRead(stream, buffer, 400, 0, 0), 300);
  EXPECT_EQ(std::string(buffer, 300), std::string(300, 'S'));
  // A buffer shorter than the message leaves it in place.
  EXPECT_EQ(MLCRead(packet, buffer, 2, 0, 0), -14);
  EXPECT_EQ(MLCRead(packet, buffer, 10, 0, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(MLCRead(packet, buffer, 10, 0, 0), -15);
  // A message may fill the socket's packet (1024 bytes here), not one byte more.
  const Bytes longest(1025, 'x');
  EXPECT_EQ(MLCWrite(packet, longest.data(), 1025, 0, 0), -9);
  EXPECT_EQ(MLCWrite(packet, longest.data(), 1024, 0, 0), 1024);
  // A stream opened without a buffer size has no ring.
  WithMlc([](printer::MlcPeripheral& m) { m.sockets().push_back({5, printer::MlcSocketKind::Stream, 4108, 1030, 8}); });
  ASSERT_EQ(Open(5, kStreamChannel, 0, &send_only), 1);
  EXPECT_EQ(MLCRead(send_only, buffer, 10, 0, 0), -11);
  EXPECT_EQ(MLCRead(0x0090, buffer, 10, 0, 0), -10);
  EXPECT_EQ(MLCRead(stream, buffer, 0x10000, 0, 0), -9);
}

TEST_F(Transfers, AStreamRingTakesDataUpToItsLastFreeByte) {
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 100, &stream), 1);  // a ring of one printer packet, 1024 bytes
  WithMlc([](printer::MlcPeripheral& m) { m.SendData(0x80, 2, Bytes(1024, 'a'), 0); });
  MLCPollChannels(0);
  EXPECT_EQ(MLCRead(stream, nullptr, 0, 0, 0), 1024);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  // One byte more finds no room.
  const size_t mark = Log().size();
  WithMlc([](printer::MlcPeripheral& m) { m.SendData(0x80, 2, Bytes(1, 'b'), 0); });
  MLCPollChannels(0);
  EXPECT_TRUE(HostSent(mark, Cmd({0x7F, 1})));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

// Data that ends one byte short of the ring's end leaves that byte for the
// next packet, which wraps to the ring's start; the client reads both in order.
TEST_F(Transfers, TheRingWrapsAtItsLastByte) {
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 100, &stream), 1);  // a ring of 1024 bytes
  WithMlc([](printer::MlcPeripheral& m) { m.SendData(0x80, 2, Bytes(1023, 'a')); });
  MLCPollChannels(0);
  Bytes buffer(1023);
  ASSERT_EQ(MLCRead(stream, buffer.data(), 1023, 0, 0), 1023);
  WithMlc([](printer::MlcPeripheral& m) { m.SendData(0x80, 2, Bytes{'x', 'y', 'z'}); });
  MLCPollChannels(0);
  ASSERT_EQ(MLCRead(stream, buffer.data(), 3, 0, 0), 3);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{'x', 'y', 'z'}));
  chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
  ASSERT_TRUE(c);
  const auto* ring = reinterpret_cast<chanlink::StreamChannel*>(c.get());
  EXPECT_EQ(+ring->lWritePos, 2u);
  EXPECT_EQ(+ring->lReadPos, 2u);
}

TEST_F(Transfers, AMessageWithoutCreditWaitsInTheQueueUntilCreditComes) {
  // The status socket gives no credit at the open.
  WithMlc([](printer::MlcPeripheral& m) { m.sockets()[1].room = 0; });
  uint16_t packet = 0;
  uint32_t size = 1;
  ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, &size, &packet, ui::HwndToValue(client_), 0x501, 88, 0, nullptr), 1);
  const Bytes message = {'q', 'u', 'e', 'r', 'y'};
  EXPECT_EQ(MLCWrite(packet, message.data(), 5, 0, 0), 5);
  EXPECT_EQ(MLCWrite(packet, message.data(), 5, 1, 0), -18);  // blocking, with a message queued
  const size_t mark = Log().size();
  WithMlc([](printer::MlcPeripheral& m) { m.SendCommand(Bytes{0x03, 0x80, 1, 0, 1}); });
  MLCPollChannels(0);
  // The credit's answer, then the queued message with its credit byte 1.
  EXPECT_TRUE(HostSent(mark, Pkt(0x80, 1, message, 1)));
  chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
  ASSERT_TRUE(c);
  const auto* m = reinterpret_cast<chanlink::MessageChannel*>(c.get());
  EXPECT_EQ(+m->bQueued, 0);
  EXPECT_EQ(+m->hQueueHead, 0u);
  EXPECT_EQ(+m->wCredits, 0);
}

// A message write without credit asks the printer for some; credit the
// printer gives meanwhile and the request's answer add up to at most 0xFFFF.
TEST_F(Transfers, ACreditRequestsAnswerAddsUpTo0xFFFF) {
  WithMlc([](printer::MlcPeripheral& m) { m.sockets()[1].room = 0; });
  chanlink::State().tuning.busy_timeout = 3000;  // the request waits for the printer's answer below
  const struct {
    uint16_t meanwhile;  // the printer's MLC_CREDIT while the request waits
    int32_t written;
    bool link;
  } rows[] = {{0xFFFE, 5, true}, {0xFFFF, -6, false}};
  const Bytes message = {'q', 'u', 'e', 'r', 'y'};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.meanwhile);
    uint16_t packet = 0;
    uint32_t size = 1;
    ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, &size, &packet, ui::HwndToValue(client_), 0x501, 88, 0, nullptr),
              1);
    WithMlc([](printer::MlcPeripheral& m) { m.script().hold_replies = true; });
    const size_t mark = Log().size();
    {
      const uint16_t n = row.meanwhile;
      Later answer(this, [n](printer::MlcPeripheral& m) {
        m.SendCommand(Bytes{0x03, 0x80, 1, uint8_t(n >> 8), uint8_t(n)});
        m.SendCommand(Bytes{0x84, 0, 0, 1});
      });
      EXPECT_EQ(MLCWrite(packet, message.data(), 5, 0, 0), row.written);
    }
    EXPECT_EQ(+Lpt1().fMlcInitDone, row.link ? 1u : 0u);
    EXPECT_TRUE(HostSent(mark, row.link ? Pkt(0x80, 1, message, 1) : Cmd({0x7F, 3})));
    WithMlc([](printer::MlcPeripheral& m) { m.script() = {}; });
    // The printer, which had no room, answers the message with an error.
    MLCCloseChannel(packet);
  }
}

TEST_F(Transfers, BlockingReadsEndWithTheDataATimeOutOrADisconnect) {
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &stream), 1);
  char buffer[1500] = {};
  {
    Later data(this, [](printer::MlcPeripheral& m) { m.Send(2, Bytes(1500, 'D')); });
    EXPECT_EQ(MLCRead(stream, buffer, 1500, 1, 5000), 1500);
  }
  EXPECT_EQ(std::string(buffer, 1500), std::string(1500, 'D'));
  EXPECT_EQ(MLCRead(stream, buffer, 10, 1, 100), -16);
  {
    Later error(this, [](printer::MlcPeripheral& m) { m.SendCommand(Bytes{0x7F, 1}); });
    EXPECT_EQ(MLCRead(stream, buffer, 10, 1, 5000), -6);
  }
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

TEST_F(Transfers, ABlockingWriteGoesOnAsCreditComes) {
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 0, &stream), 1);
  // Twelve packets against eight credits: the rest waits for the printer's.
  const Bytes data(12 * 4102, 'w');
  EXPECT_EQ(MLCWrite(stream, data.data(), static_cast<uint32_t>(data.size()), 1, 5000), 12 * 4102);
  EXPECT_EQ(MLCWrite(stream, data.data(), 0x10000, 1, 5000), -9);
  size_t bytes = 0;
  WaitFor([&] {
    bytes = 0;
    for (const auto& e : Log())
      if (e.from_host && e.bytes[0] == 0x80) bytes += e.bytes.size() - 6;
    return bytes >= data.size();
  });
  EXPECT_EQ(bytes, data.size());
}

// The port takes the first half of a 106-byte packet (or `bytes`); the
// next `rounds` writes do so, answered as done or as a printer time-out.
class HalfTaken : public Transfers {
 protected:
  static constexpr uint32_t kHalf = 53;
  void TakeHalf(uint32_t answer, uint32_t rounds = 1, uint32_t bytes = kHalf) {
    par::Device::Script half;
    half.short_writes = rounds;
    half.short_write = bytes;
    half.short_write_error = answer;
    device_->SetScript(half);
    device_->ClearLog();
  }
  std::vector<Bytes> Writes() {
    std::vector<Bytes> out;
    for (const auto& e : device_->Log())
      if (e.kind == par::LogEntry::kWrite) out.push_back(e.in);
    return out;
  }
  const Bytes data_ = Bytes(100, 'h');
  const Bytes packet_ = Pkt(0x80, 2, data_);
  const Bytes first_ = Bytes(packet_.begin(), packet_.begin() + kHalf);
};

class HalfTakenResent : public HalfTaken {
  void Settings() override {
    HalfTaken::Settings();
    Set(u"MLC_RESENT_STREAM_PACKET", u"1");
  }
};

TEST_F(HalfTaken, ThePacketGoesOnFromTheFirstByteNotTaken) {
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 0, &stream), 1);
  for (uint32_t answer : {0u, 512u}) {
    SCOPED_TRACE(answer);
    TakeHalf(answer);
    const size_t mark = Log().size();
    EXPECT_EQ(MLCWrite(stream, data_.data(), 100, 0, 0), 100);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{first_, Bytes(packet_.begin() + kHalf, packet_.end())}));
    EXPECT_TRUE(HostSent(mark, packet_));
    EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  }
}

TEST_F(HalfTakenResent, ThePacketIsSentAgainWholeThreeTimesAtMost) {
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 0, &stream), 1);
  for (uint32_t answer : {0u, 512u}) {
    SCOPED_TRACE(answer);
    TakeHalf(answer);
    EXPECT_EQ(MLCWrite(stream, data_.data(), 100, 0, 0), 100);
    EXPECT_EQ(Writes(), (std::vector<Bytes>{first_, packet_}));
    EXPECT_EQ(+Lpt1().lLastLinkError, 0);
  }
  // Three resends; the fourth half packet fails the write and the link
  // starts afresh.
  TakeHalf(0, 4);
  EXPECT_EQ(MLCWrite(stream, data_.data(), 100, 0, 0), -17);
  const std::vector<Bytes> writes = Writes();
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(std::vector<Bytes>(writes.begin(), writes.begin() + 4), std::vector<Bytes>(4, first_));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
  // A command the port takes in part is not cut short by the setting.
  TakeHalf(512, 1, 5);
  EXPECT_EQ(chanlink::SendCommand(0, {0x03, 0x80, 2, 0, 1}), 1);
  const Bytes credit = Cmd({0x03, 0x80, 2, 0, 1});
  EXPECT_EQ(Writes(), (std::vector<Bytes>{Bytes(credit.begin(), credit.begin() + 5), Bytes(credit.begin() + 5, credit.end())}));
}

// The printer drops the half it holds of a packet that comes again whole,
// so it takes the packet once and every packet after it; a write given up
// after the fourth half leaves nothing behind for the next link.
TEST_F(HalfTakenResent, ThePrinterTakesAResentPacketOnceAndWhatFollows) {
  const Bytes ten(10, 't');
  // The host's data packets the printer took after `mark`, once it took `n`.
  auto taken = [this](size_t mark, size_t n) {
    std::vector<Bytes> out;
    WaitFor([&] {
      out.clear();
      for (const auto& e : Log(mark))
        if (e.from_host && e.bytes[0] != 0) out.push_back(e.bytes);
      return out.size() >= n;
    });
    return out;
  };
  uint16_t stream = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 0, &stream), 1);
  // A printer time-out an earlier call left behind is no part-taken packet:
  // the error is cleared before each packet, so a whole one goes once.
  TakeHalf(0, 0);
  Lpt1().lLastLinkError = 512;
  const size_t before = Log().size();
  EXPECT_EQ(MLCWrite(stream, ten.data(), 10, 0, 0), 10);
  EXPECT_EQ(Writes(), std::vector<Bytes>{Pkt(0x80, 2, ten)});
  // The printer reads on a thread of its own: what it took of this write
  // is in its log before the marks below are set.
  ASSERT_EQ(taken(before, 1), std::vector<Bytes>{Pkt(0x80, 2, ten)});
  for (uint32_t answer : {0u, 512u}) {
    SCOPED_TRACE(answer);
    TakeHalf(answer);
    const size_t mark = Log().size();
    EXPECT_EQ(MLCWrite(stream, data_.data(), 100, 0, 0), 100);
    EXPECT_EQ(MLCWrite(stream, ten.data(), 10, 0, 0), 10);
    EXPECT_EQ(taken(mark, 2), (std::vector<Bytes>{packet_, Pkt(0x80, 2, ten)}));
  }
  TakeHalf(0, 4);
  EXPECT_EQ(MLCWrite(stream, data_.data(), 100, 0, 0), -17);
  ASSERT_EQ(Open(2, kStreamChannel, 0, &stream), 1);
  const size_t mark = Log().size();
  EXPECT_EQ(MLCWrite(stream, ten.data(), 10, 0, 0), 10);
  EXPECT_EQ(taken(mark, 1), std::vector<Bytes>{Pkt(0x80, 2, ten)});
  for (const std::string& line : printer_->log()) EXPECT_EQ(line.find("MLC_ERROR"), std::string::npos) << line;
}

uint32_t g_port = 99, g_event = 0, g_user = 0, g_length = 0;
void Callback(uint32_t port, uint32_t event, uint32_t user, uint32_t length) {
  g_port = port, g_event = event, g_user = user, g_length = length;
}

TEST_F(Transfers, CallbacksRunInTheOpenersThread) {
  const uint32_t id = MLCRegisterCallback(&Callback);
  ASSERT_NE(id, 0u);
  uint16_t packet = 0;
  uint32_t size = 1;
  ASSERT_EQ(MLCOpenChannel(0, 1, kPacketChannel, &size, &packet, 0, 0, 55, id, nullptr), 1);
  WithMlc([](printer::MlcPeripheral& m) { m.Send(1, Bytes{'o', 'k'}); });
  MLCPollChannels(0);
  ui::MSG msg;
  while (ui::PeekMessageW(&msg, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&msg);
  EXPECT_EQ(g_port, 0u);
  EXPECT_EQ(g_event, 258u);
  EXPECT_EQ(g_user, 55u);
  EXPECT_EQ(g_length, 2u);
  // A disconnect reaches the callback through the callback window.
  WithMlc([](printer::MlcPeripheral& m) { m.SendCommand(Bytes{0x7F, 1}); });
  MLCPollChannels(0);
  while (ui::PeekMessageW(&msg, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&msg);
  EXPECT_EQ(g_event, 259u);
  EXPECT_EQ(g_user, 55u);
  // On LPT2 the disconnect comes as the second port's message, with port index 1.
  par::Device lpt2("LPT2");
  ASSERT_TRUE(lpt2.valid());
  printer::PortPrinter printer2(lpt2, {});
  const uint32_t port_handle = MLCGetPortHandle(1);
  ASSERT_NE(port_handle, 0u);
  ASSERT_EQ(MLCOpenChannel(1, 1, kPacketChannel, &size, &packet, 0, 0, 66, id, nullptr), 1);
  EXPECT_EQ(packet, 0x0180);
  g_port = 99;
  printer2.WithMlc([](printer::MlcPeripheral& m) { m.SendCommand(Bytes{0x7F, 1}); });
  MLCPollChannels(0);
  while (ui::PeekMessageW(&msg, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&msg);
  EXPECT_EQ(g_port, 1u);
  EXPECT_EQ(g_event, 259u);
  EXPECT_EQ(g_user, 66u);
  EXPECT_EQ(MLCReleasePortHandle(port_handle), 1);
  EXPECT_EQ(MLCUnregisterCallback(id), 1);
}

// At most 128 channels at once on a port; a slot freed by a close is free
// again, so a port that once had 128 channels does not refuse every later
// open until its link is reset.
TEST_F(Transfers, The129thChannelIsRefusedAndAFreedSlotIsUsedAgain) {
  WithMlc([](printer::MlcPeripheral& m) {
    for (int psid = 10; psid < 140; ++psid)
      m.sockets().push_back({uint8_t(psid), printer::MlcSocketKind::Stream, 4108, 1030, 1});
  });
  std::vector<uint16_t> handles(128);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(Open(uint8_t(10 + i), kStreamChannel, 0, &handles[i]), 1) << i;
  uint16_t more = 0;
  EXPECT_EQ(Open(138, kStreamChannel, 0, &more), -4);
  EXPECT_EQ(MLCCloseChannel(handles[40]), 1);
  EXPECT_EQ(Open(139, kStreamChannel, 0, &more), 1);
  EXPECT_EQ(more, handles[40]);
}

}  // namespace
