// Programs of the build that the job-run tests start in a runtime root of
// their own, with their output in files, and wait for or kill.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/parport/device.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"

extern char** environ;

namespace fault_runs {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Program {
  pid_t pid = -1;
  int exit_code = -1;  // 128 + signal when killed
  std::filesystem::path out, err;
};

// `program` started in the runtime root `root`, its output in logs.out and
// logs.err, with the environment entries `extra` ("NAME=VALUE") added. As
// every program a test runs: what the run checks is the job, so a
// sanitized build's leak report at exit does not change the exit code.
inline Program Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& root, const std::filesystem::path& logs,
                     const std::vector<std::string>& extra = {}) {
  Program p;
  p.out = logs.string() + ".out";
  p.err = logs.string() + ".err";
  std::vector<std::string> env_text{"BREVANT_ROOT=" + root.string()};
  env_text.insert(env_text.end(), extra.begin(), extra.end());
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
      asan += entry.substr(13) + ":";
    else if (entry.rfind("BREVANT_ROOT=", 0) != 0)
      env_text.push_back(entry);
  }
  env_text.push_back(asan + "detect_leaks=0");
  std::vector<char*> env, argv{const_cast<char*>(program.c_str())};
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_text = args;
  for (std::string& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&p.pid, program.c_str(), &files, nullptr, argv.data(), env.data()) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return p;
}

// True once the program ended (its exit code kept); false while it runs.
inline bool Ended(Program& p) {
  if (p.pid < 0) return true;
  int status = 0;
  if (::waitpid(p.pid, &status, WNOHANG) != p.pid) return false;
  p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  p.pid = -1;
  return true;
}

// Whether a simulated printer serves the parallel port `key` ("LPT1") of
// the runtime root `root`: its device listens there. A job played before it
// does is kept for the port, not printed.
inline bool PortServed(const std::filesystem::path& root, const std::string& key = "LPT1") {
  std::error_code ec;
  return std::filesystem::exists(root / std::filesystem::relative(par::DeviceSocketPath(key), win::RuntimeRoot()), ec);
}

// Waits until the simulated printer `printer`, started in `root`, serves
// its port; false when it ended first or took past a bound a busy machine
// never reaches.
inline bool Serving(Program& printer, const std::filesystem::path& root, const std::string& key = "LPT1") {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!PortServed(root, key)) {
    if (Ended(printer) || std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits up to a minute for the program to end and answers its exit code;
// one that runs on fails the test naming `what`, and is killed.
inline int RunToEnd(Program& p, const std::string& what) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Ended(p)) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << what << " still runs after a minute (its output: " << p.out.string() << ")";
      ::kill(p.pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return p.exit_code;
}

// What processes that ended left under the root's run/: every file but
// those the root keeps for its ports, models and named objects (a port's
// turn lock and note, a model's monitor lock, the named mutexes, events
// and shared memory, the window and message tables, the root's mark,
// change count and range file, and the jobs kept for a port that no
// printer served), and
// but the sockets that live processes listen at. The simulated printers'
// sockets count as live (a printer switched off, killed, leaves its own
// where the next one listens).
inline std::vector<std::string> LeftInRun(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path run = root / "run";
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(run, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    const fs::path name = fs::relative(it->path(), run);
    const std::string folder = name.has_parent_path() ? name.begin()->string() : "";
    const std::string file = name.filename().string();
    const bool plain = it->is_regular_file(ec) && !it->is_symlink(ec);
    const bool kept =
        (it->is_socket(ec) && (folder == "parport" || win::ListenerAt(it->path()))) ||
        (plain && ((folder.empty() && (file == "root-mark" || file == "changes" || file == "file-locks")) || folder == "port-lock" ||
                   folder == "port-turn" || folder == "mutex" || folder == "event" || folder == "shm" ||
                   folder == "section" || folder == "printer" ||
                   (folder == "watcher" && file.find('.') == std::string::npos) || name == "ui/windows" ||
                   name == "ui/messages" || name == "atom/table"));
    if (!kept) left.push_back(name.string());
  }
  return left;
}

inline void Kill(Program& p) {
  if (p.pid <= 0) return;
  ::kill(p.pid, SIGKILL);
  int status = 0;
  ::waitpid(p.pid, &status, 0);
  p.pid = -1;
}

}  // namespace fault_runs
