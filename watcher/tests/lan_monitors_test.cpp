// Two computers (runtime roots on one LAN folder), each running the status
// monitor program and its network agent. Computer A drives the printer
// "Desk" on LPT1:; computer B prints to it through its printer "Shared" on
// the network port NET1:. The test plays what lies outside the system on A:
// B's job arriving in A's spooler, the job notice (WM_USER+27) that names
// B's monitor, the printer's error in the job's status text and the end of
// the job (WM_USER+63). In LanClient, B's monitor runs in the test process
// on the manual clock, so that B's minutes pass at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/job_id.h"
#include "monitor/monitor.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/remote_job.h"
#include "platform/ui/input_idle.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/atoms.h"
#include "platform/win/file_util.h"
#include "platform/win/identity.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/main_window.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/remote_status.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/lib/vp_link.h"
#include "watcher/printers/installed_printers.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;
using watchertest::kModel;

constexpr char kAgentService[] = "VGL:Daemon";
constexpr UINT kWmJobEnded = WM_USER + 63;
constexpr uint32_t kOutOfPaper = 0x26415B91;  // the model's "out of paper"
// The monitor programs and the agents run their platform clock this many
// times faster than real time: the monitors' ticks and polls and the
// agents' pacing of their replies to one client (2 s each) pass that much
// sooner. Their other bounds shrink alike, so the tests start each agent
// themselves, just before its monitor asks it: an agent asked by no one
// ends after 6 s, not 60, and a monitor's own start of its agent would give
// it 2 s to come up (NETXPORT's probes), less than a program may take to
// start on a loaded machine. The tests' own waits are real time.
constexpr uint64_t kClockRate = 10;

// Runs `f` with this process naming `root` as its runtime root. This
// process owns no window, so nothing of it stays behind in either root.
template <class F>
auto InRoot(const fs::path& root, F f) {
  const std::string own = win::RuntimeRoot().string();
  ::setenv("BREVANT_ROOT", root.c_str(), 1);
  struct Back {
    std::string root;
    ~Back() { ::setenv("BREVANT_ROOT", root.c_str(), 1); }
  } back{own};
  return f();
}

bool Eventually(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// B's job id text as B's monitor knows its own jobs: a time stamp, then
// the tag of B's computer and user.
std::string JobIdOfB() {
  const std::u16string who = u"HOSTB" + win::UserName();
  char id[64] = {};
  const int32_t n = GenerateJobID(id, who.c_str(), static_cast<uint32_t>(who.size()), u"", nullptr);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%08lx", static_cast<unsigned long>(std::time(nullptr)) & 0xFFFFFFFFul);
  return std::string(stamp) + std::string(id + 8, static_cast<size_t>(n > 8 ? n - 8 : 0));
}

// What the print server tells A's monitor about the job it prints: B's
// listening name, B's printer and port, the job id text.
void PostJobNotice(HWND dialog, int model, const std::string& job_id) {
  const auto partner = StatusNetName(static_cast<uint16_t>(model), true);
  const std::string list = std::to_string(win::GlobalAddAtomA(std::string(partner.data(), 16))) + "*" +
                           std::to_string(win::GlobalAddAtomA("Shared")) + "*" +
                           std::to_string(win::GlobalAddAtomA("NET1")) + "*" +
                           std::to_string(win::GlobalAddAtomA(job_id));
  ASSERT_TRUE(PostMessageW(dialog, kWmJobNoticeAtoms, 0, win::GlobalAddAtomA(list)));
}

// The text a monitor writes into a job's status: an error (kind 30) of the
// printer, or its end (code 0).
void SetJobError(spl::HANDLE printer, uint32_t job_id, uint32_t code) {
  char tail[32];
  std::snprintf(tail, sizeof tail, " [30]%08x", static_cast<unsigned>(code));
  std::u16string text = code ? u"Out of paper" : u"";
  for (const char* p = tail; *p; ++p) text.push_back(static_cast<char16_t>(*p));
  std::u16string status = text, parameters = text;
  spl::JOB_INFO_2W info{};
  info.JobId = job_id;
  info.pStatus = status.data();
  info.pParameters = parameters.data();
  ASSERT_TRUE(spl::SetJobW(printer, job_id, 2, reinterpret_cast<const uint8_t*>(&info), 0));
}

// A computer of its own with the whole build: its runtime root on the LAN.
void MakeComputer(const fs::path& root, const char* name) {
  testing_support::MakeOtherComputer(root, {});
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(testing_support::BuildDriversDir(), ec))
    fs::create_symlink(e.path(), root / "drivers" / e.path().filename(), ec);
  for (const char* sub : {"windows", "registry", "spool", "run"}) win::MakePrivateDirs(root / sub);
  std::ofstream(root / "computername") << name << "\n";
}

// The process of a monitor's window.
uint32_t MonitorProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

// The monitor program of a computer, as the engine starts it: the start
// returns once the monitor is up, which runs on in the background.
std::unique_ptr<win::Process> StartMonitor(const fs::path& root, const std::string& argument) {
  std::unique_ptr<win::Process> p;
  EXPECT_EQ(win::Process::Start("/usr/bin/env",
                                {"env", "BREVANT_ROOT=" + root.string(), (root / "drivers" / "watcher").string(),
                                 argument},
                                &p),
            win::Status::Ok);
  return p;
}

// Ends every monitor of a computer as "watcher KillAll" there does: a
// monitor ends whatever it shows (a Close would only hide one that still
// sees a job printing). KillAll's own wait runs in real time. False when a
// monitor did not end.
bool EndMonitorsOf(const fs::path& root) {
  std::unique_ptr<win::Process> killer;
  if (win::Process::Start("/usr/bin/env",
                          {"env", "-u", win::kRateVariable, "BREVANT_ROOT=" + root.string(),
                           (root / "drivers" / "watcher").string(), "KillAll"},
                          &killer) != win::Status::Ok)
    return false;
  const std::optional<int> code = killer->Wait(60000);
  if (!code) killer->Kill();
  return code == 0;
}

// The agent of a computer, started and standing (idle, with its window and
// service) just before its monitor starts its network, which then finds it
// and asks it at once. Its process is known from its start: looked for by
// its window, another computer's agent could be taken for a window of this
// process, as each computer's root hands out window handles alike.
std::unique_ptr<win::Process> StartAgent(const fs::path& root, const char* service = kAgentService) {
  std::unique_ptr<win::Process> agent;
  EXPECT_EQ(win::Process::Start("/usr/bin/env",
                                {"env", "BREVANT_ROOT=" + root.string(), (root / "drivers" / "lanagent").string(),
                                 service},
                                &agent),
            win::Status::Ok);
  EXPECT_TRUE(agent && WaitForInputIdle(static_cast<uint32_t>(agent->pid()), 20000)) << "the agent stands";
  return agent;
}

// Waits for an agent the test started to end with its monitor (10 s); one
// that runs on fails the test, and is killed.
void ExpectEnds(win::Process* agent) {
  if (!agent || agent->Wait(10000) || !testing_support::ProcessRunning(static_cast<uint32_t>(agent->pid()))) return;
  ADD_FAILURE() << "an agent runs on (process " << agent->pid() << ")";
  agent->Kill();
}

class LanMonitors : public watchertest::WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    own_ = root();
    other_ = root() / "computer-b";
    lan_ = root() / "lan";
    ::setenv("BREVANT_LAN", lan_.c_str(), 1);
    std::ofstream(own_ / "computername") << "HOSTA\n";
    caps.realName = kModel;
    AddPrinter(u"Desk", u"LPT1:", kModel);
    watchertest::InstallKgraphDriver(kModel);
    model_ = Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0);

    // B: a computer of its own with the whole build, its printer on a
    // network port.
    MakeComputer(other_, "HOSTB");
    InRoot(other_, [] {
      AddPrinter(u"Shared", u"NET1:", kModel);
      watchertest::InstallKgraphDriver(kModel);
    });
  }

  void TearDown() override {
    if (job_) {
      spl::EndDocPrinter(job_);
      spl::ClosePrinter(job_);
    }
    // Each computer's monitor is ended, also one that the test left with a
    // job it still sees printing; its agent ends with it.
    for (const fs::path& r : {own_, other_}) EXPECT_TRUE(EndMonitorsOf(r)) << "a monitor of " << r << " runs on";
    // The starts returned once their monitors were up.
    for (auto* p : {&monitorA_, &monitorB_})
      if (*p && !(*p)->Wait(20000)) {
        ADD_FAILURE() << "a start runs on";
        (*p)->Kill();
      }
    for (auto* agent : {&agentA_, &agentB_}) ExpectEnds(agent->get());
    ::unsetenv("BREVANT_LAN");
    WatcherTest::TearDown();
  }

  // A top-level window of computer B with this title.
  bool ShownAtB(const char16_t* title) {
    return InRoot(other_, [&] { return FindWindowW(nullptr, title) != nullptr; });
  }

  fs::path own_, other_, lan_;
  int model_ = 0;
  spl::HANDLE job_ = nullptr;
  std::unique_ptr<win::Process> monitorA_, monitorB_, agentA_, agentB_;
};

TEST_F(LanMonitors, AnErrorOfAnotherComputersJobAndItsEndReachThatComputersMonitor) {
  // Every datagram to B's monitor is heard by one more holder of its name.
  const fs::path heard = root() / "heard";
  const auto partner = StatusNetName(static_cast<uint16_t>(model_), true);
  std::unique_ptr<win::Process> listener;
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "watcher_net_listen",
                                {"watcher_net_listen", lan_.string(), std::string(partner.data(), 16), heard.string()},
                                &listener),
            win::Status::Ok);
  // However the test ends, the listener ends with it.
  struct Stop {
    fs::path mark;
    win::Process* listener;
    ~Stop() {
      std::ofstream(mark) << "\n";
      listener->Wait(20000);
    }
  } stop{heard.string() + ".stop", listener.get()};
  ASSERT_TRUE(Eventually([&] { return fs::exists(heard); }, 20000));
  SetStartedClockRate(kClockRate);
  // B listens for its partners from its start.
  agentB_ = StartAgent(other_);
  ASSERT_TRUE(agentB_);
  monitorB_ = StartMonitor(other_, "NET1:,Shared");
  monitorA_ = StartMonitor(own_, "LPT1:,Desk");
  ASSERT_TRUE(monitorA_ && monitorB_);
  ASSERT_TRUE(Eventually([&] { return ReadStatusDialogHandle(u"Desk", u"LPT1") != 0; }, 30000));
  const HWND dialog = HwndFromValue(ReadStatusDialogHandle(u"Desk", u"LPT1"));
  EXPECT_FALSE(ShownAtB(kModel)) << "no error at B before the job";

  // B's job arrives in A's spooler; the print server names B's monitor.
  ASSERT_TRUE(spl::OpenPrinterW(u"Desk", &job_, nullptr));
  spl::DOC_INFO_1W document{u"Report of B", nullptr, u"RAW"};
  const uint32_t job_id = spl::StartDocPrinterFromW(job_, 1, reinterpret_cast<const uint8_t*>(&document), u"HOSTB");
  ASSERT_NE(job_id, 0u);
  const std::string job_text = JobIdOfB();
  agentA_ = StartAgent(own_);
  ASSERT_TRUE(agentA_);
  PostJobNotice(dialog, model_, job_text);

  // The printer runs out of paper during B's job: B's error dialog (titled
  // with the model's name) shows it.
  SetJobError(job_, job_id, kOutOfPaper);
  EXPECT_TRUE(Eventually([&] { return ShownAtB(kModel); }, 60000)) << "B's error dialog";

  // The job ends at A: B's job notice (titled with B's printer) tells it.
  // The end goes out once, as one datagram, and B's agent, which armed its
  // receive again as soon as the error came, hears it.
  spl::EndDocPrinter(job_);
  spl::ClosePrinter(job_);
  job_ = nullptr;
  ASSERT_TRUE(PostMessageW(dialog, kWmJobEnded, 0, 0));
  EXPECT_TRUE(Eventually([&] { return ShownAtB(u"Shared"); }, 20000)) << "B's job notice";
  // The listener, which heard B's name too, has counted it.
  const auto heard_by_kind = [&] {
    std::map<int, int> counts;
    std::ifstream in(heard);
    for (int kind = 0, n = 0; in >> kind >> n;) counts[kind] = n;
    return counts;
  };
  EXPECT_TRUE(Eventually([&] { return heard_by_kind()[kRemoteJobDone] > 0; }, 20000)) << "the listener's count";

  // Once A's monitor and its agent have ended, nothing more can come: the
  // job-done notice went out exactly once.
  // (A look at another process's window is bounded: on a loaded machine it
  // may go unanswered, and is asked again.)
  HWND monitor_a = nullptr;
  uint32_t monitor_a_pid = 0;
  ASSERT_TRUE(Eventually([&] {
    monitor_a = FindWindowW(MonitorMainWindow::kClassName, nullptr);
    return monitor_a && (monitor_a_pid = MonitorProcessOf(monitor_a)) != 0;
  }, 20000)) << "A's monitor";
  ASSERT_TRUE(PostMessageW(monitor_a, WM_CLOSE, 0, 0));
  ASSERT_TRUE(testing_support::WaitProcessEnd(monitor_a_pid, 20000));
  ASSERT_TRUE(monitorA_->Wait(20000).has_value());
  monitorA_.reset();
  ExpectEnds(agentA_.get());
  agentA_.reset();
  std::ofstream(stop.mark) << "\n";
  ASSERT_TRUE(listener->Wait(20000).has_value());
  std::map<int, int> counts = heard_by_kind();
  EXPECT_EQ(counts[kRemoteJobDone], 1) << "job-done notices that reached B's name; by kind "
                                        << testing::PrintToString(counts);
}

// B's monitor in the test process, on the manual clock, started hidden as
// the engine starts it when B's job opens on NET1:; A's monitor is a
// program of its root. The test starts B's agent before B's monitor starts
// its network (on the manual clock the pauses between NETXPORT's probes of
// an agent it starts itself pass at once), A's as the server names B's
// monitor to A's.
// B's settings: as they come, or with "NwJobs" 2 (the network job notices
// off) and "JobDone" 0 (no notice of a job's end shown).
struct ClientSettings {
  const char* name;
  bool quiet;
};
void PrintTo(const ClientSettings& settings, std::ostream* out) { *out << settings.name; }

class LanClient : public watchertest::MonitorAppTest, public testing::WithParamInterface<ClientSettings> {
 protected:
  void SetUp() override {
    MonitorAppTest::SetUp();
    server_ = root() / "computer-a";
    lan_ = root() / "lan";
    ::setenv("BREVANT_LAN", lan_.c_str(), 1);
    std::ofstream(root() / "computername") << "HOSTB\n";
    if (GetParam().quiet) {
      CISErr err = 0;
      CrossInstanceStore common(&err, u"Common", kCISMain);
      ASSERT_EQ(err, 0);
      ASSERT_EQ(common.StoreWord(u"NwJobs", 2), 0);
      ASSERT_EQ(common.StoreWord(u"JobDone", 0), 0);
    }
    AddPrinter(u"Shared", u"NET1:", kModel);
    model_ = Monitor::MonGetPrinterIndexAndCVC(kModel, nullptr, 0);
    MakeComputer(server_, "HOSTA");
    InRoot(server_, [] {
      AddPrinter(u"Desk", u"LPT1:", kModel);
      watchertest::InstallKgraphDriver(kModel);
    });
  }

  void TearDown() override {
    if (job_) InRoot(server_, [&] {
        spl::EndDocPrinter(job_);
        spl::ClosePrinter(job_);
      });
    // A's monitor is a program of A's root. (Looked for by its window's
    // class, it would not be found while B's monitor, which runs in this
    // process, has its window: a window of this process comes first.)
    EXPECT_TRUE(EndMonitorsOf(server_)) << "A's monitor runs on";
    if (monitorA_ && !monitorA_->Wait(20000)) {
      ADD_FAILURE() << "A's start runs on";
      monitorA_->Kill();
    }
    // B's monitor runs in this program; its end here closes B's agent.
    MonitorAppTest::TearDown();
    for (auto* agent : {&agentA_, &agentB_}) ExpectEnds(agent->get());
    ::unsetenv("BREVANT_LAN");
  }

  // Runs B's messages in real time (B's clock stands) until `done`.
  bool PumpUntil(const std::function<bool()>& done, int ms) {
    return Eventually([&] {
      Pump();
      return done();
    }, ms);
  }
  PrinterContext* Context(const char16_t* printer) {
    for (const auto& c : State().contexts.contexts)
      if (std::u16string_view(c->printerName) == printer) return c.get();
    return nullptr;
  }

  // A's monitor, B's agent and B's hidden monitor, which listens for its
  // server: *shared is B's context of its shared printer. A's monitor and
  // both agents run on a fast clock; B's monitor keeps the manual clock.
  // (A's agent is started as the job notice comes.)
  void StartServerAndHiddenClient(PrinterContext** shared) {
    SetStartedClockRate(kClockRate);
    monitorA_ = StartMonitor(server_, "LPT1:,Desk");
    // Another program of B takes B's first block of window handles: this
    // process's windows come after it, clear of those of A's monitor, whose
    // root hands out handles from the same first value (a window of this
    // process comes first for a handle of both).
    std::unique_ptr<win::Process> first = StartAgent(root(), "VGL:Handles");
    ASSERT_TRUE(first);
    first->Kill();
    first->Wait(20000);
    // B's monitor's own request, which the first pump hands it, takes its
    // port and starts its network: B's agent stands by then, however long
    // the start took.
    app = std::make_unique<StatusMonitorApp>(u"WATCHER.EXE NET1:,Shared", SW_HIDE);
    ASSERT_TRUE(app->StartUp());
    agentB_ = StartAgent(root());
    ASSERT_TRUE(agentB_);
    Pump();
    PrinterContext* context = Context(u"Shared");
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return context->connection != 0; }, 30000)) << "B listens for its server";
    *shared = context;
  }

  fs::path server_, lan_;
  int model_ = 0;
  spl::HANDLE job_ = nullptr;
  std::unique_ptr<win::Process> monitorA_, agentA_, agentB_;
};

// B's job left B for the server long ago (here: two hours, which it waited
// in the server's queue without a word), B's monitor is hidden, and still
// the printer's error while the server prints the job, and the job's end,
// reach B, whatever B's notice settings; then B's monitor ends as any other
// does.
TEST_P(LanClient, AHiddenClientsMonitorHearsItsJobAtTheServerTwoHoursAfterTheJobLeft) {
  PrinterContext* shared = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartServerAndHiddenClient(&shared));

  // B's job: in B's queue for one look of the monitor, then gone to the
  // server.
  spl::HANDLE own = nullptr;
  ASSERT_TRUE(spl::OpenPrinterW(u"Shared", &own, nullptr));
  spl::DOC_INFO_1W document{u"Report of B", nullptr, u"RAW"};
  ASSERT_NE(spl::StartDocPrinterW(own, 1, reinterpret_cast<const uint8_t*>(&document)), 0u);
  Ticks(24);
  EXPECT_GE(shared->jobId, 0) << "B's monitor saw its job";
  spl::EndDocPrinter(own);
  spl::ClosePrinter(own);
  Ticks(120);
  clock->Advance(2 * 60 * 60 * 1000);
  Ticks(61);
  ASSERT_FALSE(quit) << "two hours after its job left, B's hidden monitor waits for the server's word";
  ASSERT_EQ(shared->jobId, -1);

  // The server prints B's job and runs out of paper: B shows the error.
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] {
    dialog = InRoot(server_, [] { return HwndFromValue(ReadStatusDialogHandle(u"Desk", u"LPT1")); });
    return dialog != nullptr;
  }, 30000));
  uint32_t job_id = 0;
  InRoot(server_, [&] {
    ASSERT_TRUE(spl::OpenPrinterW(u"Desk", &job_, nullptr));
    job_id = spl::StartDocPrinterFromW(job_, 1, reinterpret_cast<const uint8_t*>(&document), u"HOSTB");
    ASSERT_NE(job_id, 0u);
    agentA_ = StartAgent(server_);
    ASSERT_TRUE(agentA_);
    PostJobNotice(dialog, model_, JobIdOfB());
    SetJobError(job_, job_id, kOutOfPaper);
  });
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, kModel) != nullptr; }, 60000)) << "B's error dialog";

  // Paper is put in: the print server says the job's status is clear
  // (WM_USER+61 with code 0), and the error goes at B too. The job ends at
  // the server: B's job notice (titled with B's printer) tells it.
  InRoot(server_, [&] {
    SetJobError(job_, job_id, 0);
    ASSERT_TRUE(PostMessageW(dialog, kWmJobCode, job_id, 0));
  });
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, kModel) == nullptr; }, 60000)) << "B's error dialog closes";
  InRoot(server_, [&] {
    spl::EndDocPrinter(job_);
    spl::ClosePrinter(job_);
    job_ = nullptr;
    ASSERT_TRUE(PostMessageW(dialog, kWmJobEnded, 0, 0));
  });
  EXPECT_TRUE(PumpUntil([&] { return !shared->AwaitsServerJob(); }, 30000)) << "B hears its job's end";
  // Its notice (titled with B's printer) tells the user, unless "JobDone"
  // is off.
  if (!GetParam().quiet)
    EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, u"Shared") != nullptr; }, 30000)) << "B's job notice";
  else
    EXPECT_EQ(FindWindowW(nullptr, u"Shared"), nullptr) << "no job notice with JobDone off";

  // Its job done, B's hidden monitor ends within a look at its job (12 s)
  // and one at its idle state (30 s); the server's words since (a partner
  // named goes on hearing "no error") do not keep it.
  Ticks(90);
  EXPECT_TRUE(quit);
}

// The text of job `id` of the printer open on `printer` ("" without one).
std::u16string JobStatusText(spl::HANDLE printer, uint32_t id) {
  uint32_t needed = 0;
  spl::GetJobW(printer, id, 2, nullptr, 0, &needed);
  if (needed < sizeof(spl::JOB_INFO_2W)) return {};
  std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  if (!spl::GetJobW(printer, id, 2, bytes, static_cast<uint32_t>(buffer.size() * sizeof(uint64_t)), &needed)) return {};
  const auto* job = reinterpret_cast<const spl::JOB_INFO_2W*>(bytes);
  return job->pStatus ? job->pStatus : u"";
}

// B's printer is a local printer on a network port: its state is the print
// server's word. B's job, still in B's queue, reads "OK" once the server's
// monitor says that the printer, which prints B's job there, has no error
// (state 0), and not before: not while the server's last word is an error,
// whatever B's own engine says (state 0, read by a trap's refresh).
using LanServerWord = LanClient;
TEST_P(LanServerWord, ALocalPrintersJobOnANetworkPortReadsOkOnceTheServerSaysStateZero) {
  PrinterContext* shared = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartServerAndHiddenClient(&shared));

  spl::HANDLE own = nullptr;
  ASSERT_TRUE(spl::OpenPrinterW(u"Shared", &own, nullptr));
  struct Close {
    spl::HANDLE h;
    ~Close() { spl::ClosePrinter(h); }
  } close{own};
  spl::DOC_INFO_1W document{u"Report of B", nullptr, u"RAW"};
  const uint32_t own_id = spl::StartDocPrinterW(own, 1, reinterpret_cast<const uint8_t*>(&document));
  ASSERT_NE(own_id, 0u);
  Ticks(24);
  ASSERT_EQ(shared->jobId, static_cast<int32_t>(own_id)) << "B's monitor shows its job";
  EXPECT_EQ(JobStatusText(own, own_id), u"") << "no word of the server yet";

  // The server prints B's job; its monitor, named B's partner by the job
  // notice, tells B the printer's state on each poll: first out of paper.
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] {
    dialog = InRoot(server_, [] { return HwndFromValue(ReadStatusDialogHandle(u"Desk", u"LPT1")); });
    return dialog != nullptr;
  }, 30000));
  uint32_t job_id = 0;
  InRoot(server_, [&] {
    ASSERT_TRUE(spl::OpenPrinterW(u"Desk", &job_, nullptr));
    job_id = spl::StartDocPrinterFromW(job_, 1, reinterpret_cast<const uint8_t*>(&document), u"HOSTB");
    ASSERT_NE(job_id, 0u);
    SetJobError(job_, job_id, kOutOfPaper);
    agentA_ = StartAgent(server_);
    ASSERT_TRUE(agentA_);
    PostJobNotice(dialog, model_, JobIdOfB());
  });
  ASSERT_TRUE(shared->link && shared->link->Valid());
  // The server's error word is the printer's state here: B's job reads the
  // error (in place of an OK written before it), and B's engine saying
  // state 0 as a trap's refresh reads it writes no OK while the server's
  // last word is an error.
  const auto no_ok_after_the_error = [&](const char* when) {
    ASSERT_TRUE(PumpUntil([] { return FindWindowW(nullptr, kModel) != nullptr; }, 60000))
        << "B's error dialog: the server's word of the error, " << when;
    const auto error_text = [&] { return JobStatusText(own, own_id).find(u" [30]") != std::u16string::npos; };
    EXPECT_TRUE(PumpUntil(error_text, 60000))
        << "B's job reads the server's error, " << when << ": \"" << win::ToUtf8(JobStatusText(own, own_id)) << "\"";
    SendMessageW(shared->statusDialog, kTrapMessage, 11, 0);
    EXPECT_TRUE(error_text()) << "an OK after the server's error word, " << when << ": \""
                              << win::ToUtf8(JobStatusText(own, own_id)) << "\"";
  };
  // Paper is put in: the server says the job's status is clear (WM_USER+61
  // with code 0), and its monitor's next words say no error.
  const auto ok_once_clear = [&](const char* when) {
    InRoot(server_, [&] {
      SetJobError(job_, job_id, 0);
      ASSERT_TRUE(PostMessageW(dialog, kWmJobCode, job_id, 0));
    });
    EXPECT_TRUE(PumpUntil([&] { return JobStatusText(own, own_id) == u"OK [00]00000000"; }, 60000))
        << "B's job reads \"" << win::ToUtf8(JobStatusText(own, own_id)) << "\" " << when;
    EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, kModel) == nullptr; }, 60000))
        << "B's error dialog closes " << when;
  };
  no_ok_after_the_error("the server's first word");
  ok_once_clear("once the paper is in");
  InRoot(server_, [&] { SetJobError(job_, job_id, kOutOfPaper); });  // out of paper again
  no_ok_after_the_error("after an earlier word of state 0");
  ok_once_clear("once the paper is in again");
  // The job leaves B for the server (B's monitor sees it go), and ends
  // there: B hears of it and ends as any other monitor does.
  EXPECT_NE(spl::EndDocPrinter(own), 0);
  Ticks(24);
  InRoot(server_, [&] {
    spl::EndDocPrinter(job_);
    spl::ClosePrinter(job_);
    job_ = nullptr;
    ASSERT_TRUE(PostMessageW(dialog, kWmJobEnded, 0, 0));
  });
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, u"Shared") != nullptr; }, 30000)) << "B's job notice";
  Ticks(90);
  EXPECT_TRUE(quit) << "B's hidden monitor ends after its job";
}

INSTANTIATE_TEST_SUITE_P(Defaults, LanServerWord, testing::Values(ClientSettings{"defaults", false}),
                         [](const testing::TestParamInfo<ClientSettings>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Settings, LanClient,
                         testing::Values(ClientSettings{"defaults", false}, ClientSettings{"NwJobsAndJobDoneOff", true}),
                         [](const testing::TestParamInfo<ClientSettings>& info) { return info.param.name; });

}  // namespace
