// Jobs with the status monitor in their roots: each run is a runtime root
// of its own whose printer-driver directory holds the monitor the engine
// starts, so every job of a watched port starts one. A printer fault is
// shown to the user (the monitor writes its error into the job's status
// text), and every monitor, with the network agent it may start, ends
// after its job whatever port and printer name it watched. Also: the names
// a printer can be added under, and a job its driver gave up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/tests/fault_runs/kept_document.h"
#include "demo/tests/fault_runs/spawned_program.h"
#include "engine/port_type.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr char kModel[] = "CV Brevant B87 Printer";
// The jobs whose monitors are waited for run with the platform clock
// faster than real time, in the job's process and so in the monitor and
// the agent it starts: a monitor looks whether it may end every 30 s of
// its clock and polls its printer every 2 s. Jobs that a printer holds for
// a person run 10 times faster, so that the spooler's 10 minutes for their
// driver's answer stay a minute, as long as a fault may take to be shown.
// Jobs that nothing holds run 30 times faster, and their monitors end
// within a second of them (faster still, the job's and the monitor's own
// bounds, a port lock's second or a printer's answer, would shrink below
// what a loaded machine needs). The printers' write time-out is set to
// stay 45 s of real time.
constexpr int kHeldClockRate = 10, kFreeClockRate = 30;
// A monitor ends 30 s of its clock after its printers went idle, at its
// next look. Far above it, for a loaded machine.
constexpr auto kMonitorEndLimit = seconds(60);
// How long a fault may wait to be shown: the monitor polls every 2 s.
constexpr auto kShownLimit = seconds(60);
constexpr auto kJobLimit = seconds(180);

std::vector<std::string> FastClock(int rate) { return {std::string(win::kRateVariable) + "=" + std::to_string(rate)}; }

using fault_runs::Ended;
using fault_runs::KeptDocument;
using fault_runs::Kill;
using fault_runs::Program;
using fault_runs::ReadText;
using fault_runs::Serving;
using fault_runs::Start;

// A prnadmin command run to its end, within a minute.
int RunToEnd(Program& p) { return fault_runs::RunToEnd(p, "prnadmin"); }

// A fresh runtime root whose printer-driver directory links the whole
// build's, the status monitor and the network agent among it. Its ports'
// write time-out is 45 s of real time on the fast clock of FastClock(rate).
void MakeRoot(const fs::path& root, int rate) {
  for (const char* sub : {"windows", "drivers", "registry", "spool", "run"}) win::MakePrivateDirs(root / sub);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(testing_support::BuildDriversDir(), ec))
    fs::create_symlink(e.path(), root / "drivers" / e.path().filename(), ec);
  const std::u16string timeout = win::FromUtf8(std::to_string(45 * rate));
  EXPECT_TRUE(win::Ok(win::ProfileSet(root / "windows" / "WIN.INI", u"windows", u"TransmissionRetryTimeout", timeout)));
}

// The processes that the system started in `root` (those this test started
// itself aside), each with the name it was started under; `named` is
// another spelling of the root that a run gave its programs.
struct Started {
  uint32_t pid;
  std::string name;
};
std::vector<Started> StartedInRoot(const fs::path& root, const std::vector<pid_t>& own, const fs::path& named = {}) {
  std::vector<Started> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const uint32_t pid = static_cast<uint32_t>(std::stoul(name));
    if (pid == static_cast<uint32_t>(::getpid())) continue;
    bool mine = false;
    for (pid_t p : own) mine = mine || static_cast<uint32_t>(p) == pid;
    if (mine) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
      if (entry != "BREVANT_ROOT=" + root.string() && (named.empty() || entry != "BREVANT_ROOT=" + named.string()))
        continue;
      std::string program;
      std::ifstream cmd(e.path() / "cmdline", std::ios::binary);
      std::getline(cmd, program, '\0');
      if (testing_support::ProcessRunning(pid)) found.push_back({pid, program});
      break;
    }
  }
  return found;
}

std::string Names(const std::vector<Started>& started) {
  std::string s;
  for (const Started& p : started) s += " " + p.name + "(" + std::to_string(p.pid) + ")";
  return s;
}

// Waits until nothing the system started in `root` runs (the test's own
// programs `own` aside); false (and every such process killed) when
// something still runs at `limit`.
bool AllEndBy(const fs::path& root, Clock::time_point limit, std::string* left, const std::vector<pid_t>& own = {},
              const fs::path& named = {}) {
  std::vector<Started> running = StartedInRoot(root, own, named);
  while (!running.empty() && Clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = StartedInRoot(root, own, named);
  }
  *left = Names(running);
  for (const Started& p : running) ::kill(static_cast<pid_t>(p.pid), SIGKILL);
  return running.empty();
}

class MonitorRuns : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(KeptDocument::Problem(), "");
    job_file_ = KeptDocument::File();
  }
  // A run's root with one printer: the add, started (the runs' adds run
  // side by side).
  Program StartAdd(const fs::path& dir, const std::string& printer, const std::string& port, int rate,
                   const fs::path& named = {}) {
    MakeRoot(dir / "root", rate);
    return Start(PRNADMIN_PATH, {"add", printer, port, kModel}, named.empty() ? dir / "root" : named, dir / "add");
  }

  fs::path job_file_;
};

// The fault runs, watched: jobs at once, each in its root with its
// simulated printer meeting a fault on the first page or the last. Each
// fault is shown while the printer holds the job (the error is in the
// job's status text); then the person at the printer sees to it, every
// page prints once, and each root's monitor ends after its job.
// A fault met before the monitor found the job (the first page) is
// shown too: `--gtest_repeat=N` counts misses under load. The first run's
// programs name their root by a relative path (from this test's folder):
// the monitor, which works in its driver directory, and every program
// started on the way take it as the folder it named.
TEST_F(MonitorRuns, EachFaultIsShownAndEveryMonitorEndsAfterItsJob) {
  constexpr int kRuns = 6;
  const char* const kFaults[] = {"paper-out@1", "jam@1", "paper-out@2"};
  struct Run {
    fs::path dir, root, named, control;
    std::string fault;
    Program add, printer, player;
    bool shown = false;
  };
  std::vector<Run> runs(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    Run& r = runs[i];
    r.dir = root() / ("watched-" + std::to_string(i));
    r.root = r.dir / "root";
    // Spelt as the root is (not through the real path of a root named by
    // a link, which may be too long for the system's names).
    r.named = i == 0 ? r.root.lexically_relative(fs::current_path()) : r.root;
    r.control = r.dir / "control";
    r.fault = kFaults[i % std::size(kFaults)];
    r.add = StartAdd(r.dir, "Office", "LPT1:", kHeldClockRate, r.named);
  }
  ASSERT_TRUE(runs[0].named.is_relative()) << runs[0].named;
  for (Run& r : runs) ASSERT_EQ(RunToEnd(r.add), 0) << ReadText(r.add.err);
  for (Run& r : runs)
    r.printer = Start(testing_support::BuildDriversDir() / "simprinter",
                      {"--lpt", "LPT1", "--no-pictures", "--fault", r.fault, "--control", r.control.string(),
                       "--timeout", "300", "-o", (r.dir / "pages").string()},
                      r.named, r.dir / "printer");
  // Each job once its printer serves the port (else it is kept for the port).
  for (Run& r : runs) {
    EXPECT_TRUE(Serving(r.printer, r.root)) << r.dir << ": " << ReadText(r.printer.err);
    r.player = Start(PRNADMIN_PATH, {"play", "Office", job_file_.string()}, r.named, r.dir / "play",
                     FastClock(kHeldClockRate));
  }
  // Each fault is seen to once it is shown, or when it was not shown in
  // time (the run then fails, and still ends). The queues of the runs not
  // yet shown are listed side by side.
  const auto start = Clock::now();
  for (bool running = true; running && Clock::now() - start < kJobLimit;) {
    running = false;
    std::vector<std::pair<Run*, Program>> listed;
    for (Run& r : runs) {
      const bool ended = Ended(r.player);
      running = running || !ended;
      if (!ended && !r.shown) listed.emplace_back(&r, Start(PRNADMIN_PATH, {"jobs"}, r.named, r.dir / "jobs"));
    }
    for (auto& [r, jobs] : listed) {
      RunToEnd(jobs);
      r->shown = ReadText(jobs.out).find("[30]") != std::string::npos;
      if (r->shown || Clock::now() - start > kShownLimit) win::WriteFileAtomic(r->control, "ready");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto limit = Clock::now() + kMonitorEndLimit;
  for (Run& r : runs) {
    SCOPED_TRACE(r.dir.filename().string() + " " + r.fault);
    const bool hung = r.player.pid >= 0;
    Kill(r.player);
    EXPECT_FALSE(hung) << "the job did not end";
    EXPECT_TRUE(r.shown) << "the fault was never shown";
    EXPECT_EQ(r.player.exit_code, 0) << ReadText(r.player.err);
    for (int k = 0; k < 2000 && !Ended(r.printer); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Kill(r.printer);
    EXPECT_NE(ReadText(r.printer.out).find("job 1 ended: 2 pages\n"), std::string::npos) << ReadText(r.printer.out);
    std::string left;
    EXPECT_TRUE(AllEndBy(r.root, limit, &left, {}, r.named)) << "still running after the job:" << left;
  }
}

// Ports the spooler takes that are no parallel port, and a printer
// connection's name on one: whatever the port or the name, the monitor the
// job started (and the network agent it started for a network port) ends
// after the job. On a network port the job goes on at a print server, so
// the monitor ends once that server's monitor says the job is done (played
// here). A monitor killed on the way leaves no agent behind.
TEST_F(MonitorRuns, EveryMonitorAndAgentEndsAfterItsJobOnEveryPortAndName) {
  struct Case {
    std::string printer, port;
    bool kill_monitor;  // the monitor is killed once it runs
  };
  const Case kCases[] = {
      {"Office", "NET1:", false},        {"Office", "\\\\srv\\share", false},
      {"Office", "\\\\.\\pipe\\..\\..\\..\\x", false}, {"Office", "USB001", false},
      {"\\\\server\\share", "LPT1:", false}, {"Office", "NET1:", true},
  };
  struct Run {
    Case c;
    fs::path dir;
    Program add, printer, player, server;
  };
  std::vector<Run> runs;
  for (const Case& c : kCases) {
    Run r{c, root() / ("port-" + std::to_string(runs.size())), {}, {}, {}, {}};
    r.add = StartAdd(r.dir, c.printer, c.port, kFreeClockRate);
    runs.push_back(std::move(r));
  }
  for (Run& r : runs) {
    const Case& c = r.c;
    ASSERT_EQ(RunToEnd(r.add), 0) << c.port << ": " << ReadText(r.add.err);
    if (c.port == "LPT1:") {
      r.printer = Start(testing_support::BuildDriversDir() / "simprinter",
                        {"--lpt", "LPT1", "--no-pictures", "--timeout", "300", "-o", (r.dir / "pages").string()},
                        r.dir / "root", r.dir / "printer");
      EXPECT_TRUE(Serving(r.printer, r.dir / "root")) << ReadText(r.printer.err);
    }
    r.player =
        Start(PRNADMIN_PATH, {"play", c.printer, job_file_.string()}, r.dir / "root", r.dir / "play",
              FastClock(kFreeClockRate));
  }
  const auto job_limit = Clock::now() + kJobLimit;
  for (Run& r : runs) {
    while (!Ended(r.player) && Clock::now() < job_limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Kill(r.player);
    Ended(r.printer);
  }
  for (Run& r : runs) {
    if (!r.c.kill_monitor) continue;
    // The monitor stands once it has started its agent.
    std::vector<Started> started;
    for (int k = 0; k < 400; ++k) {
      started = StartedInRoot(r.dir / "root", {r.printer.pid});
      if (started.size() >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const Started& p : started)
      if (p.name.find("WATCHER") != std::string::npos) ::kill(static_cast<pid_t>(p.pid), SIGKILL);
  }
  // The print server's monitor tells each computer that printed on a
  // network port that its job is done, naming the port as that computer's
  // monitor does (without its colon).
  for (Run& r : runs)
    if (r.c.port != "LPT1:" && !r.c.kill_monitor) {
      const std::string port = r.c.port.back() == ':' ? r.c.port.substr(0, r.c.port.size() - 1) : r.c.port;
      r.server = Start(NET_DONE_PATH, {r.c.printer, port, kModel, (r.dir / "server").string()}, r.dir / "root",
                       r.dir / "server-log");
    }
  const auto limit = Clock::now() + kMonitorEndLimit;
  for (Run& r : runs) {
    SCOPED_TRACE(r.c.printer + " on " + r.c.port + (r.c.kill_monitor ? ", its monitor killed" : ""));
    for (int k = 0; k < 2000 && !Ended(r.printer); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Kill(r.printer);
    std::string left;
    EXPECT_TRUE(AllEndBy(r.dir / "root", limit, &left, {r.server.pid})) << "still running after the job:" << left;
  }
  // The servers are stopped all at once: each looks for its stop once a second.
  for (Run& r : runs)
    if (!r.server.out.empty()) std::ofstream(r.dir / "server.stop") << "\n";
  for (Run& r : runs) {
    if (r.server.out.empty()) continue;
    for (int k = 0; k < 2000 && !Ended(r.server); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Kill(r.server);
    EXPECT_EQ(r.server.exit_code, 0) << r.c.port << ": the server's notices " << ReadText(r.server.err);
  }
}

// Odd port names at the add: each is taken, and served as the kind the
// system reads from its name (parallel 1, serial 2, file 4, network 5: a
// network port's monitor waits for a print server's word), or refused with
// the reason. A device path of this computer is never a network port, also
// for a printer that was put on one before.
TEST_F(MonitorRuns, AnOddPortNameIsServedAsItsKindOrRefusedAtTheAdd) {
  struct Case {
    const char* port;
    int32_t type;         // the kind the system takes the port for
    const char* refused;  // what the add says; empty when it takes the port
  };
  const Case kCases[] = {
      {"LPT1:", 1, ""},
      {"lpt2", 1, ""},
      {"LPTUSB1", 1, ""},
      {"COM1:", 2, ""},
      {"com12", 2, ""},
      {"C:\\out.prn", 4, ""},
      {"\\\\.\\pipe\\jobs", 4, ""},
      {"\\\\srv\\share", 5, ""},
      {"NET1:", 5, ""},
      {"LTP1:", 5, ""},
      {"\\\\?\\LPT1", 5, ""},
      {"\\\\.\\LPT1", 4, "is the device path of LPT1: name the port LPT1: instead"},
      {"\\\\.\\lpt3:", 4, "is the device path of LPT3"},
      {"\\\\.\\COM2", 4, "is the device path of COM2"},
      {"\\\\.\\NONSPOOLED_LPT1", 4, "is a device path"},
      {"\\\\.\\pipe\\", 4, "is a device path"},
      {"LPT1:\\", 1, "names no parallel port of this system (they are LPT1 to LPT3)"},
      {"LPT1::", 1, "names no parallel port"},
      {"LPT10:", 1, "names no parallel port"},
      {"LPT4:", 1, "names no parallel port"},
      {"LPT0", 1, "names no parallel port"},
      {"COM1:\\", 2, "begins as a serial port's name"},
      {"COMPANY", 2, "begins as a serial port's name"},
      {"CON", 5, "is the console"},
      {"con:", 5, "is the console"},
      {"NUL", 5, "is the null device"},
      {"PRN", 5, "is another name of LPT1"},
      {"AUX:", 5, "is another name of COM1"},
      {"..\\rel.prn", 5, "holds a backslash"},
      {"\\\\srv\\share\\unc.prn", 5, "holds a backslash"},
      {"FILE:", 4, "asks for a file name"},
      {"", 5, "is empty"},
      {"NET1,Office", 5, "holds a comma"},
      {"NET\t1", 5, "holds a control character"},
      {" LPT1:", 5, "begins or ends with a blank"},
      {"NET=1", 5, "holds '='"},
      {"NET]1", 5, "holds ']'"},
  };
  const fs::path dir = root() / "ports";
  MakeRoot(dir / "root", 1);
  // The adds that are refused write nothing and run side by side; the
  // others one after another.
  std::vector<Program> adds(std::size(kCases));
  auto start = [&](size_t i) {
    const std::string name = "P" + std::to_string(i);
    adds[i] = Start(PRNADMIN_PATH, {"add", name, kCases[i].port, kModel}, dir / "root", dir / ("add-" + name));
  };
  for (size_t i = 0; i < std::size(kCases); ++i)
    if (*kCases[i].refused) start(i);
  std::string taken;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& k = kCases[i];
    SCOPED_TRACE(k.port);
    EXPECT_EQ(GetPortType(win::FromUtf8(k.port).c_str()), k.type);
    if (!*k.refused) start(i);
    const int exit = RunToEnd(adds[i]);
    const std::string said = ReadText(adds[i].err);
    if (*k.refused) {
      EXPECT_EQ(exit, 2) << said;
      // The add shows a port as typed; one with a tab shows it as \t, and
      // its backslashes doubled.
      const std::string port(k.port);
      const bool escaped = port.find('\t') != std::string::npos;
      std::string shown;
      for (const char c : port)
        shown += c == '\t' ? std::string("\\t") : c == '\\' && escaped ? std::string("\\\\") : std::string(1, c);
      EXPECT_NE(said.find("the port \"" + shown + "\" " + k.refused), std::string::npos) << said;
    } else {
      EXPECT_EQ(exit, 0) << said;
      // A name taken for a network port is no slip the person finds later.
      EXPECT_EQ(said.find("is taken for a network port") != std::string::npos, k.type == 5) << said;
      taken += "P" + std::to_string(i) + "\t" + k.port + "\t" + kModel + "\n";
    }
  }
  Program list = Start(PRNADMIN_PATH, {"list"}, dir / "root", dir / "list");
  EXPECT_EQ(RunToEnd(list), 0);
  EXPECT_EQ(ReadText(list.out), taken) << "a refused port was kept, or a taken one lost";
}

// A printer's name: the driver prints under as many characters as the
// system keeps (63) and refuses a longer name at the add, saying why; a
// name of other letters, marks or quotes prints as any other. A job its
// driver gives up (here: its model's capability file has gone) ends failed
// with the cause, never as printed. The cases run side by side.
TEST_F(MonitorRuns, APrinterPrintsUnderEveryNameItWasAddedUnderAndAGivenUpJobFails) {
  struct Case {
    std::string name;
    bool capabilities_gone;
    int add_exit, play_exit;
    std::string said;  // by the add, or else by the play
  };
  const Case kCases[] = {
      {std::string(63, 'P'), false, 0, 0, ""},
      {std::string(64, 'P'), false, 1, -1, "at most 63"},
      {std::string(255, 'P'), false, 1, -1, "at most 63"},
      {std::string(300, 'P'), false, 1, -1, "at most 63"},
      {"B\u00fcro \u00e9t\u00e9 \u6253\u5370", false, 0, 0, ""},
      {"!", false, 0, 0, ""},
      {"\"Front\" 'desk'", false, 0, 0, ""},
      {"a[b;c%s%n", false, 0, 0, ""},
      {"Office", true, 0, 1, "gave the job up"},
  };
  struct Run {
    const Case* c;
    fs::path dir, root;
    Program add, printer, play;
  };
  std::vector<Run> added;
  for (const Case& c : kCases) {
    Run r{&c, root() / ("name-" + std::to_string(added.size())), {}, {}, {}, {}};
    r.root = r.dir / "root";
    MakeRoot(r.root, 1);
    r.add = Start(PRNADMIN_PATH, {"add", c.name, "LPT1:", kModel}, r.root, r.dir / "add");
    added.push_back(std::move(r));
  }
  std::vector<Run> runs;
  for (Run& r : added) {
    const Case& c = *r.c;
    EXPECT_EQ(RunToEnd(r.add), c.add_exit) << c.name << ": " << ReadText(r.add.err);
    if (c.add_exit != 0) {
      EXPECT_NE(ReadText(r.add.err).find(c.said), std::string::npos) << ReadText(r.add.err);
      Program list = Start(PRNADMIN_PATH, {"list"}, r.root, r.dir / "list");
      RunToEnd(list);
      EXPECT_EQ(ReadText(list.out), "") << "a refused printer was kept";
      continue;
    }
    if (c.capabilities_gone)
      for (int n = 1; n <= 5; ++n) fs::remove(r.root / "drivers" / ("MODCAP" + std::to_string(n) + ".CVC"));
    r.printer = Start(testing_support::BuildDriversDir() / "simprinter",
                      {"--lpt", "LPT1", "--no-pictures", "--timeout", "120", "-o", (r.dir / "pages").string()}, r.root,
                      r.dir / "printer");
    runs.push_back(std::move(r));
  }
  for (Run& r : runs) {
    EXPECT_TRUE(Serving(r.printer, r.root)) << r.c->name << ": " << ReadText(r.printer.err);
    r.play = Start(PRNADMIN_PATH, {"play", r.c->name, job_file_.string()}, r.root, r.dir / "play");
  }
  const auto limit = Clock::now() + kJobLimit;
  for (Run& r : runs) {
    SCOPED_TRACE(r.c->name);
    while (!Ended(r.play) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Kill(r.play);
    EXPECT_EQ(r.play.exit_code, r.c->play_exit) << ReadText(r.play.err);
    if (r.c->play_exit == 0) {
      for (int k = 0; k < 4000 && !Ended(r.printer); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_NE(ReadText(r.printer.out).find("job 1 ended: 2 pages\n"), std::string::npos) << ReadText(r.printer.out);
    } else {
      EXPECT_NE(ReadText(r.play.err).find(r.c->said), std::string::npos) << ReadText(r.play.err);
    }
    Kill(r.printer);
    std::string left;
    AllEndBy(r.root, Clock::now(), &left);
  }
}

}  // namespace
