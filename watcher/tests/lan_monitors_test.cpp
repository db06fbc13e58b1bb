// Two computers (runtime roots on one LAN folder), each running the status
// monitor program and its network agent. Computer A drives the printer
// "Desk" on LPT1:; computer B prints to it through its printer "Shared" on
// the network port NET1:. The test plays what lies outside the system on A:
// B's job arriving in A's spooler, the job notice (WM_USER+27) that names
// B's monitor, the printer's error in the job's status text and the end of
// the job (WM_USER+63).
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

#include "engine/job_id.h"
#include "monitor/monitor.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/remote_job.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/atoms.h"
#include "platform/win/file_util.h"
#include "platform/win/identity.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "watcher/lib/main_window.h"
#include "watcher/lib/remote_status.h"
#include "watcher/lib/status_dialog.h"
#include "watcher/printers/installed_printers.h"
#include "watcher/tests/monitor_app_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;
using watchertest::kModel;

constexpr char16_t kAgentClass[] = u"VGL:Daemon";
constexpr UINT kWmJobEnded = WM_USER + 63;
constexpr uint32_t kOutOfPaper = 0x26415B91;  // the model's "out of paper"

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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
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
    testing_support::MakeOtherComputer(other_, {});
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(testing_support::BuildDriversDir(), ec))
      fs::create_symlink(e.path(), other_ / "drivers" / e.path().filename(), ec);
    for (const char* sub : {"windows", "registry", "spool", "run"}) win::MakePrivateDirs(other_ / sub);
    std::ofstream(other_ / "computername") << "HOSTB\n";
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
    // Each monitor is ended as its window menu's Close would; its agent
    // ends with it.
    std::vector<uint32_t> agents;
    for (const fs::path& r : {own_, other_})
      InRoot(r, [&] {
        DWORD pid = 0;
        if (HWND agent = FindWindowW(kAgentClass, nullptr)) GetWindowThreadProcessId(agent, &pid);
        if (pid) agents.push_back(pid);
        if (HWND w = FindWindowW(MonitorMainWindow::kClassName, nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
      });
    for (auto* p : {&monitorA_, &monitorB_})
      if (*p && !(*p)->Wait(20000)) {
        ADD_FAILURE() << "a monitor runs on";
        (*p)->Kill();
      }
    for (uint32_t pid : agents) EXPECT_TRUE(testing_support::WaitProcessEnd(pid, 10000)) << "an agent runs on";
    ::unsetenv("BREVANT_LAN");
    WatcherTest::TearDown();
  }

  // A top-level window of computer B with this title.
  bool ShownAtB(const char16_t* title) {
    return InRoot(other_, [&] { return FindWindowW(nullptr, title) != nullptr; });
  }

  // The monitor program of a computer, as the engine starts it.
  std::unique_ptr<win::Process> StartMonitor(const fs::path& root, const std::string& argument) {
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start("/usr/bin/env",
                                  {"env", "BREVANT_ROOT=" + root.string(), (root / "drivers" / "watcher").string(),
                                   argument},
                                  &p),
              win::Status::Ok);
    return p;
  }

  // B's job id text as B's monitor knows its own jobs: a time stamp, then
  // the tag of B's computer and user.
  static std::string JobIdOfB() {
    const std::u16string who = u"HOSTB" + win::UserName();
    char id[64] = {};
    const int32_t n = GenerateJobID(id, who.c_str(), static_cast<uint32_t>(who.size()), u"", nullptr);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%08lx", static_cast<unsigned long>(std::time(nullptr)) & 0xFFFFFFFFul);
    return std::string(stamp) + std::string(id + 8, static_cast<size_t>(n > 8 ? n - 8 : 0));
  }

  // What the print server tells A's monitor about the job it prints: B's
  // listening name, B's printer and port, the job id text.
  void PostJobNotice(HWND dialog, const std::string& job_id) {
    const auto partner = StatusNetName(static_cast<uint16_t>(model_), true);
    const std::string list = std::to_string(win::GlobalAddAtomA(std::string(partner.data(), 16))) + "*" +
                             std::to_string(win::GlobalAddAtomA("Shared")) + "*" +
                             std::to_string(win::GlobalAddAtomA("NET1")) + "*" +
                             std::to_string(win::GlobalAddAtomA(job_id));
    ASSERT_TRUE(PostMessageW(dialog, kWmJobNoticeAtoms, 0, win::GlobalAddAtomA(list)));
  }

  // The error text a monitor writes into a job's status (kind 30).
  void SetJobError(uint32_t job_id, uint32_t code) {
    char tail[32];
    std::snprintf(tail, sizeof tail, " [30]%08x", static_cast<unsigned>(code));
    std::u16string text = u"Out of paper";
    for (const char* p = tail; *p; ++p) text.push_back(static_cast<char16_t>(*p));
    std::u16string status = text, parameters = text;
    spl::JOB_INFO_2W info{};
    info.JobId = job_id;
    info.pStatus = status.data();
    info.pParameters = parameters.data();
    ASSERT_TRUE(spl::SetJobW(job_, job_id, 2, reinterpret_cast<const uint8_t*>(&info), 0));
  }

  fs::path own_, other_, lan_;
  int model_ = 0;
  spl::HANDLE job_ = nullptr;
  std::unique_ptr<win::Process> monitorA_, monitorB_;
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
  monitorB_ = StartMonitor(other_, "NET1:,Shared");
  monitorA_ = StartMonitor(own_, "LPT1:,Desk");
  ASSERT_TRUE(monitorA_ && monitorB_);
  ASSERT_TRUE(Eventually([&] { return ReadStatusDialogHandle(u"Desk", u"LPT1") != 0; }, 30000));
  const HWND dialog = HwndFromValue(ReadStatusDialogHandle(u"Desk", u"LPT1"));
  // B listens for its partners from its start: its agent runs.
  ASSERT_TRUE(Eventually([&] { return InRoot(other_, [] { return FindWindowW(kAgentClass, nullptr) != nullptr; }); },
                         20000));
  EXPECT_FALSE(ShownAtB(kModel)) << "no error at B before the job";

  // B's job arrives in A's spooler; the print server names B's monitor.
  ASSERT_TRUE(spl::OpenPrinterW(u"Desk", &job_, nullptr));
  spl::DOC_INFO_1W document{u"Report of B", nullptr, u"RAW"};
  const uint32_t job_id = spl::StartDocPrinterFromW(job_, 1, reinterpret_cast<const uint8_t*>(&document), u"HOSTB");
  ASSERT_NE(job_id, 0u);
  const std::string job_text = JobIdOfB();
  PostJobNotice(dialog, job_text);

  // The printer runs out of paper during B's job: B's error dialog (titled
  // with the model's name) shows it.
  SetJobError(job_id, kOutOfPaper);
  EXPECT_TRUE(Eventually([&] { return ShownAtB(kModel); }, 60000)) << "B's error dialog";

  // The job ends at A: B's job notice (titled with B's printer) tells it.
  // The end goes out once, as one datagram, and B's agent, which armed its
  // receive again as soon as the error came, hears it.
  spl::EndDocPrinter(job_);
  spl::ClosePrinter(job_);
  job_ = nullptr;
  ASSERT_TRUE(PostMessageW(dialog, kWmJobEnded, 0, 0));
  EXPECT_TRUE(Eventually([&] { return ShownAtB(u"Shared"); }, 20000)) << "B's job notice";

  // Once A's monitor and its agent have ended, nothing more can come: the
  // job-done notice went out exactly once.
  DWORD agent = 0;
  if (HWND w = FindWindowW(kAgentClass, nullptr)) GetWindowThreadProcessId(w, &agent);
  ASSERT_TRUE(PostMessageW(FindWindowW(MonitorMainWindow::kClassName, nullptr), WM_CLOSE, 0, 0));
  ASSERT_TRUE(monitorA_->Wait(20000).has_value());
  monitorA_.reset();
  if (agent) {
    EXPECT_TRUE(testing_support::WaitProcessEnd(agent, 10000));
  }
  std::ofstream(stop.mark) << "\n";
  ASSERT_TRUE(listener->Wait(20000).has_value());
  std::map<int, int> counts;
  std::ifstream in(heard);
  for (int kind = 0, n = 0; in >> kind >> n;) counts[kind] = n;
  EXPECT_EQ(counts[kRemoteJobDone], 1) << "job-done notices that reached B's name; by kind "
                                        << testing::PrintToString(counts);
}

}  // namespace
