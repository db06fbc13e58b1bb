// The simulated printer's program, run as a person runs it, with bad files
// and arguments: each ends with a message and an exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/bounded_join.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;

class SimPrinter : public testing_support::RootTest {
 protected:
  ProgramRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-o", (root() / "pages").string()});
    return RunProgram(SIMPRINTER_PATH, args, 256, 20000);
  }
};

TEST_F(SimPrinter, BadInputEndsWithAMessage) {
  const fs::path folder = root() / "folder.prn";
  fs::create_directories(folder);
  const fs::path garbage = root() / "garbage.prn";
  std::ofstream(garbage) << "$\x01\xff\xffnot a command stream";
  const fs::path empty = root() / "empty.prn", fifo = root() / "fifo.prn";
  std::ofstream{empty};
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{folder.string()}, 2, "cannot read " + folder.string() + ": is a folder"},
      {{(root() / "none.prn").string()}, 2, "none.prn: No such file"},
      {{garbage.string()}, 1, "simprinter: "},
      {{empty.string()}, 1, "simprinter: the stream is empty"},
      // Nothing that could block or never end is read.
      {{fifo.string()}, 2, "fifo.prn: is not a regular file"},
      {{"/dev/zero"}, 2, "/dev/zero: is not a regular file"},
      {{"--frobnicate"}, 2, "--frobnicate"},
      {{"--job", "3"}, 2, "--job"},
      {{"--left", "-5", garbage.string()}, 2, "--left"},
      {{garbage.string(), "--port", "LPT1:"}, 2, "not more than one"},
      {{"--drops", "w=1:1,1:1,1:1", garbage.string()}, 2, "simprinter: --drops: unknown ink \"w\""},
      // Serving a parallel port.
      {{"--lpt", "LPT9"}, 2, "--lpt LPT9: not a parallel port"},
      {{"--lpt", "COM1"}, 2, "--lpt COM1: not a parallel port"},
      {{"--lpt", "LPT1", "--jobs", "0"}, 2, "--jobs"},
      {{"--lpt", "LPT1", "--timeout", "-1"}, 2, "--timeout"},
      {{"--lpt", "LPT1", "--timeout", "soon"}, 2, "--timeout"},
      {{"--model", "X"}, 2, "--model requires --lpt"},
      {{"--jobs", "2", garbage.string()}, 2, "--jobs requires --lpt"},
      {{"--lpt", "LPT1", "--pipe", "p"}, 2, "excludes"},
      {{"--lpt", "LPT1", garbage.string()}, 2, "not more than one"},
      {{"--lpt", "LPT1", "--fault", "smoke@2"}, 2, "--fault: \"smoke\" is no fault kind"},
      {{"--lpt", "LPT1", "--fault", "jam@0"}, 2, "--fault: \"0\" is no page number"},
      {{"--fault", "jam@2", garbage.string()}, 2, "--fault requires --lpt"},
      {{"--no-pictures", garbage.string()}, 2, "--no-pictures requires --lpt"},
  };
  // Nobody writes to the pipe: the wait has an end. Its second passes while
  // the other cases run, in a runtime root of its own.
  const fs::path pipe_root = root() / "pipe-root";
  ASSERT_TRUE(fs::create_directories(pipe_root));
  ProgramRun waited;
  std::thread waiting([&] {
    waited = RunProgram("/usr/bin/env",
                        {"BREVANT_ROOT=" + pipe_root.string(), SIMPRINTER_PATH, "-o", (root() / "pipe-pages").string(),
                         "--pipe", "nobody", "--wait", "1"},
                        256, 20000);
  });
  for (const Case& c : cases) {
    const ProgramRun run = Run(c.args);
    SCOPED_TRACE(c.args[0] + "\n" + run.err);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos);
  }
  // Standard input that is not a stream is refused at its first byte, not
  // read to the limit.
  const ProgramRun zeros = RunProgram("/bin/sh", {"-c", std::string(SIMPRINTER_PATH) + " -o " +
                                                            (root() / "pages").string() + " - < /dev/zero"});
  EXPECT_EQ(zeros.exit_code, 1) << zeros.err;
  EXPECT_NE(zeros.err.find("frame does not begin with '$' at offset 0"), std::string::npos) << zeros.err;

  const ProgramRun help = RunProgram(SIMPRINTER_PATH, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--pipe"), std::string::npos);

  waiting.join();
  SCOPED_TRACE("--pipe nobody\n" + waited.err);
  EXPECT_FALSE(waited.timed_out);
  EXPECT_EQ(waited.exit_code, 2);
  EXPECT_NE(waited.err.find("cannot read the pipe nobody: no job came within 1 s"), std::string::npos);
  EXPECT_EQ(waited.err.find("Sanitizer"), std::string::npos);
}

// A printer serving a port ends with the shell that started it, as a
// shell's does when Ctrl-C ends it (its background programs ignore the
// Ctrl-C): it does not wait out its time-out for a host.
TEST_F(SimPrinter, APrinterEndsWithTheShellThatStartedIt) {
  const fs::path err = root() / "printer.err", pid = root() / "printer.pid";
  // The shell ends once the printer serves LPT1 (its socket is there).
  const ProgramRun shell = RunProgram(
      "/bin/sh", {"-c", "'" + std::string(SIMPRINTER_PATH) + "' -o '" + (root() / "pages").string() +
                            "' --lpt LPT1 --timeout 600 2>'" + err.string() + "' & echo $! >'" + pid.string() +
                            "'; for i in $(seq 1200); do [ -n \"$(find '" + (root() / "run").string() +
                            "' -type s -name '*LPT1*' 2>/dev/null)\" ] && exit 0; sleep 0.05; done; exit 1"});
  ASSERT_EQ(shell.exit_code, 0) << "the printer never served LPT1: " << shell.err;
  auto said = [&] {
    std::ifstream in(err);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string ended = "simprinter: LPT1: 0 of 1 jobs ended; the program that started the printer (process ";
  const bool came = testing_support::Within([&] { return said().find(ended) != std::string::npos; },
                                            std::chrono::seconds(60));
  EXPECT_TRUE(came) << "the printer did not end with its shell: " << said();
  if (!came) {
    std::ifstream in(pid);
    pid_t printer = 0;
    if (in >> printer && printer > 0) ::kill(printer, SIGKILL);
  }
  EXPECT_EQ(said().find("Sanitizer"), std::string::npos) << said();
}

}  // namespace
