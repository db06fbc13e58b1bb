// Two status monitors on two computers (runtime roots on one LAN folder),
// each with its own agent: a listener ("C") here and a caller ("S") in a
// helper process exchange kinds 0 and 2 after job notices given as global
// atoms.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/netxport/netxport.h"
#include "platform/netbios/netbios.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/atoms.h"
#include "platform/win/process.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/remote_link.h"
#include "watcher/lib/remote_status.h"

namespace {

namespace fs = std::filesystem;

RemoteLink* g_link = nullptr;

// The agents of both computers and the peer run their platform clock this
// many times faster than real time: the agent's pacing of its replies to
// one client (2 s each), the peer's probe pauses and its status notices
// pass that much sooner. Their other bounds shrink alike and stay far above
// what the exchange takes on a loaded machine: an agent asked by no one
// ends after 6 s, not 60 (its client asks at once); the peer's own bound is
// real time.
constexpr uint64_t kClockRate = 10;

ui::LRESULT ListenerProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM w, ui::LPARAM l) {
  if (msg == kNetNotifyMessage && g_link) {
    g_link->Completed(l);
    return 0;
  }
  return ui::DefWindowProcW(hwnd, msg, w, l);
}

class RemoteLinkPair : public testing_support::RootTest {
 protected:
  // The agent that this computer's monitor started; 0 when none runs.
  static pid_t AgentOfThisComputer() {
    ui::DWORD pid = 0;
    if (ui::HWND agent = ui::FindWindowW(u"VGL:Daemon", nullptr)) ui::GetWindowThreadProcessId(agent, &pid);
    return static_cast<pid_t>(pid);
  }
  void TearDown() override {
    g_link = nullptr;
    // The agents of both computers end with their monitors' NetDestroy,
    // also when the test failed half-way (the peer gives up after 60 s and
    // then names its agent).
    pid_t agents[2] = {AgentOfThisComputer(), 0};
    NetDestroy(u"VGL:Daemon");
    if (peer_ && !peer_->Wait(65000)) peer_->Kill();
    std::string line;
    std::ifstream in(out_);
    std::getline(in, line);
    in >> agents[1];
    for (pid_t pid : agents) {
      if (pid > 0) {
        EXPECT_TRUE(testing_support::WaitProcessEnd(static_cast<uint32_t>(pid), 10000))
            << "the agent of " << (pid == agents[0] ? "this computer" : "the peer") << " runs on";
      }
    }
    // The library as it was loaded, for a later test of this process.
    NetCreate();
    ::unsetenv("BREVANT_LAN");
    RootTest::TearDown();
  }
  // This computer on the LAN folder `lan`, with a window for the link's
  // completions, and its agent standing: NETXPORT's probes of an agent it
  // starts pause 2 s apart on this process's clock, which runs in real time.
  // (The peer's link starts its agent itself.)
  ui::HWND OpenListener(const fs::path& lan) {
    ::setenv("BREVANT_LAN", lan.c_str(), 1);
    SetStartedClockRate(kClockRate);
    std::unique_ptr<win::Process> agent;
    EXPECT_EQ(win::Process::Start(root() / "drivers" / "lanagent", {"lanagent", "VGL:Daemon"}, &agent),
              win::Status::Ok);
    EXPECT_TRUE(agent && ui::WaitForInputIdle(static_cast<uint32_t>(agent->pid()), 20000))
        << "this computer's agent stands";
    ui::WNDCLASSW wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = u"RemoteLinkListener";
    ui::RegisterClassW(&wc);
    ui::HWND window =
        ui::CreateWindowExW(0, u"RemoteLinkListener", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    NetCreate();
    return window;
  }
  // A job notice's atom list: the partner's name, its printer "Desk" on
  // LPT1: and its job id.
  static std::string NoticeList(const std::string& partner) {
    return std::to_string(win::GlobalAddAtomA(partner)) + "*" + std::to_string(win::GlobalAddAtomA("Desk")) + "*" +
           std::to_string(win::GlobalAddAtomA("LPT1:")) + "*" + std::to_string(win::GlobalAddAtomA("0000abcdPEER"));
  }
  static bool Pump(const std::function<bool()>& done, int ms) {
    for (int k = 0; k < ms / 2 && !done(); ++k) {
      ui::MSG m;
      while (ui::PeekMessageW(&m, nullptr, 0, 0, ui::PM_REMOVE)) ui::DispatchMessageW(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  std::unique_ptr<win::Process> peer_;
  fs::path out_;  // what the peer writes
};

TEST_F(RemoteLinkPair, AListenerAndACallerExchangeKindsZeroAndTwo) {
  const fs::path lan = root() / "lan", other = root() / "computer-b";
  testing_support::MakeOtherComputer(other, {"lanagent"});
  ui::HWND window = OpenListener(lan);

  // A local printer on a network port listens.
  PrinterContext office;
  office.Attach(u"Office", u"NET1:");
  office.portType = kPortNetwork;
  RemoteLink link({&office}, {0, "HOME", 1, window});
  g_link = &link;
  link.OpenContext(office);
  EXPECT_EQ(link.WaitingCount(), 1u) << "the text waits for the session";
  ASSERT_TRUE(Pump([&] { return office.connection != 0; }, 20000));
  EXPECT_EQ(link.WaitingCount(), 0u);
  EXPECT_EQ(link.PendingCount(), 0u);
  EXPECT_EQ(std::string(office.netOwnName, 16), std::string(StatusNetName(0, true).data(), 16));

  // The caller's job notice names this listener: a kind 0 clears the job
  // display here, and its kind-2 notice makes the display the partner's.
  office.devState.jobOpen = 1;
  const fs::path out = out_ = root() / "peer.out";
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "watcher_net_peer",
                                {"watcher_net_peer", other.string(), lan.string(), "Office", "NET1:", out.string()},
                                &peer_),
            win::Status::Ok);
  // The peer's agent may take a while to start on a busy machine.
  ASSERT_TRUE(Pump([&] { return office.devState.jobOpen == 0 && link.PartnerNotices(); }, 60000))
      << "job open " << office.devState.jobOpen << ", partner notices " << link.PartnerNotices();

  // A job notice here names the caller: it hears a kind 0.
  const std::string caller(StatusNetName(0, false).data(), 16);
  const std::string list = NoticeList(caller);
  const win::ATOM notice = win::GlobalAddAtomA(list);
  link.JobNotice(office, notice);
  EXPECT_EQ(std::string(office.partnerName, 16), caller);
  EXPECT_STREQ(office.netPrinter, "Desk");
  EXPECT_STREQ(office.jobIdText, "0000abcdPEER");
  EXPECT_EQ(win::GlobalFindAtomA(list), 0) << "the notice's atoms are deleted";
  EXPECT_EQ(win::GlobalFindAtomA("Desk"), 0);
  std::string line;
  Pump([&] {
    std::ifstream in(out);
    return std::getline(in, line) && !line.empty();
  }, 60000);
  EXPECT_EQ(line, "kind 0");
  EXPECT_EQ(peer_->Wait(10000), 0);

  link.Close();
  EXPECT_EQ(office.connection, 0);
  EXPECT_EQ(office.partnerName[0], 0);
  ui::DestroyWindow(window);

}

// A job notice's partner hears its kind 0 only when the partner's name
// begins with a printable byte (above 31, not 127): a blank is printable.
TEST_F(RemoteLinkPair, APartnerNameMustBeginWithAPrintableByte) {
  const fs::path lan = root() / "lan";
  ui::HWND window = OpenListener(lan);
  PrinterContext office;
  office.Attach(u"Office", u"NET1:");
  office.portType = kPortNetwork;
  RemoteLink link({&office}, {0, "HOME", 1, window});
  g_link = &link;
  link.OpenContext(office);
  ASSERT_TRUE(Pump([&] { return office.connection != 0; }, 20000));

  // This process holds each partner's name, a receive armed on each.
  struct Partner {
    unsigned char first;
    bool heard;
    nb::NCB receive;
  };
  static uint8_t buffers[5][1024];
  Partner partners[] = {{0x1F, false, {}}, {0x20, true, {}}, {0x7F, false, {}}, {0x7E, true, {}}, {0x80, true, {}}};
  // The adapter's receives must not outlive this test, however it ends.
  struct Reset {
    ~Reset() {
      nb::NCB again{};
      again.ncb_command = nb::NCBRESET;
      nb::Netbios(&again);
    }
  } cancel_receives;
  auto name_of = [](unsigned char first) { return std::string(1, static_cast<char>(first)) + "PARTNER        "; };
  nb::NCB reset{};
  reset.ncb_command = nb::NCBRESET;
  ASSERT_EQ(nb::Netbios(&reset), nb::NRC_GOODRET);
  for (size_t i = 0; i < std::size(partners); ++i) {
    nb::NCB add{};
    add.ncb_command = nb::NCBADDGRNAME;
    std::memcpy(add.ncb_name, name_of(partners[i].first).data(), nb::kNameLength);
    ASSERT_EQ(nb::Netbios(&add), nb::NRC_GOODRET);
    nb::NCB& r = partners[i].receive;
    r.ncb_command = nb::NCBDGRECV | nb::kAsync;
    r.ncb_num = add.ncb_num;
    r.ncb_buffer = buffers[i];
    r.ncb_length = sizeof buffers[i];
    ASSERT_EQ(nb::Netbios(&r), nb::NRC_GOODRET);
  }

  // Each notice flushes what still waits to go out, so a partner's kind 0
  // is heard before the next notice; the others get half a second.
  auto heard = [](const Partner& p) { return nb::NcbCmdCplt(p.receive) != nb::NRC_PENDING; };
  for (const Partner& p : partners) {
    link.JobNotice(office, win::GlobalAddAtomA(NoticeList(name_of(p.first))));
    EXPECT_EQ(static_cast<unsigned char>(office.partnerName[0]), p.first);
    Pump([&] { return heard(p); }, p.heard ? 20000 : 500);
  }
  for (size_t i = 0; i < std::size(partners); ++i) {
    EXPECT_EQ(heard(partners[i]), partners[i].heard) << "first byte " << int(partners[i].first);
    RemoteStatusRecord record;
    if (partners[i].heard && heard(partners[i])) {
      ASSERT_TRUE(ParseRemoteStatusRecord(buffers[i], partners[i].receive.ncb_length, &record));
      EXPECT_EQ(record.kind, 0);
    }
  }
  link.Close();
  ui::DestroyWindow(window);
}

}  // namespace
