// NETXPORT against a stand-in agent in this process, and against a real
// LANAGENT.
#include "net/netxport/netxport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/dde_service_name.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/global_memory.h"
#include "platform/win/process.h"

namespace {

namespace fs = std::filesystem;

// The tests hand over the address of this object as the owner argument; its value is not read
// here.
const int kTag = 0;
const void* const kOwner = &kTag;

// The real agents these tests start (and the helper program) run their
// platform clock this many times faster than real time: the helper's probe
// pauses and the agent's pacing of its replies (2 s) pass that much sooner,
// and its unused-agent bound (60 s) still leaves it 6 s to be asked.
constexpr uint64_t kClockRate = 10;

struct Poked {
  std::string topic;
  std::vector<uint8_t> bytes;
};
// FakeAgent appends here and Pump watches the size. SetUp clears it, so counts start from zero in
// each test.
std::vector<Poked> g_pokes;
dde::DWORD g_agent_inst = 0;

// Accepts every connection with a non-zero result and handles any other transaction as a poke: it
// copies topic and bytes into g_pokes and acknowledges. A transaction without readable data is
// acknowledged too, but leaves no entry.
dde::HDDEDATA FakeAgent(dde::UINT type, dde::UINT, dde::HCONV, dde::HSZ topic, dde::HSZ, dde::HDDEDATA data,
                        dde::ULONG_PTR, dde::ULONG_PTR) {
  if (type == dde::XTYP_CONNECT) return reinterpret_cast<dde::HDDEDATA>(1);
  dde::DWORD n = 0;
  dde::BYTE* p = dde::DdeAccessData(data, &n);
  char t[64] = {};
  dde::DdeQueryStringA(g_agent_inst, topic, t, sizeof t, dde::CP_WINANSI);
  if (p) g_pokes.push_back({t, std::vector<uint8_t>(p, p + n)});
  return reinterpret_cast<dde::HDDEDATA>(dde::DDE_FACK);
}

// A notification kept past the window message: the encoded block as it lay in global memory, and
// the data it referred to.
struct Notified {
  std::vector<uint8_t> block;
  std::string data;
};
std::vector<Notified> g_notified;

// Copies everything while the handle is locked, so the tests can look at it after the message is
// done. The block's value serves as the length of the data, and data stays empty when the block
// leads to no address.
ui::LRESULT NotifyProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM w, ui::LPARAM l) {
  if (msg != kNetNotifyMessage) return ui::DefWindowProcW(hwnd, msg, w, l);
  auto handle = static_cast<win::HGlobal>(l);
  auto* p = static_cast<uint8_t*>(win::GlobalLock(handle));
  Notified n;
  n.block.assign(p, p + kNotifyBlockBytes);
  NetNotifyBlock b = DecodeNotifyBlock(p);
  if (const uint8_t* data = NetDataAddress(b.data)) n.data.assign(reinterpret_cast<const char*>(data), b.value);
  win::GlobalUnlock(handle);
  g_notified.push_back(n);
  return 0;
}

// The request as the agent must see it, spelt out byte by byte.
std::vector<uint8_t> Expected(uint32_t code, uint8_t session, uint8_t connex, uint32_t value,
                              const std::string& payload) {
  // An 18 byte header, then the payload. Code and value go in low byte first, and only their low
  // 16 bits: code 1000 becomes E8 03. Bytes 2, 3 and 8 to 17 stay zero.
  std::vector<uint8_t> v(18 + payload.size(), 0);
  const uint8_t head[8] = {uint8_t(code), uint8_t(code >> 8), 0, 0, session, connex, uint8_t(value), uint8_t(value >> 8)};
  std::copy(std::begin(head), std::end(head), v.begin());
  std::copy(payload.begin(), payload.end(), v.begin() + 18);
  return v;
}

class NetxportTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    g_pokes.clear();
    g_notified.clear();
    NetCreate();
    // Unregisters any window before the 3000 below is fed in. The new window is registered only
    // after that, so this reset leaves no entry in g_notified.
    NetRegVGL(nullptr);
    Reply(3000, 0, 0, 0);  // no session from an earlier test
    ui::WNDCLASSW wc{};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = u"NotifyTestWnd";
    ui::RegisterClassW(&wc);
    window_ = ui::CreateWindowExW(0, u"NotifyTestWnd", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    NetRegVGL(window_);
  }
  void TearDown() override {
    // The library is shut down first, while the agent's window, the notification window and the
    // DDE instance still exist.
    NetDestroy(u"");
    if (agent_window_) ui::DestroyWindow(agent_window_);
    ui::DestroyWindow(window_);
    if (g_agent_inst) dde::DdeUninitialize(g_agent_inst);
    g_agent_inst = 0;
    RootTest::TearDown();
  }
  // A stand-in agent: a window of its class and its DDE service.
  void FakeAgentUp() {
    ui::WNDCLASSW wc{};
    wc.lpfnWndProc = ui::DefWindowProcW;
    wc.lpszClassName = u"FAKEAGENT";
    ui::RegisterClassW(&wc);
    agent_window_ = ui::CreateWindowExW(0, u"FAKEAGENT", u"FAKEAGENT", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                        nullptr);
    // DdeInitialize reads this value: zero asks for a new instance, anything else means an
    // existing one.
    g_agent_inst = 0;
    ASSERT_EQ(dde::DdeInitializeW(&g_agent_inst, FakeAgent, kDdeFilters, 0), dde::DMLERR_NO_ERROR);
    dde::HSZ name = dde::DdeCreateStringHandleA(g_agent_inst, "FAKEAGENT", dde::CP_WINANSI);
    ASSERT_NE(dde::DdeNameService(g_agent_inst, name, nullptr, dde::DNS_REGISTER), nullptr);
  }
  // Dispatches this thread's messages until g_pokes holds the wanted number, or gives up after
  // 2000 rounds of at least 1 ms each. It reports nothing, so callers check the count themselves.
  void Pump(size_t pokes) {
    for (int k = 0; k < 2000 && g_pokes.size() < pokes; ++k) {
      ui::MSG m;
      while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Plays the agent's side by handing a message straight to VectorExecute, without DDE. Replies
  // share the layout of requests, so Expected builds both.
  void Reply(uint32_t code, uint8_t session, uint8_t connex, uint32_t value, const std::string& payload = {}) {
    std::vector<uint8_t> m = Expected(code, session, connex, value, payload);
    VectorExecute(m.data(), static_cast<uint32_t>(m.size()));
  }

  ui::HWND window_ = nullptr, agent_window_ = nullptr;
};

TEST_F(NetxportTest, EveryRequestByteForByte) {
  FakeAgentUp();
  ASSERT_EQ(NetInitSession(u"FAKEAGENT", u"VGL:Client", kOwner), 1);
  Pump(1);
  ASSERT_EQ(g_pokes.size(), 1u);
  EXPECT_EQ(g_pokes[0].topic, "RELEASE_UNUSED");
  // The explicit length keeps the closing zero byte: 10 characters and the zero make 11. Session
  // is 0 because no 2000 has arrived yet; the reply below assigns session 2, which the table then
  // expects.
  EXPECT_EQ(g_pokes[0].bytes, Expected(1000, 0, 0, 0, std::string("VGL:Client\0", 11)));
  Reply(2000, 2, 0, 0);
  ASSERT_EQ(g_notified.size(), 1u);
  EXPECT_EQ(DecodeNotifyBlock(g_notified[0].block.data()).session, 2);

  // Static, so the captureless lambdas can name it and it outlives the receives that were given
  // its address.
  static uint8_t buffer[8];
  struct Row {
    std::function<int()> call;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {[] { return NetNewConnexCall("LOC", "REM"); }, Expected(1001, 2, 0, 0, std::string("LOC\0REM\0", 8))},
      {[] { return NetNewConnexListen("LOC"); },
       Expected(1002, 2, 0, 0, std::string("LOC\0*               \0", 21))},
      {[] { return NetSend(3, reinterpret_cast<const uint8_t*>("abc"), 3); }, Expected(1003, 2, 3, 3, "abc")},
      {[] { return NetRecv(3, buffer, sizeof buffer); }, Expected(1004, 2, 3, 8, "")},
      {[] { return NetCloseConnex(3); }, Expected(1005, 2, 3, 0, "")},
      {[] { return NetSetOpt(3, 1); }, Expected(1007, 2, 3, 1, "")},
      {[] { return NetDGramSetRemote(3, "SIXTEEN CHARS..."); },
       Expected(1010, 2, 3, 0, std::string("SIXTEEN CHARS...\0", 17))},
      {[] { return NetDGramFlushConnex(3); }, Expected(1011, 2, 3, 0, "")},
      {[] { return NetCloseSession(); }, Expected(1006, 2, 0, 0, "")},
  };
  // The calls are stored as functions and made one at a time here, so each poke can be matched to
  // its row.
  for (const Row& r : rows) {
    size_t before = g_pokes.size();
    EXPECT_EQ(r.call(), 1);
    Pump(before + 1);
    ASSERT_EQ(g_pokes.size(), before + 1);
    EXPECT_EQ(g_pokes.back().bytes, r.bytes);
  }
  // A receive already waiting on the connex sends nothing.
  EXPECT_EQ(NetRecv(4, buffer, 8), 1);
  // Lets the first receive's poke arrive before the count is taken. If it is already in, this runs
  // through all 2000 rounds.
  Pump(g_pokes.size() + 1);
  size_t before = g_pokes.size();
  EXPECT_EQ(NetRecv(4, buffer, 8), 0);
  // 3000 makes later requests carry session 0.
  Reply(3000, 0, 0, 0);
  EXPECT_EQ(NetSetOpt(4, 1), 1);
  Pump(before + 1);
  // One new poke, the option request, also proves that the refused second receive sent none.
  ASSERT_EQ(g_pokes.size(), before + 1);
  EXPECT_EQ(g_pokes.back().bytes, Expected(1007, 0, 4, 1, ""));
}

TEST_F(NetxportTest, EachReplyBecomesANotificationBlock) {
  // Shorter than the 7 byte payload sent to connex 7 at the end. The table uses connex 6, so this
  // receive stays pending until then.
  static uint8_t buffer[4];
  {
    // No agent: not sent, yet recorded. The request's retries pause on
    // the platform clock, which passes at once here.
    win::ManualClock clock;
    ASSERT_EQ(NetRecv(7, buffer, sizeof buffer), 0);
  }
  // A reply's code and payload, then what the block must hold. Names come out padded with spaces
  // to 16 characters.
  struct Row {
    uint32_t code;
    std::string payload;
    uint32_t operation, kind, value;
    std::string name1, name2, data;
  } rows[] = {
      {2000, "", 0, 0, 0, "", "", ""},
      {3000, "", 0, 0, 0, "", "", ""},
      {2001, std::string("LOCAL\0REMOTE\0", 13), 1, 1, 0, "LOCAL           ", "REMOTE          ", ""},
      {3001, std::string("LOCAL\0REMOTE\0", 13), 1, 1, 0, "LOCAL           ", "REMOTE          ", ""},
      {2002, std::string("LOCAL\0*\0", 8), 2, 2, 0, "LOCAL           ", "*               ", ""},
      {2003, "", 3, 3, 5, "", "", ""},
      {3003, "", 3, 3, 5, "", "", ""},
      {3004, "", 4, 3, 5, "", "", ""},
      {2004, "payload", 4, 4, 7, "", "", "payload"},
      {2005, "", 5, 5, 1, "", "", ""},
      {2006, "", 6, 6, 0, "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    g_notified.clear();
    // For 2004 the value is the payload's length, 7. The others all send 5, so rows expecting 0 or
    // 1 show that the value is not simply passed through.
    Reply(r.code, 1, 6, r.code == 2004 ? 7 : 5, r.payload);
    ASSERT_EQ(g_notified.size(), 1u);
    NetNotifyBlock b = DecodeNotifyBlock(g_notified[0].block.data());
    // NotifyProc copies kNotifyBlockBytes, so this pins that constant to 60.
    EXPECT_EQ(g_notified[0].block.size(), 60u);
    EXPECT_EQ(b.operation, r.operation);
    EXPECT_EQ(b.kind, r.kind);
    EXPECT_EQ(b.session, 1);
    // Session replies and 2006 must report connex 0 although the reply carried 6.
    EXPECT_EQ(b.connex, r.code == 2000 || r.code == 3000 || r.code == 2006 ? 0 : 6);
    if (r.code != 2000 && r.code != 3000) {
      EXPECT_EQ(b.value, r.value);
    }
    EXPECT_EQ(std::string(b.name1), r.name1);
    EXPECT_EQ(std::string(b.name2), r.name2);
    EXPECT_EQ(g_notified[0].data, r.data);
    EXPECT_EQ(b.receiver_buffer, 0u);
  }
  // A receive entry takes at most its buffer's length.
  Reply(2004, 1, 7, 7, "payload");
  // Four bytes fill the buffer with no closing zero, hence the explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "payl");
  EXPECT_EQ(DecodeNotifyBlock(g_notified.back().block.data()).value, 4u);  // what the buffer holds
  EXPECT_EQ(g_notified.back().data, "payl");
  // Short replies are ignored.
  g_notified.clear();
  // These two bytes are 2000, low byte first, a valid code without the rest of its header.
  VectorExecute(reinterpret_cast<const uint8_t*>("\xD0\x07"), 2);
  EXPECT_TRUE(g_notified.empty());
}

TEST_F(NetxportTest, StartsARealAgentWithTheDefaultName) {
  // Must come before NetInitSession, which starts the agent.
  SetStartedClockRate(kClockRate);
  ASSERT_EQ(NetInitSession(u"", u"NETXPORT_TEST", kOwner), 1);
  EXPECT_NE(ui::FindWindowW(u"CVBVC12", nullptr), nullptr);
  // The agent is another process and answers in its own time; this waits at least 10 s before
  // giving up.
  for (int k = 0; k < 5000 && g_notified.empty(); ++k) {
    ui::MSG m;
    while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(g_notified.size(), 1u);
  NetNotifyBlock b = DecodeNotifyBlock(g_notified[0].block.data());
  EXPECT_EQ(b.kind, 0u);
  EXPECT_EQ(b.session, 1);
  // The process id is taken while the window still exists, since it is found through the window.
  ui::DWORD agent = 0;
  ui::GetWindowThreadProcessId(ui::FindWindowW(u"CVBVC12", nullptr), &agent);
  ASSERT_NE(agent, 0u);
  // The agent's window goes, and with it the agent.
  NetDestroy(u"CVBVC12");
  EXPECT_TRUE(testing_support::WaitProcessEnd(agent, 10000)) << "the agent still runs";
  EXPECT_EQ(ui::FindWindowW(u"CVBVC12", nullptr), nullptr);
}

// A program that ends without NetDestroy: the library's unload closes the
// agent, and the program ends cleanly. The helper's clock runs at its own
// pace: its probes give the agent it starts 20 s to come up, which a loaded
// machine may need more than a tenth of.
TEST_F(NetxportTest, AProgramEndingWithoutNetDestroyClosesItsAgent) {
  const fs::path out = root() / "agent.pid";
  std::unique_ptr<win::Process> helper;
  // Four arguments including the program name select the helper's mode that leaves without
  // NetDestroy.
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "netxport_helper",
                                {"netxport_helper", root().string(), "UNLOADED", out.string()}, &helper),
            win::Status::Ok);
  // Zero also means the helper got its session, as it returns 1 otherwise. The file is read only
  // after it has ended.
  EXPECT_EQ(helper->Wait(30000), 0);
  ui::DWORD agent = 0;
  std::ifstream(out) >> agent;
  ASSERT_NE(agent, 0u);
  EXPECT_TRUE(testing_support::WaitProcessEnd(agent, 10000)) << "the agent still runs";
}

TEST_F(NetxportTest, AnAgentThatNeverAnswersIsProbedElevenTimes) {
  fs::remove(root() / "drivers" / "lanagent");
  // Installed before the first tick is read, so both readings come from the same clock.
  win::ManualClock clock;
  uint32_t t0 = win::GetTickCount();
  EXPECT_EQ(NetInitSession(u"NOAGENT", u"NETXPORT_TEST", kOwner), 0);
  // Eleven probes have ten pauses of 2000 ms between them, 20000 ms in all.
  EXPECT_EQ(win::GetTickCount() - t0, 10u * 2000u);
}

}  // namespace
