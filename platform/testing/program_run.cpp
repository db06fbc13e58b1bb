/*
 * Forks a child whose output goes to two files in a fresh temporary folder, polls it until it
 * ends, passes its deadline or prints an awaited text, then reads the files back and removes the
 * folder. Files instead of pipes let the child write much without blocking on a reader. How memory
 * is bounded is settled at compile time.
 */
#include "platform/testing/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      size_t memory_mb, int timeout_ms, const std::string& until_out) {
  ProgramRun run;
  std::error_code temp_error;
  std::string dir_template = (std::filesystem::temp_directory_path(temp_error) / "program-run-XXXXXX").string();
  // A failure here returns the run as it was initialised: exit code -1 and no output.
  if (temp_error || ::mkdtemp(dir_template.data()) == nullptr) return run;
  const std::filesystem::path dir = dir_template;
  const std::string out_path = (dir / "out").string(), err_path = (dir / "err").string();

  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are made.
  std::vector<std::string> argv_text = {program.filename().string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, which must not grow from here on: a reallocation would leave
  // them dangling.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e != nullptr; ++e) {
    // Inherited sanitizer options are gathered instead of passed on, so that the limits added
    // below stand last: a later option overrides an earlier one.
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
      asan += std::string(*e + 13) + ":";
    else
      env_text.push_back(*e);
  }
  const std::string mb = std::to_string(memory_mb);
  asan += "max_allocation_size_mb=" + mb + ":hard_rss_limit_mb=" + mb + ":detect_leaks=0";
  if (kAddressSanitizer) env_text.push_back(asan);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Widened before the shift from megabytes to bytes: 512 becomes 536870912.
  const rlimit limit{rlim_t{memory_mb} << 20, rlim_t{memory_mb} << 20};
  const std::string path = program.string();

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 tells of a failed set-up and 127 of a failed execve, as shells use them.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (!kAddressSanitizer && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid > 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0) {
      // The file is read from its start at each look, so a text that arrived in several writes is
      // still found.
      const bool said = !until_out.empty() && Slurp(out_path).find(until_out) != std::string::npos;
      if (said || std::chrono::steady_clock::now() >= deadline) {
        run.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // Lets the killed child take the exit code path below: SIGKILL is 9, so it reports 137.
        done = pid;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == pid) run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = Slurp(out_path);
  run.err = Slurp(err_path);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return run;
}

}  // namespace testing_support
