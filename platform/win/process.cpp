#include "platform/win/process.h"

#include "platform/win/detached_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

extern char** environ;

namespace win {

namespace {

constexpr char kShowVariable[] = "BREVANT_SHOW";
// The descriptor of a started program's end of its idle link.
constexpr char kIdleVariable[] = "BREVANT_IDLE_LINK";

// This process's end of the idle link to its starter; -1 when it has none
// or has marked.
std::atomic<int> g_idle_link{-1};

// Taken as this library loads, before the program starts another: the link
// is closed on exec and its name leaves the environment, so that no program
// started from here takes this process's link for its own.
bool TakeIdleLink() {
  const char* v = std::getenv(kIdleVariable);
  if (!v) return false;
  char* end = nullptr;
  const long fd = std::strtol(v, &end, 10);
  const bool number = *v != 0 && *end == 0 && fd > 2 && fd < INT_MAX;
  ::unsetenv(kIdleVariable);
  // Only a local socket is a link: a name set by hand never makes this
  // process write into one of its files.
  struct stat st;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!number || ::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode) ||
      ::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.ss_family != AF_UNIX)
    return false;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  g_idle_link = static_cast<int>(fd);
  return true;
}
[[maybe_unused]] const bool g_idle_link_taken = TakeIdleLink();

// The starter's end of a started program's idle link, closed once no
// waiter looks at it any more.
struct IdleLink {
  explicit IdleLink(int f) : fd(f) {}
  ~IdleLink() { ::close(fd); }
  IdleLink(const IdleLink&) = delete;
  IdleLink& operator=(const IdleLink&) = delete;
  const int fd;
};

enum class Idle { kWaiting, kIdle, kEnded };

struct Started {
  std::shared_ptr<IdleLink> link;  // null once it said
  Idle idle = Idle::kWaiting;
};

// The programs this process started, by process id: a later program of the
// same id replaces an entry. Those whose link said are kept as a word each
// (a waiter may come after the program ended); past kKeptStarts, those of
// ended programs go.
constexpr size_t kKeptStarts = 1024;
std::mutex g_started_lock;
std::map<uint32_t, Started>& StartedPrograms() {
  static auto* started = new std::map<uint32_t, Started>();
  return *started;
}

// What the link says without waiting: the mark, or its end without one
// (the program and all it forked have closed it). Under g_started_lock.
void Look(Started& s) {
  if (s.idle != Idle::kWaiting) return;
  char mark = 0;
  const ssize_t n = ::recv(s.link->fd, &mark, 1, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  s.idle = n == 1 ? Idle::kIdle : Idle::kEnded;
  s.link.reset();
}

// A new start looks at the links of the earlier ones: the link of a
// program that ended, or marked, is closed then, so that a starter holds
// a link only of each program still running unmarked.
void KeepStart(pid_t pid, int fd) {
  std::lock_guard<std::mutex> lock(g_started_lock);
  auto& started = StartedPrograms();
  for (auto& [id, s] : started) Look(s);
  started[static_cast<uint32_t>(pid)] = Started{std::make_shared<IdleLink>(fd), Idle::kWaiting};
  if (started.size() <= kKeptStarts) return;
  for (auto it = started.begin(); it != started.end();)
    it = it->second.idle != Idle::kWaiting && !ProcessAlive(it->first) ? started.erase(it) : std::next(it);
}

}  // namespace

void MarkInputIdle() {
  const int fd = g_idle_link.exchange(-1);
  if (fd < 0) return;
  const char mark = 'I';
  // A starter that has gone is no fault: the mark is for nobody.
  while (::send(fd, &mark, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

bool WaitForInputIdle(uint32_t process_id, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    std::shared_ptr<IdleLink> link;
    {
      std::lock_guard<std::mutex> lock(g_started_lock);
      const auto it = StartedPrograms().find(process_id);
      if (it == StartedPrograms().end()) return false;
      Look(it->second);
      if (it->second.idle != Idle::kWaiting) return it->second.idle == Idle::kIdle;
      link = it->second.link;
    }
    if (deadline.Passed()) return false;
    // In short turns: the bound runs on the platform clock.
    pollfd pf{link->fd, POLLIN, 0};
    ::poll(&pf, 1, std::min(deadline.LeftMs(), 5));
  }
}

int StartShowCommand() {
  const char* v = std::getenv(kShowVariable);
  if (!v || !*v) return 1;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == 0 && n >= 0 && n <= 11 ? static_cast<int>(n) : 1;
}

namespace {

// posix_spawn of the program with this process's environment and the show
// command; a detached program gets /dev/null as its standard streams. The
// program gets its end of an idle link, named in its environment.
bool Spawn(const fs::path& program, const std::vector<std::string>& argv, const fs::path& folder, int show,
           bool detached, pid_t* out_pid) {
  std::vector<char*> args;
  std::string name0 = argv.empty() ? program.string() : argv[0];
  args.push_back(name0.data());
  std::vector<std::string> rest(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
  for (auto& a : rest) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (detached) {
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Both ends are closed on exec; the program's end is kept open in the
  // program alone (a dup2 onto itself clears the flag there).
  int link[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) == 0)
    ::posix_spawn_file_actions_adddup2(&actions, link[1], link[1]);
  // The child's environment: this one's, with the show command and the
  // idle link replaced.
  std::vector<std::string> env_text;
  env_text.reserve(2);
  std::vector<char*> env;
  const std::string prefix = std::string(kShowVariable) + "=", idle = std::string(kIdleVariable) + "=";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0 && std::strncmp(*e, idle.c_str(), idle.size()) != 0)
      env.push_back(*e);
  if (show >= 0) {
    env_text.push_back(prefix + std::to_string(show));
    env.push_back(env_text.back().data());
  }
  if (link[1] >= 0) {
    env_text.push_back(idle + std::to_string(link[1]));
    env.push_back(env_text.back().data());
  }
  env.push_back(nullptr);
  pid_t pid;
  const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (link[1] >= 0) ::close(link[1]);
  if (started != 0) {
    if (link[0] >= 0) ::close(link[0]);
    return false;
  }
  if (link[0] >= 0) KeepStart(pid, link[0]);
  *out_pid = pid;
  return true;
}

// Reaps the ended program in the background so that it leaves no zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Status Process::Start(const fs::path& program, const std::vector<std::string>& argv,
                      std::unique_ptr<Process>* out, const fs::path& folder, int show) {
  out->reset();
  pid_t pid;
  if (!Spawn(program, argv, folder, show, false, &pid)) return Status::NotFound;
  std::unique_ptr<Process> p(new Process());
  p->pid_ = pid;
  *out = std::move(p);
  return Status::Ok;
}

Status StartDetached(const fs::path& program, const std::vector<std::string>& argv, int show, pid_t* out_pid) {
  pid_t pid;
  if (!Spawn(program, argv, {}, show, true, &pid)) return Status::NotFound;
  if (out_pid) *out_pid = pid;
  ReapLater(pid);
  return Status::Ok;
}

Process::~Process() {
  if (reaped_ || pid_ <= 0) return;
  ReapLater(pid_);
}

std::optional<int> Process::Wait(uint32_t timeout_ms) {
  if (reaped_) return std::nullopt;
  const Deadline deadline(timeout_ms);
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    if (r < 0 && errno != EINTR) {
      reaped_ = true;
      return std::nullopt;
    }
    if (deadline.Passed()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Process::Kill() {
  if (!reaped_ && pid_ > 0) ::kill(pid_, SIGKILL);
}

fs::path FindProgram(std::u16string_view name) {
  std::string stem = Module::Stem(name);
  if (stem.empty() || !Ok(EnsureRuntimeRoot())) return {};
  fs::path dir = DriversDir();
  // A version subfolder of the directory: one plain name before the file's.
  // (A longer path names a program of the directory itself, by its name.)
  if (const size_t cut = name.find_last_of(u"\\/");
      cut != std::u16string_view::npos && name.substr(0, cut).find_first_of(u"\\/:") == std::u16string_view::npos) {
    dir = ResolveNoCase(dir, name.substr(0, cut));
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return {};
  }
  fs::path p = ResolveNoCase(dir, FromUtf8(stem));
  std::error_code ec;
  if (p.empty() || !fs::is_regular_file(p, ec) || ::access(p.c_str(), X_OK) != 0) return {};
  return p;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

void ExitProcess(uint32_t code) { std::_Exit(static_cast<int>(code)); }

bool ProcessAlive(uint32_t pid) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

std::mutex g_main_name_lock;
std::u16string& ForcedMainName() {
  static std::u16string name;
  return name;
}

}  // namespace

std::u16string MainModuleBaseName() {
  {
    std::lock_guard<std::mutex> l(g_main_name_lock);
    if (!ForcedMainName().empty()) return ForcedMainName();
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::u16string() : FromUtf8(exe.stem().string());
}

void SetMainModuleBaseNameForTest(std::u16string_view name) {
  std::lock_guard<std::mutex> l(g_main_name_lock);
  ForcedMainName() = name;
}

}  // namespace win
