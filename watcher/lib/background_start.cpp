#include "watcher/lib/background_start.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace watcher {

namespace {

constexpr char kUp = 'U';

// The code the child ended with, as a shell reports it.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

std::optional<int> StartInBackground(int* own_end) {
  *own_end = -1;
  int link[2];
  // A socket, not a pipe: a child that outlives its starter is told of it
  // by an error, not a signal. Close-on-exec: no program started holds it.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(link[0]);
    ::close(link[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(link[0]);
    *own_end = link[1];
    return std::nullopt;
  }
  ::close(link[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kUpWaitSeconds);
  char said = 0;
  ssize_t got = -1;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd pf{link[0], POLLIN, 0};
    const int r = ::poll(&pf, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got = ::recv(link[0], &said, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  ::close(link[0]);
  if (got == 1 && said == kUp) return 0;
  if (got < 0 || (got == 1 && said != kUp)) {
    std::fprintf(stderr,
                 "watcher: the status monitor (process %d) is not up after %u s: it may still come up in the "
                 "background; \"watcher KillAll\" ends it\n",
                 static_cast<int>(child), kUpWaitSeconds);
    return 4;
  }
  // The child ended without being up: a second start, or a start that
  // ended; it said why itself.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 1;
  return ExitCode(status);
}

void TellStarterUp(int* link) {
  if (*link < 0) return;
  std::fflush(nullptr);
  // Output to a terminal goes on there, as a background job's does (what
  // its control task says of a printout, say); a pipe or file is let go,
  // so that a `$(...)` around the start returns.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd < 3; ++fd)
      if (fd == 0 || !::isatty(fd)) ::dup2(null, fd);
    if (null > 2) ::close(null);
  }
  ::setsid();
  const char up = kUp;
  if (::send(*link, &up, 1, MSG_NOSIGNAL) < 0) {
    // The starter has gone: the monitor runs on all the same.
  }
  ::close(*link);
  *link = -1;
}

}  // namespace watcher
