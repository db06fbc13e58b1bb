#include "platform/win/process.h"

#include "platform/win/detached_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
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

}  // namespace

int StartShowCommand() {
  const char* v = std::getenv(kShowVariable);
  if (!v || !*v) return 1;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == 0 && n >= 0 && n <= 11 ? static_cast<int>(n) : 1;
}

namespace {

// posix_spawn of the program with this process's environment and the show
// command; a detached program gets /dev/null as its standard streams.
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
  // The child's environment: this one's, with the show command replaced.
  std::vector<std::string> env_text;
  std::vector<char*> env;
  const std::string prefix = std::string(kShowVariable) + "=";
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  if (show >= 0) {
    env_text.push_back(prefix + std::to_string(show));
    env.push_back(env_text.back().data());
  }
  env.push_back(nullptr);
  pid_t pid;
  const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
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
