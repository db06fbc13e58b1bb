#pragma once
// Counts the system calls one piece of work makes, without strace or any
// privilege beyond tracing one's own child: the work runs in a forked
// child, whose every thread the parent traces (threads the work starts
// included) from the moment the child says it is ready until it ends.
// Processes the work starts are not counted: they are programs of their own.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace bench {

struct SyscallCount {
  long calls = -1;  // -1 when the child could not be traced or failed
  std::string error;
};

namespace detail {

inline bool ReadByte(int fd, char* c) { return ::read(fd, c, 1) == 1; }
inline void WriteByte(int fd, char c) { (void)!::write(fd, &c, 1); }

// Attaches to every thread of pid and stops it; false when one cannot be.
inline bool SeizeAll(pid_t pid) {
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, reinterpret_cast<void*>(options)) != 0) return false;
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return false;
  }
  return !ec;
}

}  // namespace detail

// Runs prepare() and then work() in a child; counts the calls of work()
// (and of the child's ending). Each answers false with a reason on failure.
// Call it before the process starts threads of its own: only the calling
// thread goes on in the child.
inline SyscallCount CountSyscalls(const std::function<bool(std::string*)>& prepare,
                                  const std::function<bool(std::string*)>& work) {
  SyscallCount result;
  int ready[2], go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) {
    result.error = "no pipe";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.error = "no fork";
    return result;
  }
  if (pid == 0) {
    std::string why;
    const bool prepared = prepare(&why);
    if (!prepared) std::fprintf(stderr, "the work cannot be prepared: %s\n", why.c_str());
    detail::WriteByte(ready[1], prepared ? 'r' : 'x');
    char c = 0;
    if (!prepared || !detail::ReadByte(go[0], &c) || c != 'g') ::_exit(2);
    if (work(&why)) ::_exit(0);
    std::fprintf(stderr, "the work failed: %s\n", why.c_str());
    ::_exit(1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  if (!detail::ReadByte(ready[0], &c) || c != 'r') {
    ::waitpid(pid, nullptr, 0);
    result.error = "the child could not prepare the work";
    return result;
  }
  if (!detail::SeizeAll(pid)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    result.error = "the child cannot be traced";
    return result;
  }
  detail::WriteByte(go[1], 'g');
  long calls = 0;
  int child_status = -1;
  for (;;) {
    int status = 0;
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == pid) child_status = status;
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    const int event = status >> 16;
    int deliver = 0;
    if (sig == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY)
        ++calls;
    } else if (event == PTRACE_EVENT_STOP) {
      // The stop asked for at attach, or a new thread's first stop.
    } else if (event == 0) {
      deliver = sig;  // a signal meant for the child
    }
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  ::close(ready[0]);
  ::close(go[1]);
  if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) {
    result.error = "the work failed";
    return result;
  }
  result.calls = calls;
  return result;
}

}  // namespace bench
