// The agent on a manual clock, driven turn by turn, with a DDE client in
// this process.
#include "net/lanagent/agent.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/dde_client.h"
#include "net/dde_service_name.h"
#include "net/ncb_op.h"
#include "net/net_strings.h"
#include "platform/netbios/netbios.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/process.h"

namespace {

const int kTag = 0;
const void* const kOwner = &kTag;
// How long a test waits for what comes in real time before it fails.
constexpr uint32_t kWaitMs = 30000;

std::vector<std::vector<uint8_t>> g_replies;
// Connections the client was asked for, and whether it refuses them.
int g_connects = 0;
bool g_refuse_connects = false;

dde::HDDEDATA ClientCallback(dde::UINT type, dde::UINT, dde::HCONV, dde::HSZ, dde::HSZ, dde::HDDEDATA data,
                             dde::ULONG_PTR, dde::ULONG_PTR) {
  if (type == dde::XTYP_CONNECT) {
    ++g_connects;
    return reinterpret_cast<dde::HDDEDATA>(g_refuse_connects ? 0 : 1);
  }
  dde::DWORD n = 0;
  dde::BYTE* p = dde::DdeAccessData(data, &n);
  if (p) g_replies.emplace_back(p, p + n);
  return reinterpret_cast<dde::HDDEDATA>(dde::DDE_FACK);
}

// A receive of the test's own, for a datagram to any name of this
// process's adapter. It is cancelled as it goes, so the adapter is done
// with its NCB before the NCB is gone, whether a datagram came or not.
class OwnReceive {
 public:
  OwnReceive() {
    ncb_.ncb_command = nb::NCBDGRECV | nb::kAsync;
    ncb_.ncb_num = nb::kAnyName;
    ncb_.ncb_buffer = buffer_;
    ncb_.ncb_length = sizeof buffer_;
    submitted_ = nb::Netbios(&ncb_) == nb::NRC_GOODRET;
  }
  ~OwnReceive() {
    if (!submitted_) return;
    nb::NCB cancel{};
    cancel.ncb_command = nb::NCBCANCEL;
    cancel.ncb_buffer = reinterpret_cast<nb::UCHAR*>(&ncb_);
    nb::Netbios(&cancel);
  }
  OwnReceive(const OwnReceive&) = delete;
  OwnReceive& operator=(const OwnReceive&) = delete;

  // Waits until the adapter gave it a datagram, at most kWaitMs.
  bool Took() {
    const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
    while (submitted_ && nb::NcbCmdCplt(ncb_) == nb::NRC_PENDING && !deadline.Passed())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return submitted_ && nb::NcbCmdCplt(ncb_) == nb::NRC_GOODRET;
  }
  std::string text() const { return std::string(reinterpret_cast<const char*>(buffer_), ncb_.ncb_length); }

 private:
  nb::NCB ncb_{};
  nb::UCHAR buffer_[64] = {};
  bool submitted_ = false;
};

class AgentTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    g_replies.clear();
    g_connects = 0;
    g_refuse_connects = false;
    nb::test::ClearFaults();
    ui::test::ClearScript();
    clock_ = std::make_unique<win::ManualClock>();
    agent_ = std::make_unique<lanagent::Agent>("AGENTSVC", nullptr);
    ASSERT_TRUE(agent_->Start());
    ASSERT_EQ(client_.Register("CLIENT", ClientCallback, kOwner), 1);
  }
  void TearDown() override {
    agent_.reset();
    client_.Unregister();
    clock_.reset();
    nb::test::ClearFaults();
    RootTest::TearDown();
  }

  void Poke(uint32_t code, uint8_t session, uint8_t connex, uint32_t value, const std::string& payload = {}) {
    NetOp h{code, session, connex, value, 0, 0};
    auto m = NetMessage(h, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    ASSERT_EQ(sender_.Transact("AGENTSVC", "RELEASE_UNUSED", reinterpret_cast<const char*>(m.data()),
                               static_cast<int32_t>(m.size()), DdeClient::kPoke, -1),
              1);
  }
  // Turns until a reply with that code arrives, or 30 s have passed in
  // real time; its index, or -1. The clock moves only while a reply (or a
  // step the agent asked of itself) waits for its turn, replies to one name
  // going 2 s apart, and never while the agent waits for the adapter: a
  // name being added gives up after 10 s of the agent's clock, which must
  // not run ahead of an adapter that is slow on a loaded machine.
  int Await(uint32_t code, size_t from = 0) {
    const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
    while (!deadline.Passed()) {
      for (size_t i = from; i < g_replies.size(); ++i)
        if (g_replies[i].size() >= 18 && DecodeNetOp(g_replies[i].data()).code == code) return int(i);
      agent_->Turn(false);
      if (ReplyWaits() && !AdapterBusy()) clock_->Advance(250);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  bool ReplyWaits() {
    for (const auto& t : agent_->targets())
      if (t.pending.Count() != 0) return true;
    return false;
  }
  // The replies to a name that wait for their turn.
  size_t Waiting(const std::string& name) {
    for (const auto& t : agent_->targets())
      if (t.name == name) return t.pending.Count();
    return 0;
  }
  // Whether an operation the agent gave the adapter on a connex's main
  // slot (a name being added, a datagram going out) is still under way.
  static bool AdapterBusy() {
    for (uint8_t id = 1; id <= kSessionCount; ++id) {
      Session* s = nullptr;
      GetSession(id, s);
      if (!s) continue;
      for (const Connex& c : s->connexes)
        if (c.id && c.main_slot.state != kSlotIdle && c.main_slot.op.ResultCode() == nb::NRC_PENDING) return true;
    }
    return false;
  }
  void Turns(int n) {
    for (int k = 0; k < n; ++k) {
      agent_->Turn(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Turns, the clock standing, until `done`, or 30 s have passed in real
  // time: whatever comes through a socket or the adapter's thread comes in
  // real time, however busy the machine. Answers `done()`.
  template <class Done>
  bool TurnUntil(Done done) {
    const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
    while (!done() && !deadline.Passed()) Turns(1);
    return done();
  }
  NetOp Header(int i) { return DecodeNetOp(g_replies[i].data()); }
  std::string Payload(int i) { return std::string(g_replies[i].begin() + 18, g_replies[i].end()); }

  // The client hears "first", then "second" (replies 2004), in replies
  // from `from` on.
  void ExpectFirstThenSecond(size_t from) {
    const int a = Await(2004, from);
    ASSERT_GE(a, 0);
    EXPECT_EQ(Payload(a), "first");
    const int b = Await(2004, a + 1);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Payload(b), "second");
  }

  // A session, then a call (connex 9) and a listen (connex 8) in it.
  void Connect() {
    Poke(1000, 0, 0, 0, std::string("CLIENT") + '\0');
    int r = Await(2000);
    ASSERT_GE(r, 0) << "the session's reply";
    ASSERT_EQ(Header(r).session, 1);
    Poke(1001, 1, 0, 0, JoinStrings("CALLER", "LISTENER"));
    r = Await(2001);
    ASSERT_GE(r, 0) << "the call's reply";
    ASSERT_EQ(Header(r).connex, 9);
    EXPECT_EQ(Payload(r), std::string("CALLER          \0LISTENER        \0", 34));
    Poke(1002, 1, 0, 0, JoinStrings("LISTENER", "*               "));
    r = Await(2002);
    ASSERT_GE(r, 0) << "the listen's reply";
    ASSERT_EQ(Header(r).connex, 8);
    EXPECT_EQ(Payload(r), std::string("LISTENER        \0*               \0", 34));
  }
  // Connected, connex 9 sending to LISTENER and connex 8 receiving
  // automatically.
  void ConnectAndReceive() {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Poke(1010, 1, 9, 0, std::string("LISTENER") + '\0');
    Poke(1007, 1, 8, 1);
    // The pokes come through sockets: on a loaded machine later than a few turns.
    ASSERT_TRUE(TurnUntil([&] { return AutoState(8) == kSlotAutoReceive; })) << "the automatic receive";
  }
  // Turns until the loop is over; false when it goes on.
  bool Ends() {
    const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
    while (!deadline.Passed()) {
      if (!agent_->Turn(false)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  Connex* C(uint8_t id) {
    Connex* c = nullptr;
    GetConnex(1, id, c);
    return c;
  }
  // The state of a connex's automatic receive; -1 when the connex is gone.
  int AutoState(uint8_t id) {
    Connex* c = C(id);
    return c ? int(c->auto_slot.state) : -1;
  }

  std::unique_ptr<win::ManualClock> clock_;
  std::unique_ptr<lanagent::Agent> agent_;
  DdeServiceName client_;
  DdeClient sender_{kOwner};
};

TEST_F(AgentTest, CallAndListenAreAnsweredAfterTheGroupNameIsAdded) { Connect(); }

TEST_F(AgentTest, DatagramsTravelByAutomaticReceive) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndReceive());
  // Two sends at once: the second waits for the first and goes out as a
  // request the agent sends itself. Both are read before the agent's next
  // turn (pokes, each through a socket of its own, could come in any order
  // and far apart), so the first is under way when the second comes.
  const size_t from = g_replies.size();
  for (const std::string text : {"first", "second"}) {
    const NetOp send{1003, 1, 9, static_cast<uint32_t>(text.size()), 0, 0};
    const auto m = NetMessage(send, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    agent_->Interpret(m.data(), m.size(), static_cast<uint32_t>(::getpid()));
  }
  // The adapter sends the first and gives it to connex 8's receive without
  // the agent's turns. Once it has done both, the agent's next turn sees
  // both: it arms the receive again before its request to send the second
  // goes out (the adapter runs commands in the order given), however soon
  // that request is due.
  ASSERT_NE(C(8), nullptr);
  ASSERT_NE(C(9), nullptr);
  const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
  while ((C(9)->main_slot.op.ResultCode() == nb::NRC_PENDING || C(8)->auto_slot.op.ResultCode() == nb::NRC_PENDING) &&
         !deadline.Passed())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(C(9)->main_slot.op.ResultCode(), nb::NRC_PENDING) << "the first send";
  ASSERT_NE(C(8)->auto_slot.op.ResultCode(), nb::NRC_PENDING) << "the first datagram";
  int a = Await(2004, from);
  ASSERT_GE(a, 0);
  EXPECT_EQ(Header(a).connex, 8);
  EXPECT_EQ(Payload(a), "first");
  int b = Await(2004, a + 1);
  ASSERT_GE(b, 0) << "the second datagram";
  EXPECT_EQ(Payload(b), "second");
  EXPECT_GE(Await(2003, from), 0);
}

// A datagram that comes while the loop is within a turn, waiting for
// something sent to it (as a reply's delivery waits for its client to take
// the conversation), is taken and the receive armed again then: a second
// datagram right behind it finds the receive waiting, not none.
TEST_F(AgentTest, AReceiveIsArmedAgainWhileTheLoopWaitsWithinATurn) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndReceive());
  NcbPeerOp sender;
  ASSERT_TRUE(sender.AddName("SENDER", kUniqueName, 0, 0));
  ASSERT_EQ(nb::Netbios(&sender.ncb), nb::NRC_GOODRET);
  sender.name_number = sender.ncb.ncb_num;
  sender.remote_name.Set("LISTENER");
  auto replies = [&] {
    size_t n = g_replies.size();
    for (const auto& t : agent_->targets()) n += t.pending.Count();
    return n;
  };
  // The loop does not turn: this thread answers only what is sent to it,
  // until `done`, at most 30 s.
  auto wait_within = [&](auto done) {
    const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
    while (!done() && !deadline.Passed()) {
      ui::MSG m;
      ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_NOREMOVE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  const size_t before = replies(), from = g_replies.size();
  for (std::string text : {"first", "second"}) {
    sender.DatagramSend(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), 0);
    ASSERT_EQ(nb::Netbios(&sender.ncb), nb::NRC_GOODRET);
    const size_t heard = replies() + 1;
    ASSERT_TRUE(wait_within([&] {
      return replies() == heard && C(8)->auto_slot.op.ResultCode() == nb::NRC_PENDING;
    })) << "\"" << text << "\" taken, the receive armed again, without a turn";
  }
  EXPECT_EQ(replies(), before + 2);
  ExpectFirstThenSecond(from);
}

// Two datagrams back to back, both come before the loop looks (it neither
// turns nor waits for anything): each finds a receive of the agent, the
// second the spare behind the slot's, and both are heard in turn.
TEST_F(AgentTest, ADatagramRightBehindAnotherFindsAReceive) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndReceive());
  NcbPeerOp sender, canary;
  ASSERT_TRUE(sender.AddName("SENDER", kUniqueName, 0, 0));
  ASSERT_EQ(nb::Netbios(&sender.ncb), nb::NRC_GOODRET);
  sender.name_number = sender.ncb.ncb_num;
  ASSERT_TRUE(canary.AddName("CANARY", kUniqueName, 0, 0));
  ASSERT_EQ(nb::Netbios(&canary.ncb), nb::NRC_GOODRET);
  const size_t from = g_replies.size();
  // A receive of the test's own takes what no receive of the agent waited
  // for, in the order the datagrams come: the canary, sent last, once the
  // agent took both of the others.
  OwnReceive own;
  const std::pair<const char*, std::string> sends[] = {{"LISTENER", "first"}, {"LISTENER", "second"}, {"CANARY", "canary"}};
  for (auto [to, text] : sends) {
    sender.remote_name.Set(to);
    sender.DatagramSend(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), 0);
    ASSERT_EQ(nb::Netbios(&sender.ncb), nb::NRC_GOODRET);
  }
  ASSERT_TRUE(own.Took());
  EXPECT_EQ(own.text(), "canary") << "a datagram to the agent found no receive of it";
  ExpectFirstThenSecond(from);
}

// More than ten full-size datagrams on one connex within 2 s pause its
// automatic receive for the rest of the 2 s; short ones never count.
TEST_F(AgentTest, AFloodOfFullSizeDatagramsPausesTheReceiveForTheRestOfItsWindow) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndReceive());
  // Every reply made so far, delivered or waiting for its turn (replies to
  // one client go 2 s apart).
  auto replies = [&] {
    size_t n = g_replies.size();
    for (const auto& t : agent_->targets()) n += t.pending.Count();
    return n;
  };
  // Another program's name sends datagrams straight through the adapter,
  // faster than any agent, while the clock stands still.
  NcbPeerOp flooder;
  ASSERT_TRUE(flooder.AddName("FLOODER", kUniqueName, 0, 0));
  ASSERT_EQ(nb::Netbios(&flooder.ncb), nb::NRC_GOODRET);
  flooder.name_number = flooder.ncb.ncb_num;
  flooder.remote_name.Set("LISTENER");
  // Sends one datagram; true when the agent heard it (a reply is made). A
  // send waits until the adapter has run every command given before it,
  // so a receive the agent armed again is waiting by then.
  auto heard = [&](std::string payload) {
    const size_t before = replies();
    flooder.DatagramSend(reinterpret_cast<uint8_t*>(payload.data()), static_cast<uint16_t>(payload.size()), 0);
    EXPECT_EQ(nb::Netbios(&flooder.ncb), nb::NRC_GOODRET);
    TurnUntil([&] { return replies() != before; });
    Turns(2);  // time for a second reply, which would be one too many
    return replies() == before + 1;
  };
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(heard("short")) << "short datagram " << i;
  ASSERT_EQ(AutoState(8), kSlotAutoReceive) << "short datagrams never count";
  const std::string full(lanagent::kAutoReceiveBytes, 'F');
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(heard(full)) << "full-size datagram " << i;
  ASSERT_EQ(AutoState(8), kSlotIdle) << "the eleventh pauses the receive";
  const size_t paused = replies();
  {
    // A receive of the test's own, for any name here, takes a datagram
    // only when no receive of the agent waits for it (the adapter gives a
    // datagram to the receive that waited first). Once it has taken
    // "lost", that datagram can no longer reach the receive armed again
    // below, however late the adapter took it from the wire.
    OwnReceive own;
    flooder.DatagramSend(reinterpret_cast<uint8_t*>(const_cast<char*>("lost")), 4, 0);
    ASSERT_EQ(nb::Netbios(&flooder.ncb), nb::NRC_GOODRET);
    ASSERT_TRUE(own.Took()) << "the adapter never gave \"lost\" to a receive";
    EXPECT_EQ(own.text(), "lost") << "the agent's paused receive took it";
  }
  Turns(2);
  EXPECT_EQ(replies(), paused) << "nothing is heard for the rest of the window";
  // The window over, the receive is armed again.
  clock_->Advance(lanagent::kFloodWindowMs);
  Turns(2);
  ASSERT_EQ(AutoState(8), kSlotAutoReceive);
  EXPECT_TRUE(heard("again"));
}

// Closing a connex whose automatic receive waits for a datagram cancels the
// receive: the loop, and a close request behind it, are not held for the
// whole 20 s wait.
TEST_F(AgentTest, ClosingAConnexCancelsItsWaitingReceive) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Poke(1007, 1, 8, 1);
  // The poke comes through a socket: on a loaded machine later than a few turns.
  ASSERT_TRUE(TurnUntil([&] { return AutoState(8) == kSlotAutoReceive; })) << "the automatic receive";
  // The close is timed in real time. On the manual clock every 1 ms pause
  // of the agent's waits on the adapter (for the names it deletes) moves
  // the clock at once, and on a loaded machine those pauses alone add up
  // to many seconds.
  clock_.reset();
  const auto before = std::chrono::steady_clock::now();
  Poke(1005, 1, 8, 0);
  ASSERT_TRUE(TurnUntil([&] { return C(8) == nullptr; })) << "the close";
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(lanagent::kCloseWaitMs / 2))
      << "the close waited for the receive";
}

TEST_F(AgentTest, RepliesToOneTargetAreTwoSecondsApart) {
  Poke(1000, 0, 0, 0, std::string("CLIENT") + '\0');
  ASSERT_GE(Await(2000), 0);
  uint32_t first = agent_->targets().front().last_delivery;
  Poke(1001, 1, 0, 0, std::string("NO SECOND TEXT", 14));  // refused: 3001
  // The request comes through a socket; its reply then waits for its turn.
  ASSERT_TRUE(TurnUntil([&] { return ReplyWaits(); })) << "the refusal";
  EXPECT_EQ(g_replies.size(), 1u);
  clock_->Advance(2000 - (win::GetTickCount() - first));
  Turns(3);
  EXPECT_EQ(g_replies.size(), 1u);  // exactly 2 s later
  clock_->Advance(1);
  // Due now; it reaches this process in real time, however busy the machine.
  ASSERT_TRUE(TurnUntil([&] { return g_replies.size() >= 2; })) << "the refusal's delivery";
  ASSERT_EQ(g_replies.size(), 2u);
  EXPECT_EQ(Header(1).code, 3001u);
}

// A reply its client does not take is tried three times a turn and kept;
// the next turn tries it again without waiting the 2 s.
TEST_F(AgentTest, AnUndeliveredReplyIsTriedThreeTimesATurnAndKept) {
  g_refuse_connects = true;
  Poke(1000, 0, 0, 0, std::string("CLIENT") + '\0');
  // The request reaches this process in real time, however busy the machine;
  // the clock stands, so its reply waits for its turn.
  auto pending = [&] { return Waiting("CLIENT"); };
  ASSERT_TRUE(TurnUntil([&] { return pending() != 0; })) << "the session's reply";
  ASSERT_EQ(pending(), 1u);
  EXPECT_EQ(g_connects, 0);
  clock_->Advance(lanagent::kDeliveryGapMs + 1);
  Turns(1);
  EXPECT_EQ(g_connects, 3);
  EXPECT_EQ(pending(), 1u);
  Turns(1);
  EXPECT_EQ(g_connects, 6);
  g_refuse_connects = false;
  ASSERT_TRUE(TurnUntil([&] { return !g_replies.empty(); })) << "the delivery";
  ASSERT_EQ(g_replies.size(), 1u);
  EXPECT_EQ(Header(0).code, 2000u);
  EXPECT_EQ(g_connects, 7);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(AgentTest, AutomaticReceiveCompletionCodes) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    uint8_t code;
    bool goes_on;
    bool box = false;  // the adapter-failure box: codes 64 to 68
  } cases[] = {{5, true},  {6, true},        {9, true},         {12, true},        {34, true},       {56, true},
               {0x0B, false}, {63, false}, {64, false, true}, {68, false, true}, {69, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.code));
    const size_t boxes_before = ui::test::MessageBoxLog().size();
    Poke(1007, 1, 8, 1);
    // The request comes through a socket, in real time however busy the machine.
    ASSERT_TRUE(TurnUntil([&] { return AutoState(8) == kSlotAutoReceive; })) << "the automatic receive";
    nb::test::ForceCompletion(nb::NCBDGRECV, k.code);
    // The adapter's thread completes the receive; no turn of the agent
    // looks at it meanwhile, so the receive armed again after it cannot
    // hide the code.
    const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
    while (nb::NcbCmdCplt(C(8)->auto_slot.op.ncb) != k.code && !deadline.Passed())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(nb::NcbCmdCplt(C(8)->auto_slot.op.ncb), k.code) << "the forced completion";
    Turns(2);
    ASSERT_NE(C(8), nullptr);
    EXPECT_EQ(AutoState(8) == kSlotAutoReceive, k.goes_on);
    if (k.goes_on) {
      nb::test::ForceCompletion(nb::NCBDGRECV, 0x0B);
      ASSERT_TRUE(TurnUntil([&] { return AutoState(8) != kSlotAutoReceive; })) << "the cancel";
    }
    ASSERT_NE(C(8), nullptr);
    NMFreeFixed(C(8)->auto_slot.fixed);
    EXPECT_EQ(ui::test::MessageBoxLog().size(), boxes_before + (k.box ? 1 : 0));
  }
  auto boxes = ui::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Network error");
  // A session that ended closes the connex.
  Poke(1007, 1, 8, 1);
  ASSERT_TRUE(TurnUntil([&] { return AutoState(8) == kSlotAutoReceive; })) << "the automatic receive";
  nb::test::ForceCompletion(nb::NCBDGRECV, 10);
  // The close is a request the agent sends itself, in its turn.
  const win::Deadline deadline = win::Deadline::RealTime(kWaitMs);
  while (C(8) && !deadline.Passed()) {
    Turns(1);
    clock_->Advance(100);
  }
  EXPECT_EQ(C(8), nullptr);
}

TEST_F(AgentTest, BadRequestsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  size_t before = g_replies.size();
  Poke(1003, 1, 9, 100, "short");  // the value exceeds the payload
  int r = Await(3003, before);
  ASSERT_GE(r, 0) << "the refusal";
  ASSERT_NE(C(9), nullptr);
  EXPECT_EQ(C(9)->main_slot.state, kSlotIdle);
  // A second step from another process is not taken.
  NetOp forged{1009, 1, 9, 0, 12345, 4};
  auto m = NetMessage(forged, nullptr, 0);
  agent_->Interpret(m.data(), m.size(), 1);
  EXPECT_EQ(C(9)->main_slot.state, kSlotIdle);
  agent_->Interpret(m.data(), 17, static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(C(9)->main_slot.state, kSlotIdle);
  // Unknown sessions and connexes are ignored; session 0 names none. Given
  // straight to the interpreter, so that they have been read when looked at.
  for (const NetOp& unknown : {NetOp{1006, 0, 0, 0, 0, 0}, NetOp{1005, 2, 9, 0, 0, 0}}) {
    const auto bytes = NetMessage(unknown, nullptr, 0);
    agent_->Interpret(bytes.data(), bytes.size(), static_cast<uint32_t>(::getpid()));
  }
  Turns(5);
  EXPECT_EQ(agent_->open_sessions(), 1);
  EXPECT_NE(C(9), nullptr);
}

TEST_F(AgentTest, LastSessionClosedEndsTheAgent) {
  Poke(1000, 0, 0, 0, std::string("CLIENT") + '\0');
  ASSERT_GE(Await(2000), 0);
  Poke(1006, 1, 0, 0);
  EXPECT_TRUE(Ends());
}

// A pid that named a process of this test, which has ended.
uint32_t EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<uint32_t>(child);
}

// A session opened by a process that has ended (as a killed monitor's).
void OpenSessionOfEndedClient(lanagent::Agent& agent) {
  const std::string name = std::string("GONE") + '\0';
  const auto m = NetMessage(NetOp{1000, 0, 0, 0, 0, 0}, reinterpret_cast<const uint8_t*>(name.data()), name.size());
  agent.Interpret(m.data(), m.size(), EndedPid());
}

// The session of an ended client is closed; the one client that lives
// keeps the agent however long it runs (a monitor waiting for a job that
// prints for more than a minute).
TEST_F(AgentTest, ASessionWhoseClientEndedWithoutClosingItIsClosed) {
  Poke(1000, 0, 0, 0, std::string("CLIENT") + '\0');  // this process: it lives
  ASSERT_GE(Await(2000), 0);
  OpenSessionOfEndedClient(*agent_);
  ASSERT_EQ(agent_->open_sessions(), 2);
  for (int k = 0; k < 3; ++k) {
    clock_->Advance(lanagent::kTimerMs);
    Turns(3);
  }
  EXPECT_EQ(agent_->open_sessions(), 1);
  EXPECT_TRUE(agent_->Turn(false));
  for (int k = 0; k < 10; ++k) {
    clock_->Advance(60000);
    Turns(3);
  }
  EXPECT_EQ(agent_->open_sessions(), 1);
  EXPECT_TRUE(agent_->DropSessionsOfEndedClients());
  EXPECT_TRUE(agent_->Turn(false)) << "ten minutes on, the agent still serves its client";
}

TEST_F(AgentTest, AnAgentWhoseLastClientEndedWithoutClosingEnds) {
  OpenSessionOfEndedClient(*agent_);
  ASSERT_EQ(agent_->open_sessions(), 1);
  clock_->Advance(lanagent::kTimerMs);
  EXPECT_TRUE(Ends());
}

// Exactly a minute after its start: 59.999 s on it waits for a client
// still, at 60 s it gives up.
TEST_F(AgentTest, AnAgentNoClientEverAskedEndsAfterAMinute) {
  // The agent took its start time from the manual clock as it began (1000)
  // and nothing has moved the clock since.
  ASSERT_EQ(win::GetTickCount(), 1000u);
  clock_->Advance(59999);
  EXPECT_TRUE(agent_->DropSessionsOfEndedClients());
  Turns(5);
  EXPECT_TRUE(agent_->Turn(false));
  clock_->Advance(1);
  EXPECT_FALSE(agent_->DropSessionsOfEndedClients());
  clock_->Advance(lanagent::kTimerMs);
  EXPECT_TRUE(Ends());
}

TEST_F(AgentTest, CloseMessageEndsTheAgent) {
  EXPECT_EQ(ui::FindWindowW(u"AGENTSVC", u"AGENTSVC"), agent_->window());
  ui::PostMessageW(agent_->window(), 0x0010, 0, 0);  // WM_CLOSE
  EXPECT_TRUE(Ends());
}

TEST(AgentName, WithoutAServiceTheWindowIsNetDaemon) {
  lanagent::Agent agent("", nullptr);
  EXPECT_EQ(agent.window_name(), u"NetDaemon");
  lanagent::Agent named(std::string(81, 'n'), nullptr);
  EXPECT_EQ(named.window_name(), std::u16string(80, u'n'));
}

}  // namespace

namespace {

TEST(LanagentProgram, AnswersHelpAndRefusesUnknownOptions) {
  auto program = testing_support::BuildDriversDir() / "lanagent";
  auto help = testing_support::RunProgram(program, {"lanagent", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("SERVICE"), std::string::npos);
  auto bad = testing_support::RunProgram(program, {"lanagent", "--bogus"});
  EXPECT_NE(bad.exit_code, 0);
  EXPECT_NE(bad.err.find("--bogus"), std::string::npos);
}

// An agent whose monitors went with their root (a test's, removed, perhaps
// made again) ends by itself.
class LanagentRoot : public testing_support::RootTest {};

TEST_F(LanagentRoot, AnAgentEndsWhenItsRootIsGone) {
  const std::filesystem::path other = root() / "computer-b";
  testing_support::MakeOtherComputer(other, {"lanagent"});
  // The agent looks at its root every 1000 ms of its clock, which runs four
  // times faster than real time. Asked by no one, it would end by itself
  // 60 s of its clock after its start: 15 s, beyond the 10 s waited for
  // below, so that only its root's going ends it within them.
  SetStartedClockRate(4);
  ::setenv("BREVANT_ROOT", other.c_str(), 1);
  std::unique_ptr<win::Process> agent;
  ASSERT_EQ(win::Process::Start(other / "drivers" / "lanagent", {"lanagent", "ROOTLESS"}, &agent), win::Status::Ok);
  // Idle means started whole (window and service), so the root goes only
  // after the agent stands.
  const bool up = ui::WaitForInputIdle(static_cast<uint32_t>(agent->pid()), 10000);
  ::setenv("BREVANT_ROOT", root().c_str(), 1);
  testing_support::RemoveTree(other);  // the agent may still write in it
  // Made again at once, the folder may even get its inode back: still
  // another root.
  testing_support::MakeOtherComputer(other, {});
  EXPECT_TRUE(up);
  EXPECT_EQ(agent->Wait(10000), 0);
  agent->Kill();  // none outlives a failed test
}

}  // namespace
