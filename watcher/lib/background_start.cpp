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

constexpr char kUp = 'U', kWaiting = 'W';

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
    // Out of the terminal's job control before it writes a word: a
    // background start under `stty tostop` is never stopped for it.
    ::setsid();
    ::close(link[0]);
    *own_end = link[1];
    return std::nullopt;
  }
  ::close(link[1]);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kUpWaitSeconds);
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
    if (got == 1 && said == kWaiting) {
      end = std::chrono::steady_clock::now() + std::chrono::seconds(kUpWaitSeconds);
      got = -1;
      continue;
    }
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

void TellStarterWaiting(int link) {
  if (link < 0) return;
  const char waiting = kWaiting;
  if (::send(link, &waiting, 1, MSG_NOSIGNAL) < 0) {
    // The starter has gone: nobody waits.
  }
}

namespace {

// Output to a terminal goes on there, as a background job's does (what a
// status dialog says, say); a pipe or file is let go, so that a `$(...)`
// around the start returns, and the programs the monitor starts hold none.
void LetStreamsGo() {
  std::fflush(nullptr);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 0; fd < 3; ++fd)
    if (fd == 0 || !::isatty(fd)) ::dup2(null, fd);
  if (null > 2) ::close(null);
}

}  // namespace

void DetachKeepingStarter(int link, StarterStreams* kept) {
  if (link < 0) return;
  std::fflush(nullptr);
  kept->out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  kept->err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  LetStreamsGo();
  TellStarterWaiting(link);
}

void TellStarterUp(int* link, StarterStreams* kept) {
  if (kept) {
    for (int* fd : {&kept->out, &kept->err}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  if (*link < 0) return;
  LetStreamsGo();
  const char up = kUp;
  if (::send(*link, &up, 1, MSG_NOSIGNAL) < 0) {
    // The starter has gone: the monitor runs on all the same.
  }
  ::close(*link);
  *link = -1;
}

}  // namespace watcher
