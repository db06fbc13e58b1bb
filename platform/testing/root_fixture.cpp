#include "platform/testing/root_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/held_folder.h"
#include "platform/win/text.h"

namespace testing_support {

std::vector<std::string> OpenToOthers(const fs::path& dir) {
  std::vector<std::string> open;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    const unsigned mode = st.st_mode & 07777;
    if (mode != (S_ISDIR(st.st_mode) ? 0700u : 0600u)) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%o", mode);
      open.push_back(it->path().string() + " " + octal);
    }
  }
  return open;
}

DeepRoot::DeepRoot(const fs::path& root, size_t length) : root_(root), path_(root) {
  for (int n = 0; path_.native().size() < length; ++n)
    path_ /= "deep-folder-" + std::to_string(n) + std::string(48, 'd');
  if (!win::Ok(win::MakePrivateDirs(path_))) std::abort();
  ::setenv("BREVANT_ROOT", path_.c_str(), 1);
}

DeepRoot::~DeepRoot() { ::setenv("BREVANT_ROOT", root_.c_str(), 1); }

::testing::AssertionResult NamedIn(const std::u16string& name, const fs::path& folder, const std::u16string& tail,
                                   size_t field) {
  const std::u16string own = win::FromUtf8(folder.string()) + u"\\" + tail;
  const std::string shown = win::ToUtf8(name);
  if (own.size() < field) {
    if (name == own) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shown << " is not " << win::ToUtf8(own);
  }
  if (name.size() >= field) return ::testing::AssertionFailure() << shown << " does not fit " << field << " characters";
  const std::u16string end = u"\\" + tail;
  if (name.size() <= end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
    return ::testing::AssertionFailure() << shown << " does not end in " << win::ToUtf8(end);
  std::error_code ec;
  const fs::path named_folder = shown.substr(0, shown.size() - end.size());
  if (!fs::equivalent(named_folder, folder, ec))
    return ::testing::AssertionFailure() << shown << " is not in " << folder.string();
  return ::testing::AssertionSuccess();
}

FullBacklog::FullBacklog(const fs::path& socket) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // A socket under a long root is reached through its folder, as the
  // system's own clients reach it.
  std::string path = socket.native();
  if (path.size() >= sizeof a.sun_path)
    path = win::HeldFolderPath(socket.parent_path()) + "/" + socket.filename().native();
  if (path.size() >= sizeof a.sun_path) return;
  std::memcpy(a.sun_path, path.c_str(), path.size());
  for (int i = 0; i < 4096; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      full_ = errno == EAGAIN;
      ::close(fd);
      return;
    }
    fds_.push_back(fd);
  }
}

FullBacklog::~FullBacklog() {
  for (int fd : fds_) ::close(fd);
}

fs::path BuildDriversDir() { return BREVANT_BUILD_DRIVERS_DIR; }
fs::path TestBinDir() { return BREVANT_TEST_BIN_DIR; }

void MakeOtherComputer(const fs::path& dir, std::initializer_list<const char*> programs) {
  fs::create_directories(dir / "drivers");
  for (const fs::path& p : {dir, dir / "drivers"}) fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
  for (const char* program : programs) fs::create_symlink(BuildDriversDir() / program, dir / "drivers" / program);
}

bool ProcessRunning(uint32_t pid) {
  if (pid == 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // pid (comm) state ...: comm may hold anything, so the state follows the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

void RemoveTree(const fs::path& dir) {
  std::error_code ec;
  for (int k = 0; k < 100; ++k) {
    fs::remove_all(dir, ec);
    if (!ec || !fs::exists(fs::symlink_status(dir, ec))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool WaitProcessEnd(uint32_t pid, int ms) {
  for (int k = 0; k < ms / 2 && ProcessRunning(pid); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return !ProcessRunning(pid);
}

uint32_t LastProcessId() {
  // The fifth field of /proc/loadavg: "0.20 0.18 0.12 1/80 11206".
  std::ifstream in("/proc/loadavg");
  std::string field;
  for (int i = 0; i < 5; ++i)
    if (!(in >> field)) return 0;
  char* end = nullptr;
  const unsigned long pid = std::strtoul(field.c_str(), &end, 10);
  return end != field.c_str() && *end == '\0' ? static_cast<uint32_t>(pid) : 0;
}

namespace {

// Whether the environment process `pid` was started with names `root` (or a
// folder below it) as its BREVANT_ROOT. Only this user's processes can be
// read.
bool StartedUnder(const std::string& pid, const std::string& root) {
  const int fd = ::open(("/proc/" + pid + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string env;
  char buffer[16384];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) env.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  static constexpr std::string_view kName = "BREVANT_ROOT=";
  for (size_t at = 0; at < env.size();) {
    const size_t end = std::min(env.find('\0', at), env.size());
    const std::string_view entry(env.data() + at, end - at);
    if (entry.substr(0, kName.size()) == kName) {
      const std::string_view value = entry.substr(kName.size());
      return value == root || (value.size() > root.size() && value.substr(0, root.size()) == root &&
                               value[root.size()] == '/');
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

std::vector<uint32_t> ProcessesOfRoot(const fs::path& root, uint32_t made_after) {
  std::vector<uint32_t> found;
  const std::string own = root.string();
  const uint32_t self = static_cast<uint32_t>(::getpid());
  // A process made before the root was named cannot have been started
  // under it; once the IDs wrap round, every process is looked at.
  const uint32_t last = made_after != 0 ? LastProcessId() : 0;
  const uint32_t floor = last >= made_after ? made_after : 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const uint32_t pid = static_cast<uint32_t>(std::stoul(name));
    if (pid == self || pid <= floor) continue;
    if (StartedUnder(name, own) && ProcessRunning(pid)) found.push_back(pid);
  }
  return found;
}

TempRoot::TempRoot() {
  if (const char* old = std::getenv("BREVANT_ROOT")) {
    saved_ = old;
    had_saved_ = true;
  }
  last_pid_ = LastProcessId();
  std::string tmpl = (fs::temp_directory_path() / "brevant-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  path_ = folder_ = tmpl;
  // The system's fixed-size names (a folder's 256 characters, a socket's
  // 108 bytes) hold a root's paths only up to some depth, and tests make
  // roots of their own below this one (up to 217 characters): the root of
  // a long TMPDIR is named through a short link of this process's own.
  if (tmpl.size() > kDeepestRoot) {
    std::string link = "/tmp/brevant-root-XXXXXX";
    if (::mkdtemp(link.data())) {
      link_ = link;
      if (::symlink(tmpl.c_str(), (link_ / "root").c_str()) == 0) path_ = link_ / "root";
    }
  }
  ::setenv("BREVANT_ROOT", path_.c_str(), 1);
  std::error_code ec;
  for (const char* sub : {"windows", "drivers", "registry", "spool", "run"}) win::MakePrivateDirs(path_ / sub);
  // Link, not copy: a test root costs nothing however large the build is.
  // A relative link (a version subfolder naming the directory itself) is
  // taken over as it is, so that it names the root's own directory.
  for (const auto& e : fs::directory_iterator(BuildDriversDir(), ec)) {
    const fs::path to = path_ / "drivers" / e.path().filename();
    const fs::path target = fs::is_symlink(e.symlink_status()) ? fs::read_symlink(e.path(), ec) : fs::path();
    fs::create_symlink(!target.empty() && target.is_relative() ? target : e.path(), to, ec);
  }
}

// The root goes, and with it every process started under it: what still
// runs a while later (a monitor ends within a tick of its root; a sanitized
// program on a loaded machine takes some seconds more to exit) fails the
// test and is killed, so that no test leaves a process behind.
TempRoot::~TempRoot() {
  RemoveTree(path_);
  if (!link_.empty()) RemoveTree(folder_);
  std::vector<uint32_t> left = ProcessesOfRoot(path_, last_pid_);
  // Each look reads every process's environment: looks 20 ms apart cost the
  // machine little while a monitor ends.
  for (int k = 0; k < 750 && !left.empty(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = ProcessesOfRoot(path_, last_pid_);
  }
  for (uint32_t pid : left) {
    std::string command;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary), command);
    std::replace(command.begin(), command.end(), '\0', ' ');
    ADD_FAILURE() << "process " << pid << " (" << command << ") started under the test's root " << path_.string()
                  << " still runs after it";
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  // A process that ended as it saw its root go may have made a folder of
  // it again on its way out (its run/ folder, another computer's root).
  RemoveTree(path_);
  if (!link_.empty()) {
    RemoveTree(folder_);
    ::unlink((link_ / "root").c_str());
    RemoveTree(link_);
  }
  if (had_saved_)
    ::setenv("BREVANT_ROOT", saved_.c_str(), 1);
  else
    ::unsetenv("BREVANT_ROOT");
}

void RootTest::SetStartedClockRate(uint64_t rate) {
  ASSERT_GE(rate, 2u);
  ASSERT_LE(rate, win::kMaxRate);
  // This process's own rate is read at its first look: before the variable
  // changes, whatever test looked first.
  win::ClockRate();
  if (!rate_set_) {
    const char* old = std::getenv(win::kRateVariable);
    had_rate_ = old != nullptr;
    saved_rate_ = old ? old : "";
    rate_set_ = true;
  }
  ::setenv(win::kRateVariable, std::to_string(rate).c_str(), 1);
}

void RootTest::RestoreStartedClockRate() {
  if (!rate_set_) return;
  rate_set_ = false;
  if (had_rate_)
    ::setenv(win::kRateVariable, saved_rate_.c_str(), 1);
  else
    ::unsetenv(win::kRateVariable);
}

}  // namespace testing_support
