// Arguments a program cannot take: each row is a program of the build run
// as a person runs it, with the exit code and a word of the message that
// names what was wrong. Where the program's callers fix its answer (the
// exit code a caller reads), the code stays and the message is added.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/spooler/printer_drivers.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/registry.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;

class ProgramArguments : public testing_support::RootTest {};

// A program that goes on after its message (as its callers expect) is
// ended by the test once it says on standard output that it runs on.
constexpr int kRuns = -1;
constexpr char kRunsOn[] = "Ctrl-C ends it";

struct Row {
  std::string program;             // in the printer-driver directory, or a path
  std::vector<std::string> args;   // "$OUT" is a fresh folder of the test
  int exit;                        // or kRuns
  std::string message;             // a part of what it writes on standard error
};

TEST_F(ProgramArguments, EachBadArgumentIsNamedWithItsExitCode) {
  const std::string out = (root() / "out").string();
  // The build's own tool: a resource script with its item table, and an
  // output folder whose first stream's place is taken by a folder.
  const std::string streams = (testing_support::BuildDriversDir().parent_path() / "host" / "printer_streams").string();
  const fs::path script = root() / "module.rc";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(script, "data 100 101 hex \"00 00 64 00 00 00 00 00\"\n")));
  fs::create_directories(root() / "taken" / "100.bin");
  const std::string taken = (root() / "taken").string();
  const fs::path empty_stream = root() / "empty.prn";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(empty_stream, "")));
  const std::string prnadmin = (testing_support::BuildDriversDir().parent_path() / "host" / "prnadmin").string();
  // A resource script that is a module, and one whose word would steer the
  // terminal: named escaped, never echoed.
  const std::string rescomp = (testing_support::BuildDriversDir().parent_path() / "host" / "rescomp").string();
  const fs::path binary = root() / "module.res", steering = root() / "steering.rc";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(binary, std::string("RES\0\x01\x89\x1b[2J", 10))));
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(steering, "string 1 \"a\"\n\x1b[31mred\xff\n")));
  const Row rows[] = {
      {"watcher", {"garbage"}, 0, "\"garbage\" names no installed printer or model"},
      {"watcher", {"LPT1:,No Such Printer"}, 0, "\"LPT1:,No Such Printer\" names no installed printer"},
      // Its callers read 0; a person reads why nothing shows.
      {"watcher", {}, 0, "no printer of a model it watches is installed on the runtime root " + root().string()},
      {"lnkclean", {}, 0, "no command line (/I STARTUP WORD ID [ID ...]): nothing is removed"},
      {rescomp, {binary.string(), out}, 1, binary.string() + " is no resource script: it holds binary data"},
      {rescomp, {steering.string(), out}, 1, steering.string() + ":2: \"\\x1b[31mred\\xff\" is no statement"},
      {"setup", {}, 0, "cvkins.cfg is missing: nothing was copied"},
      {"jobmate", {"No Such Model"}, kRuns, "\"No Such Model\" is no known printer model"},
      {"porthost", {}, 2, "not by hand"},
      {"demo", {out, "--media", "0x9999"}, 2, "--media 0x9999 is no media of the CV Brevant B87 Printer"},
      {"demo", {out, "--media", "0x99999"}, 2, "\"0x99999\" is not a media word"},
      {prnadmin, {"add", "Nowhere", "LPT1:", "No Such Model"}, 2,
       "the driver \"No Such Model\" names no printer model that DRVSHIM.DLL knows: nothing was added"},
      {streams, {"/dev/zero", out}, 1, "/dev/zero: is not a regular file"},
      {streams, {script.string(), taken}, 1, "cannot write " + taken + "/100.bin: is a folder"},
      // The stream after a look of the drops is the stream, not a second look.
      {"simprinter", {"--drops", "cmy=1:1,1:1,1:1", empty_stream.string()}, 1, "the stream is empty"},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const std::string& a : row.args) args += " " + a;
    SCOPED_TRACE(row.program + args);
    const ProgramRun run = RunProgram(testing_support::BuildDriversDir() / row.program, row.args, 512, 60000,
                                      row.exit == kRuns ? kRunsOn : "");
    if (row.exit == kRuns) {
      EXPECT_TRUE(run.timed_out) << run.exit_code;
      EXPECT_NE(run.out.find(kRunsOn), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.exit_code, row.exit) << run.err;
    }
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  }
  // The refused printer and the driver entered for it are gone again.
  EXPECT_EQ(RunProgram(prnadmin, {"list"}).out.find("Nowhere"), std::string::npos);
  for (const std::u16string& driver : win::Registry::SubKeys(u"HKEY_LOCAL_MACHINE", spl::kDriversKey))
    EXPECT_NE(driver, u"No Such Model");
}

// A printer refused for its model, added as a fresh root's first, was its
// default for a moment: the root names no default printer after it.
TEST_F(ProgramArguments, APrinterRefusedForItsModelLeavesNoDefaultBehind) {
  const fs::path fresh = root() / "fresh";
  const fs::path prnadmin = testing_support::BuildDriversDir().parent_path() / "host" / "prnadmin";
  const ProgramRun run = RunProgram("/bin/sh", {"-c", "BREVANT_ROOT='" + fresh.string() + "' exec '" +
                                                          prnadmin.string() + "' add Nowhere LPT1: 'No Such Model'"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(win::ProfileGet(fresh / "windows" / "WIN.INI", u"windows", u"device"), std::nullopt);
}

// A runtime root that other users could change is refused with the reason,
// not with a spooler error number.
TEST_F(ProgramArguments, TheDemoNamesWhyItRefusesARoot) {
  const fs::path foreign = root() / "foreign";
  fs::create_directories(foreign / "drivers");
  ASSERT_EQ(::chmod(foreign.c_str(), 0777), 0);
  const fs::path demo = testing_support::BuildDriversDir() / "demo";
  const ProgramRun run = RunProgram(
      "/bin/sh", {"-c", "BREVANT_ROOT=" + foreign.string() + " exec " + demo.string() + " " + (root() / "out").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("can be written by other users"), std::string::npos) << run.err;
}

// A program that needs what a printer's installation brings, on a root
// where none was installed, says to add one rather than naming a module
// the add would have brought.
TEST_F(ProgramArguments, ProgramsThatNeedAPrinterSayToAddOne) {
  const fs::path fresh = root() / "fresh", job = root() / "job.prn";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(job, "$")));
  const fs::path drivers = testing_support::BuildDriversDir(), host = drivers.parent_path() / "host";
  const struct {
    fs::path program;
    std::string args;
    int exit;
  } rows[] = {{drivers / "jobmate", "", 1}, {drivers / "confview", "", 1},
              {host / "langmon", " --job '" + job.string() + "' --port LPT1", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program.string());
    const ProgramRun run = RunProgram(
        "/bin/sh", {"-c", "BREVANT_ROOT='" + fresh.string() + "' exec '" + row.program.string() + "'" + row.args});
    EXPECT_EQ(run.exit_code, row.exit) << run.err;
    EXPECT_NE(run.err.find("no printer is installed on the runtime root " + fresh.string() + ": prnadmin add installs one"),
              std::string::npos)
        << run.err;
  }
}

// Every program of the build, those of the printer-driver directory and
// the host tools, each with a command line it takes (its required
// arguments, in files of the test that need not exist): a program of the
// build missing here fails, so that none is passed over.
struct Taken {
  const char* program;
  std::vector<std::string> args;  // "@NAME": the file NAME of the test
};
const Taken kPrograms[] = {
    // The printer-driver directory.
    {"confview", {}},
    {"custset", {"180"}},
    {"demo", {"@out"}},
    {"jobmate", {"CV Brevant B87 Printer"}},
    {"lanagent", {"VGL:Daemon"}},
    {"lnkclean", {"/I", "STARTUP", "W", "1"}},
    {"porthost", {"--chanlink"}},
    {"setup", {}},
    {"simprinter", {"@job.prn"}},
    {"watcher", {"LPT1:,Office"}},
    {"watchtsk", {"res,1,LPT1:,Office,1,150,0"}},
    // The host tools.
    {"dotscrn_tables", {"@out.res"}},
    {"halftone2png", {"@in.png", "@out"}},
    {"ipp2png", {"@in.ipp", "@out.png"}},
    {"langmon", {"--job", "@job.prn"}},
    {"modcap_check", {"@in.cvc"}},
    {"modcapc", {"@in.json", "@out.cvc"}},
    {"printer_streams", {"@in.rc", "@out"}},
    {"prnadmin", {"add", "Office", "LPT1:", "CV Brevant B87 Printer"}},
    {"refina2png", {"@in.png", "@out.png"}},
    {"rescomp", {"@in.rc", "@out.res"}},
    {"teststmp_fontgen", {"@in.txt", "@out.cpp"}},
    {"upscale_paramgen", {"@out.cpp"}},
};

// Each answers --help with its usage on standard output and exit 0: the
// usage names the program by its own name (not by the path it was started
// by), and the help says the exit code 2 with which it refuses an option
// it does not know. Such an option is named, with exit 2, wherever it
// stands: alone, before or after the arguments, and with the last of them
// missing (the option is named, not the missing argument).
TEST_F(ProgramArguments, EveryProgramAnswersHelpAndNamesAnUnknownOption) {
  const fs::path drivers = testing_support::BuildDriversDir();
  std::map<std::string, fs::path> built;
  for (const fs::path& folder : {drivers, drivers.parent_path() / "host"})
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const bool runnable = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (entry.is_regular_file() && runnable && !name.ends_with(".so")) built[name] = entry.path();
    }
  for (const Taken& taken : kPrograms) {
    SCOPED_TRACE(taken.program);
    const auto found = built.find(taken.program);
    ASSERT_NE(found, built.end()) << "not in the build's folders";
    const fs::path program = found->second;
    built.erase(found);
    // Started by its path, as a person types it: the usage still names it.
    const ProgramRun help = RunProgram("/bin/sh", {"-c", "exec \"$0\" --help", program.string()}, 512, 10000);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_TRUE(std::regex_search(help.out, std::regex(std::string("[Uu]sage: ") + taken.program + "[ \n]")))
        << help.out;
    // "Exit codes: 0 when ..., 2 for a command line it does not take."
    EXPECT_TRUE(std::regex_search(help.out, std::regex("[Ee]xit (code|status)[^]*\\b2\\b")))
        << "the help does not say its exit code 2:\n" << help.out;
    std::vector<std::string> args;
    for (const std::string& a : taken.args) args.push_back(a[0] == '@' ? (root() / a.substr(1)).string() : a);
    const std::string kOption = "--no-such-flag";
    std::vector<std::vector<std::string>> lines = {{kOption}};
    if (!args.empty()) {
      lines.push_back(args);
      lines.back().insert(lines.back().begin(), kOption);
      lines.push_back(args);
      lines.back().push_back(kOption);
      lines.push_back(args);
      lines.back().back() = kOption;
    }
    for (const std::vector<std::string>& line : lines) {
      std::string shown;
      for (const std::string& a : line) shown += " " + a;
      SCOPED_TRACE(shown);
      const ProgramRun refused = RunProgram(program, line, 512, 10000);
      EXPECT_FALSE(refused.timed_out);
      EXPECT_EQ(refused.exit_code, 2) << refused.err;
      EXPECT_NE(refused.err.find(kOption), std::string::npos) << refused.err;
    }
  }
  for (const auto& [name, path] : built) ADD_FAILURE() << path << " is a program of the build missing from the table";
}

}  // namespace
