// Values of the network link that its peers rely on: the message number
// the registered window is sent, how often a request is tried before the
// library gives up, and how much of a client's name the agent keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/dde_client.h"
#include "net/lanagent/agent.h"
#include "net/net_op.h"
#include "net/netxport/netxport.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"

namespace {

// DdeInitializeW refuses an instance variable that is not 0, so TearDown sets this back to 0 for
// the next test's SetUp.
dde::DWORD g_inst = 0;
int g_connects = 0;
int g_refusals = 0;  // connects still to be refused
std::vector<ui::UINT> g_messages;

// Counts each connect and answers null, a refusal, while g_refusals lasts; with g_refusals at 2
// the third connect is the first one accepted. Other transaction kinds are acknowledged without
// being counted.
dde::HDDEDATA RefusingAgent(dde::UINT type, dde::UINT, dde::HCONV, dde::HSZ, dde::HSZ, dde::HDDEDATA, dde::ULONG_PTR,
                            dde::ULONG_PTR) {
  if (type == dde::XTYP_CONNECT) {
    ++g_connects;
    if (g_refusals > 0) {
      --g_refusals;
      return nullptr;
    }
    return reinterpret_cast<dde::HDDEDATA>(1);
  }
  return reinterpret_cast<dde::HDDEDATA>(dde::DDE_FACK);
}

ui::LRESULT RecordingProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM w, ui::LPARAM l) {
  // Messages below WM_USER, such as those sent while a window is created, are left out so that a
  // test can compare the whole list exactly.
  if (msg >= ui::WM_USER) g_messages.push_back(msg);
  return ui::DefWindowProcW(hwnd, msg, w, l);
}

class NetPinnedValues : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    g_connects = g_refusals = 0;
    g_messages.clear();
    NetCreate();
    ui::WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"PINAGENT";
    ui::RegisterClassW(&wc);
    agent_ = ui::CreateWindowExW(0, u"PINAGENT", u"PINAGENT", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    window_ = ui::CreateWindowExW(0, u"PINAGENT", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(dde::DdeInitializeW(&g_inst, RefusingAgent, kDdeFilters, 0), dde::DMLERR_NO_ERROR);
    dde::HSZ name = dde::DdeCreateStringHandleA(g_inst, "PINAGENT", dde::CP_WINANSI);
    // The service has to be registered before NetInitSession below is given its name.
    ASSERT_NE(dde::DdeNameService(g_inst, name, nullptr, dde::DNS_REGISTER), nullptr);
    ASSERT_EQ(NetInitSession(u"PINAGENT", u"PIN:Client", this), 1);
  }
  void TearDown() override {
    NetRegVGL(nullptr);
    NetDestroy(u"");
    ui::DestroyWindow(window_);
    ui::DestroyWindow(agent_);
    dde::DdeUninitialize(g_inst);
    g_inst = 0;
    RootTest::TearDown();
  }
  ui::HWND agent_ = nullptr, window_ = nullptr;
};

TEST_F(NetPinnedValues, ARequestIsTriedThirtyTimesBeforeItFails) {
  win::ManualClock clock;  // the pauses between tries pass at once
  struct Row {
    int refusals;
    int result;
    int connects;
  } rows[] = {{29, 1, 30}, {30, 0, 30}, {0, 1, 1}};
  for (const Row& r : rows) {
    // Reset for each row, since SetUp and the rows before it may have connected too.
    g_connects = 0;
    g_refusals = r.refusals;
    EXPECT_EQ(NetSetOpt(1, 0), r.result) << r.refusals;
    EXPECT_EQ(g_connects, r.connects) << r.refusals;
  }
}

TEST_F(NetPinnedValues, RepliesReachTheWindowAsMessage1064) {
  NetRegVGL(window_);
  // The number is little-endian: 0xD0, 0x07 reads as 0x07D0 = 2000. The bytes not listed are zero.
  const uint8_t reply[18] = {0xD0, 0x07, 0, 0, 1};  // 2000: new session 1
  VectorExecute(reply, sizeof reply);
  // 1064 is WM_USER (1024) + 40, so RecordingProc keeps it. Comparing the whole list also proves
  // that the message comes once and alone.
  EXPECT_EQ(g_messages, std::vector<ui::UINT>{1064});
}

TEST(AgentPinnedValues, TheAgentKeeps399CharactersOfAClientName) {
  testing_support::TempRoot root;
  win::ManualClock clock;
  const int owner = 0;
  lanagent::Agent agent("PINSVC", nullptr);
  ASSERT_TRUE(agent.Start());
  const std::string name(450, 'N');
  NetOp h{1000, 0, 0, 0, 0, 0};
  // The length counts the terminating NUL: 450 characters make 451 bytes of text.
  auto m = NetMessage(h, reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1);
  DdeClient sender(&owner);
  ASSERT_EQ(sender.Transact("PINSVC", "RELEASE_UNUSED", reinterpret_cast<const char*>(m.data()),
                            static_cast<int32_t>(m.size()), DdeClient::kPoke, -1),
            1);
  Session* s = nullptr;
  // The session does not exist until the agent has handled the message, so it is looked up again
  // after each turn. The sleep is in real time because the manual clock does not move by itself;
  // 2000 rounds bound the wait.
  for (int k = 0; k < 2000 && !(s && s->client_name[0]); ++k) {
    agent.Turn(false);
    GetSession(1, s);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(s && s->client_name[0]);
  EXPECT_EQ(std::string(s->client_name), name.substr(0, 399));
}

}  // namespace
