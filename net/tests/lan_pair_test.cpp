// Two computers on one LAN folder: a listener here and a caller in a
// helper process with a root of its own, each with its own agent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "net/netxport/netxport.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/global_memory.h"
#include "platform/win/process.h"

namespace {

namespace fs = std::filesystem;

uint8_t g_connex = 0;
std::string g_received;

ui::LRESULT ListenerProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM w, ui::LPARAM l) {
  if (msg != kNetNotifyMessage) return ui::DefWindowProcW(hwnd, msg, w, l);
  auto* p = static_cast<uint8_t*>(win::GlobalLock(static_cast<win::HGlobal>(l)));
  NetNotifyBlock b = DecodeNotifyBlock(p);
  win::GlobalUnlock(static_cast<win::HGlobal>(l));
  if (b.operation == 0 && b.session) {
    NetNewConnexListen("LISTENER");
  } else if (b.operation == 2 && b.connex) {
    g_connex = b.connex;
    NetSetOpt(b.connex, 1);
  } else if (b.operation == 4 && b.kind == kNotifyReceive && g_received.empty()) {
    const uint8_t* data = NetDataAddress(b.data);
    g_received.assign(reinterpret_cast<const char*>(data), b.value);
    // Answer the caller by its name.
    NetDGramSetRemote(b.connex, "CALLER");
    std::string answer = "hello from LISTENER";
    NetSend(b.connex, reinterpret_cast<const uint8_t*>(answer.data()), static_cast<uint32_t>(answer.size()));
  }
  return 0;
}

const int kTag = 0;

// The agents of both computers and the caller run their platform clock
// this many times faster than real time: the agent's pacing of its replies
// to one client (2 s each) and the caller's probe pauses pass that much
// sooner. Their other bounds shrink alike and stay far above what the
// exchange takes on a loaded machine: an agent asked by no one ends after
// 6 s, not 60 (its client asks at once); the caller's own bound is real
// time.
constexpr uint64_t kClockRate = 10;

class LanPairTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    g_connex = 0;  // nothing heard yet, also when the test runs again
    g_received.clear();
  }
  void TearDown() override {
    NetDestroy(u"VGL:Daemon");
    if (caller_) {
      caller_->Kill();
      caller_->Wait(5000);
    }
    ::unsetenv("BREVANT_LAN");
    RootTest::TearDown();
  }
  void Pump(const std::function<bool()>& done, int ms) {
    for (int k = 0; k < ms / 2 && !done(); ++k) {
      ui::MSG m;
      while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::unique_ptr<win::Process> caller_;
};

TEST_F(LanPairTest, ListenerAndCallerExchangeDatagrams) {
  fs::path lan = root() / "lan", other = root() / "computer-b";
  testing_support::MakeOtherComputer(other, {"lanagent"});
  ::setenv("BREVANT_LAN", lan.c_str(), 1);
  SetStartedClockRate(kClockRate);
  ui::WNDCLASSW wc{};
  wc.lpfnWndProc = ListenerProc;
  wc.lpszClassName = u"LanPairListener";
  ui::RegisterClassW(&wc);
  ui::HWND window = ui::CreateWindowExW(0, u"LanPairListener", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The listener's agent stands before its session: NETXPORT's probes of
  // an agent it starts pause 2 s apart on this process's clock, which runs
  // in real time. (The caller's NetInitSession starts its agent itself.)
  std::unique_ptr<win::Process> agent;
  ASSERT_EQ(win::Process::Start(root() / "drivers" / "lanagent", {"lanagent", "VGL:Daemon"}, &agent),
            win::Status::Ok);
  ASSERT_TRUE(ui::WaitForInputIdle(static_cast<uint32_t>(agent->pid()), 20000)) << "the listener's agent stands";
  NetCreate();
  NetRegVGL(window);
  ASSERT_EQ(NetInitSession(u"VGL:Daemon", u"VGL:Client", &kTag), 1);
  Pump([] { return g_connex != 0; }, 20000);
  ASSERT_NE(g_connex, 0);
  fs::path out = root() / "caller.out";
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "netxport_helper",
                                {"netxport_helper", other.string(), lan.string(), "CALLER", "LISTENER", out.string()},
                                &caller_),
            win::Status::Ok);
  Pump([] { return !g_received.empty(); }, 30000);
  EXPECT_EQ(g_received, "hello from CALLER");
  EXPECT_EQ(caller_->Wait(30000), 0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "hello from LISTENER");
  ui::DestroyWindow(window);
}

}  // namespace
