/*
 * Forks a child that gives up root for an unprivileged account, runs the step there and hands its
 * answer back as the exit code. The parent polls for that end under a time limit and turns other
 * endings into nullopt with a reason.
 */
#include "platform/testing/other_user.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/testing/bounded_join.h"

namespace testing_support {

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

}  // namespace

std::optional<int> RunAsOtherUser(const std::function<int()>& step, std::string* why) {
  if (::geteuid() != 0) {
    *why = "the tests do not run as root, so they cannot act as another user";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    *why = "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    // Group first: once the user is dropped, the group cannot be.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0 ||
        ::geteuid() != kOtherUser)
      std::_Exit(255);
    // An exit status holds eight bits, so an answer of 256 arrives as 0.
    std::_Exit(step() & 0xff);
  }
  int status = 0;
  // WNOHANG keeps each look from blocking, so that Within's limit can apply.
  const bool ended = Within([&] {
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    return r == child || (r < 0 && errno != EINTR);
  });
  // SIGKILL cannot be caught; the blocking wait after it reaps the child.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    *why = "the other user's step did not end within a minute";
    return std::nullopt;
  }
  if (!WIFEXITED(status)) {
    *why = "the other user's step ended by signal " + std::to_string(WTERMSIG(status));
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == 255) {
    *why = "the child could not become user 65534";
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

}  // namespace testing_support
