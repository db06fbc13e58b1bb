// The link's waits and reads against a port the test scripts, on the manual
// clock: how long a send tries again, when a read stops waiting for the rest
// of a packet, the extra round of a reply wait, the flush before a command,
// and the direct read of slot 0.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"
#include "platform/win/clock.h"

namespace {

using namespace chanlink_test;
using chanlink::kStreamChannel;

// Each read of the port first takes one step: the clock moves on by
// `advance` and `bytes` join what the printer has sent; the read then hands
// out what is waiting, at most `chunk` bytes. Reads past the script move the
// clock on by a second, so that every wait ends.
struct Step {
  uint64_t advance = 0;
  Bytes bytes;
};

struct Script {
  win::ManualClock* clock = nullptr;
  std::vector<Step> steps;
  size_t next = 0;
  std::deque<uint8_t> waiting;
  uint32_t chunk = 0xFFFFFFFF;
  std::vector<uint32_t> asked;    // the count of every read
  std::vector<uint32_t> brought;  // the bytes of every read that brought some
  // Writes: all taken, or one byte a round answered as a printer time-out,
  // each such round moving the clock on by `timeout_steps` (then 1 ms).
  bool time_outs = false;
  std::vector<uint64_t> timeout_steps;
  int writes = 0;
  Bytes written;
};

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Script* g_script = nullptr;
uint32_t g_error = 0;

int32_t ScriptedRead(uint32_t, void* buffer, uint32_t count, uint32_t* got) {
  Script& s = *g_script;
  const Step step = s.next < s.steps.size() ? s.steps[s.next] : Step{1000, {}};
  ++s.next;
  if (s.clock) s.clock->Advance(step.advance);
  s.waiting.insert(s.waiting.end(), step.bytes.begin(), step.bytes.end());
  s.asked.push_back(count);
  *got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (*got < count && *got < s.chunk && !s.waiting.empty()) {
    out[(*got)++] = s.waiting.front();
    s.waiting.pop_front();
  }
  if (*got) s.brought.push_back(*got);
  return 1;
}

int32_t ScriptedWrite(uint32_t, const void* data, uint32_t count, uint32_t* written) {
  Script& s = *g_script;
  const auto* in = static_cast<const uint8_t*>(data);
  if (!s.time_outs) {
    s.written.insert(s.written.end(), in, in + count);
    *written = count;
    return 1;
  }
  const uint64_t step = size_t(s.writes) < s.timeout_steps.size() ? s.timeout_steps[size_t(s.writes)] : 1;
  ++s.writes;
  if (s.clock) s.clock->Advance(step);
  s.written.push_back(in[0]);
  *written = count ? 1 : 0;
  g_error = 512;
  return 0;
}

uint32_t ScriptedError(uint32_t) { return g_error; }

class ScriptedPort : public ChanlinkTest {
 protected:
  void SetUp() override {
    ChanlinkTest::SetUp();
    port_ = MLCGetPortHandle(0);
    ASSERT_NE(port_, 0u);
    saved_ = chanlink::Io();
    g_script = &script_;
    g_error = 0;
  }
  void TearDown() override {
    chanlink::Io() = saved_;
    g_script = nullptr;
    MLCReleasePortHandle(port_);
    ChanlinkTest::TearDown();
  }
  // From here on the link talks to the script.
  void UseScript() { chanlink::Io() = {ScriptedRead, ScriptedWrite, ScriptedError, saved_.escape}; }
  // The link reads the steps in turn, on the clock they move.
  void UseSteps(win::ManualClock& clock, const std::vector<Step>& steps) {
    script_ = Script{};
    script_.clock = &clock;
    script_.steps = steps;
    UseScript();
  }
  chanlink::StreamChannel Slot0() {
    chanlink::StreamChannel s{};
    chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
    if (c) s = *reinterpret_cast<chanlink::StreamChannel*>(c.get());
    return s;
  }
  void SetGranted(uint32_t credits) {
    chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
    ASSERT_TRUE(c);
    reinterpret_cast<chanlink::StreamChannel*>(c.get())->wGrantedCredits = credits;
  }

  Script script_;
  chanlink::PortIo saved_{};
  uint32_t port_ = 0;
};

// A write the printer times out is tried again while the send is within
// its budget, the data length in milliseconds but at least 50; the round
// that finds the budget spent gets one more try, whose failure ends the send.
TEST_F(ScriptedPort, APrinterTimeOutIsTriedAgainWithinTheSendBudget) {
  struct Row {
    uint32_t length;
    std::vector<uint64_t> steps;  // the clock's moves at each write
    int writes;
  };
  const Row rows[] = {
      {10, {49, 1}, 3},    // 50 ms: spent at the second write
      {10, {48, 1, 1}, 4}, // spent at the third
      {100, {99, 1}, 3},   // 100 ms
      {100, {98, 1, 1}, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.length << " bytes, first step " << row.steps[0]);
    win::ManualClock clock;
    script_ = Script{};
    script_.clock = &clock;
    script_.time_outs = true;
    script_.timeout_steps = row.steps;
    UseScript();
    const Bytes data(row.length, 'd');
    const uint8_t header[6] = {0x80, 2, 0, uint8_t(row.length + 6), 1, 0};
    Lpt1().lLastLinkError = 0;
    EXPECT_EQ(chanlink::SendPacket(0, data.data(), row.length, header), 0);
    EXPECT_EQ(script_.writes, row.writes);
    EXPECT_EQ(+Lpt1().lLastLinkError, 512);
    chanlink::Io() = saved_;
  }
}

// A read for the rest of a packet stops once "MLC_INTER_PACKET_TIME_OUT"
// passes without a byte; a byte that comes in time starts the wait afresh.
TEST_F(ScriptedPort, TheRestOfAPacketIsAwaitedForTheInterPacketTime) {
  chanlink::State().tuning.inter_packet = 150;
  struct Row {
    const char* name;
    std::vector<Step> steps;
    uint32_t got;
    size_t reads;
  };
  const Row rows[] = {
      {"silent for 150 ms", {{0, {1, 2}}, {0, {}}, {149, {}}, {1, {}}, {0, {3}}}, 2, 4},
      {"a byte at 149 ms", {{0, {1, 2}}, {0, {}}, {149, {3}}, {0, {}}, {149, {}}, {1, {}}, {0, {4}}}, 3, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    win::ManualClock clock;
    UseSteps(clock, row.steps);
    uint8_t buffer[4] = {};
    uint32_t got = 0;
    EXPECT_EQ(chanlink::MultiVCOMMRead(0, buffer, sizeof buffer, &got), 1);
    EXPECT_EQ(got, row.got);
    EXPECT_EQ(script_.asked.size(), row.reads);
    chanlink::Io() = saved_;
  }
}

// A reply wait that passes its time-out polls one round more before it gives
// up; a packet that comes meanwhile grants a new extra round.
TEST_F(ScriptedPort, AReplyWaitPollsOneRoundPastItsTimeOut) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint32_t> asked;
  };
  const Bytes command = Cmd({0x42, 1, 2});  // a command the host answers as unknown
  const Row rows[] = {
      {"nothing comes", {{999, {}}, {1, {}}, {0, {}}}, {6, 6, 6}},
      {"a command in the extra round", {{999, {}}, {1, {}}, {0, command}, {0, {}}, {0, {}}, {0, {}}},
       {6, 6, 6, 3, 6, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    win::ManualClock clock;
    UseSteps(clock, row.steps);
    Lpt1().bLastMlcCommand = chanlink::kMlcInit;
    EXPECT_EQ(chanlink::ReceivePacket(0, 0, 0x80, false, 1000), -1);
    EXPECT_EQ(script_.asked, row.asked);
    chanlink::Io() = saved_;
  }
}

// The flush reads 16 bytes at a time and goes on only while a read brings
// all 16, and ends after 4,097 reads (64 KB and one read) even then, so a
// printer that never stops talking cannot hold it for ever.
TEST_F(ScriptedPort, TheFlushReadsSixteenBytesAtATime) {
  struct Row {
    size_t waiting;
    uint32_t chunk;  // the most the port hands out at once
    std::vector<uint32_t> brought;
    size_t left;
  };
  const Row rows[] = {
      {33, 0xFFFFFFFF, {16, 16, 1}, 0},
      {16, 0xFFFFFFFF, {16}, 0},
      {40, 15, {15}, 25},  // a short first read ends it
      {70000, 0xFFFFFFFF, std::vector<uint32_t>(4097, 16), 70000 - 4097 * 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.waiting << " waiting, chunks of " << row.chunk);
    win::ManualClock clock;
    script_ = Script{};
    script_.clock = &clock;
    script_.waiting.assign(row.waiting, 0x55);
    script_.chunk = row.chunk;
    UseScript();
    EXPECT_EQ(chanlink::FlushIncomingData(0), 1);
    ASSERT_FALSE(script_.asked.empty());
    EXPECT_EQ(script_.asked[0], 16u);
    EXPECT_EQ(script_.brought, row.brought);
    EXPECT_EQ(script_.waiting.size(), row.left);
    chanlink::Io() = saved_;
  }
}

// A configuration reply whose packet size leaves no byte after the header
// (6 or less, either way) is a protocol fault, MLC_ERROR 0 and a reset,
// never a socket whose packets carry nothing.
TEST_F(ScriptedPort, AConfiguredPacketSizeOfAHeaderAloneIsRefused) {
  struct Row {
    uint8_t psid, to_printer, to_host;
    bool taken;
  };
  const Row rows[] = {{9, 7, 7, true}, {10, 6, 7, false}, {11, 7, 6, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << +row.to_printer << "/" << +row.to_host);
    chanlink::Io() = saved_;
    uint16_t handle = 0;
    if (!Lpt1().fMlcInitDone) {
      ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
    }
    win::ManualClock clock;
    UseSteps(clock, {{0, Cmd({0x87, 0, 0, row.to_printer, 0, row.to_host, 0})}});
    const int index = chanlink::GetSocketInfo(0, row.psid, 0);
    if (row.taken) {
      ASSERT_GE(index, 0);
      chanlink::SocketInfo socket{};
      ASSERT_TRUE(chanlink::ReadSocketInfo(0, index, &socket));
      EXPECT_EQ(+socket.wHtoPPacketSize, 1);
      EXPECT_EQ(+socket.wPtoHPacketSize, 1);
      EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
    } else {
      EXPECT_EQ(index, -5);
      ASSERT_GE(script_.written.size(), 21u);
      EXPECT_EQ(Bytes(script_.written.begin() + 13, script_.written.begin() + 21), Cmd({0x7F, 0}));
      EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
    }
  }
}

// A credit request still unanswered once more than "CreditTimeout" has
// passed is followed by an MLC ping (a credit of 0), and the wait starts
// afresh.
TEST_F(ScriptedPort, AnUnansweredCreditRequestIsPingedAfterTheCreditTimeout) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  UseScript();
  for (const uint32_t elapsed : {5000u, 5001u}) {
    SCOPED_TRACE(elapsed);
    win::ManualClock clock(100000);
    script_.steps = {{0, {}}, {0, Cmd({0x83, 0})}};  // the poll finds nothing; a ping is answered
    script_.next = 0;
    script_.written.clear();
    {
      chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
      ASSERT_TRUE(c);
      auto* s = reinterpret_cast<chanlink::StreamChannel*>(c.get());
      s->fRequestedCredits = 1;
      s->wHostHtoPCredits = 0;
      s->dwCreditRequestTime = 100000 - elapsed;
    }
    EXPECT_EQ(chanlink::RequestStreamCredits(handle), 0);
    const bool pinged = elapsed > 5000;
    EXPECT_EQ(script_.written, pinged ? Cmd({0x03, 0x80, 2, 0, 0}) : Bytes{});
    EXPECT_EQ(+Slot0().dwCreditRequestTime, pinged ? 100000u : 100000u - elapsed);
  }
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
}

// The direct read of slot 0 takes at most the caller's length of a data
// packet and drops the rest, so the next read starts at the next header.
TEST_F(ScriptedPort, ADirectReadTakesUpToTheCallersLength) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  ASSERT_EQ(+Slot0().wGrantedCredits, 4u);
  UseScript();
  const Bytes data = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const Bytes next = {'n', 'x'};
  struct Row {
    uint32_t length;
    uint32_t got;
  };
  const Row rows[] = {{9, 9}, {10, 10}, {11, 10}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    SetGranted(4);
    script_.waiting.clear();
    const Bytes first = Pkt(0x80, 2, data), second = Pkt(0x80, 2, next);
    script_.waiting.insert(script_.waiting.end(), first.begin(), first.end());
    script_.waiting.insert(script_.waiting.end(), second.begin(), second.end());
    Bytes buffer(16, 0xEE);
    uint32_t length = row.length;
    EXPECT_EQ(RetrieveData(0, buffer.data(), &length), 1);
    EXPECT_EQ(length, row.got);
    Bytes want(16, 0xEE);
    std::copy(data.begin(), data.begin() + row.got, want.begin());
    EXPECT_EQ(buffer, want);
    EXPECT_EQ(+Slot0().wGrantedCredits, 3u) << "one credit used by each packet";
    length = 16;
    EXPECT_EQ(RetrieveData(0, buffer.data(), &length), 1);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), next);
  }
  // The packet's credit byte is send credit for the host, as on every data
  // packet.
  const uint32_t before = Slot0().wHostHtoPCredits;
  const Bytes credited = Pkt(0x80, 2, next, 3);
  script_.waiting.assign(credited.begin(), credited.end());
  Bytes buffer(16, 0);
  uint32_t length = 16;
  EXPECT_EQ(RetrieveData(0, buffer.data(), &length), 1);
  EXPECT_EQ(+Slot0().wHostHtoPCredits, before + 3);
  length = 10;
  EXPECT_EQ(RetrieveData(0, nullptr, &length), -2) << "no buffer for 10 bytes";
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
}

// Data for another channel that the direct read meets goes to that channel,
// as the poll takes it, never into the caller's buffer.
TEST_F(ScriptedPort, ADirectReadLeavesAnotherChannelsDataToIt) {
  uint16_t stream = 0, packet = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &stream), 1);
  ASSERT_EQ(Open(1, chanlink::kPacketChannel, 1, &packet), 1);
  UseScript();
  const Bytes message = Pkt(0x81, 1, {'o', 'k'});
  script_.waiting.assign(message.begin(), message.end());
  Bytes buffer(16, 0xEE);
  uint32_t length = 16;
  EXPECT_EQ(RetrieveData(0, buffer.data(), &length), 1);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
  EXPECT_EQ(MLCRead(packet, nullptr, 0, 0, 0), 2);
}

// A header that comes in two reads is completed before the packet is taken,
// by the poll and by the direct read alike.
TEST_F(ScriptedPort, AHeaderSplitOneByteShortIsCompleted) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  UseScript();
  const Bytes packet = Pkt(0x80, 2, {'a', 'b', 'c'});
  script_.waiting.assign(packet.begin(), packet.begin() + 5);
  script_.steps = {{0, {}}, {0, Bytes(packet.begin() + 5, packet.end())}};
  Bytes buffer(8, 0);
  uint32_t length = 8;
  EXPECT_EQ(RetrieveData(0, buffer.data(), &length), 1);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{'a', 'b', 'c'}));

  script_.next = 0;
  script_.waiting.assign(packet.begin(), packet.begin() + 5);
  chanlink::PollOut out;
  EXPECT_EQ(chanlink::PollForData(0, 0, &out), chanlink::kPacketProcessed);
  EXPECT_EQ(out.length, 3u);
  EXPECT_EQ(MLCRead(handle, buffer.data(), 8, 0, 0), 3);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
}

// A header still one byte short once the printer falls silent is a fault
// (MLC_ERROR 6 and a link reset), never a packet, for the poll and the direct
// read alike.
TEST_F(ScriptedPort, AHeaderThatStaysOneByteShortIsAFault) {
  const Bytes header_only = Pkt(0x80, 2, {});
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct read" : "poll");
    chanlink::Io() = saved_;
    uint16_t handle = 0;
    ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
    script_ = Script{};
    script_.waiting.assign(header_only.begin(), header_only.begin() + 5);
    UseScript();
    if (direct) {
      uint8_t buffer[8];
      uint32_t length = 8;
      EXPECT_EQ(RetrieveData(0, buffer, &length), chanlink::kPacketUnrecoverable);
    } else {
      chanlink::PollOut out;
      EXPECT_EQ(chanlink::PollForData(0, 0, &out), chanlink::kPacketUnrecoverable);
    }
    EXPECT_EQ(script_.written, Cmd({0x7F, 6}));
    EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
  }
}

// The direct read: a packet of a header alone is read as nothing, a length
// field below a header is a protocol fault; with nothing waiting, a slot
// that has granted the printer no credit grants it 0xFFFF and waits for the
// reply before it reads again: the printer's refusal counts nothing, and no
// reply within "MLC_PACKET_TIMEOUT_WHILE_BUSY" is MLC_ERROR 6 and a reset.
TEST_F(ScriptedPort, ADirectReadOfNothingGrantsCreditOnlyWhenNoneIsOut) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  UseScript();
  uint8_t buffer[8];
  uint32_t length = 8;
  const Bytes header_only = Pkt(0x80, 2, {});
  script_.waiting.assign(header_only.begin(), header_only.end());
  EXPECT_EQ(RetrieveData(0, buffer, &length), 1);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(script_.written.empty());

  const Bytes credit = Cmd({0x03, 0x80, 2, 0xFF, 0xFF});
  struct Row {
    const char* name;
    uint32_t granted;
    Bytes reply;
    Bytes sent;
    int32_t result;
    uint32_t after;
  };
  const Row rows[] = {
      {"credit still out", 1, {}, {}, chanlink::kPacketNoData, 1},
      {"none out, granted", 0, Cmd({0x83, 0}), credit, chanlink::kPacketNoData, 0xFFFF},
      {"none out, refused", 0, Cmd({0x83, 3}), credit, chanlink::kPacketNoData, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetGranted(row.granted);
    win::ManualClock clock;
    // Nothing waits; the reply comes at the next read.
    UseSteps(clock, {{0, {}}, {0, row.reply}});
    length = 8;
    EXPECT_EQ(RetrieveData(0, buffer, &length), row.result);
    EXPECT_EQ(script_.written, row.sent);
    EXPECT_EQ(+Slot0().wGrantedCredits, row.after);
    EXPECT_EQ(+Lpt1().bLastMlcCommand, chanlink::kNoCommand) << "the reply was awaited";
    EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
  }

  script_ = Script{};
  UseScript();
  script_.waiting.assign({0x80, 2, 0, 5, 0, 0});
  length = 8;
  EXPECT_EQ(RetrieveData(0, buffer, &length), chanlink::kPacketUnrecoverable);
  ASSERT_GE(script_.written.size(), 8u);
  EXPECT_EQ(Bytes(script_.written.begin(), script_.written.begin() + 8), Cmd({0x7F, 0}));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

// A credit the direct read grants and the printer never answers ends, as
// every reply wait does, in MLC_ERROR 6 and a link reset.
TEST_F(ScriptedPort, ADirectReadsCreditNeverAnsweredResetsTheLink) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  SetGranted(0);
  win::ManualClock clock;
  UseSteps(clock, {{0, {}}});  // then silence, a second a read
  uint8_t buffer[8];
  uint32_t length = 8;
  EXPECT_EQ(RetrieveData(0, buffer, &length), chanlink::kPacketUnrecoverable);
  EXPECT_EQ(script_.written, Cat(Cmd({0x03, 0x80, 2, 0xFF, 0xFF}), Cmd({0x7F, 6})));
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

// Inside a data packet, the first read that brings nothing grants the
// printer one credit and waits for its reply; only then does the wait for
// the rest of the payload start ("MLC_INTER_PACKET_TIME_OUT", 150 ms here),
// so a printer that pauses for credit in the middle of a packet gets it and
// goes on. One credit a packet; it counts among those granted.
TEST_F(ScriptedPort, ADirectReadGrantsACreditWhenAPacketPausesInTheMiddle) {
  chanlink::State().tuning.inter_packet = 150;
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
  const Bytes data = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const Bytes packet = Pkt(0x80, 2, data);
  const Bytes start(packet.begin(), packet.begin() + 10), rest(packet.begin() + 10, packet.end());
  const Bytes credit = Cmd({0x03, 0x80, 2, 0, 1});
  const Bytes granted = Cmd({0x83, 0});
  struct Row {
    const char* name;
    std::vector<Step> steps;
    int32_t result;
    Bytes sent;  // the first bytes the host wrote
    uint32_t length, credits;
  };
  const Row rows[] = {
      // header and 4 bytes; a pause; the credit's reply; 149 ms more; the rest
      {"rest 149 ms after the reply",
       {{0, start}, {0, {}}, {0, {}}, {0, granted}, {0, {}}, {0, {}}, {149, {}}, {0, rest}},
       1, credit, 10, 4},
      {"a second pause in the same packet",
       {{0, start}, {0, {}}, {0, {}}, {0, granted}, {0, {}}, {0, {'4', '5'}}, {0, {}}, {149, {}}, {0, {'6', '7', '8', '9'}}},
       1, credit, 10, 4},
      {"silent 150 ms after the reply",
       {{0, start}, {0, {}}, {0, {}}, {0, granted}, {0, {}}, {0, {}}, {150, {}}, {0, rest}},
       chanlink::kPacketUnrecoverable, Cat(credit, Cmd({0x7F, 6})), 0, 0},
      {"the credit refused",
       {{0, start}, {0, {}}, {0, {}}, {0, Cmd({0x83, 3})}, {0, {}}, {0, {}}, {149, {}}, {0, rest}},
       1, credit, 10, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    chanlink::Io() = saved_;
    if (!Lpt1().fMlcInitDone) {
      ASSERT_EQ(Open(2, kStreamChannel, 4096, &handle), 1);
    }
    SetGranted(4);
    win::ManualClock clock;
    UseSteps(clock, row.steps);
    Bytes buffer(16, 0xEE);
    uint32_t length = 16;
    EXPECT_EQ(RetrieveData(0, buffer.data(), &length), row.result);
    EXPECT_EQ(length, row.length);
    if (row.result == 1) {
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), data);
      EXPECT_EQ(script_.written, row.sent);
      EXPECT_EQ(+Slot0().wGrantedCredits, row.credits);
      EXPECT_EQ(+Lpt1().fMlcInitDone, 1u);
    } else {
      ASSERT_GE(script_.written.size(), row.sent.size());
      EXPECT_EQ(Bytes(script_.written.begin(), script_.written.begin() + row.sent.size()), row.sent);
      EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
    }
  }
}

}  // namespace
