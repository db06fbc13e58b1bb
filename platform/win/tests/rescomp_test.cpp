// The resource compiler on scripts with faults: each error names the
// script, the line and what was wrong with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/png/tests/png_samples.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;

// Runs the compiler as a separate program on small scripts in the test's root folder and judges it
// by exit code, error text and the files it leaves. Scripts given as text go through Compile,
// which overwrites s.rc and names s.res as output on every call, so the calls of one test share
// both names. Tests that need other paths or switches call RunProgram directly. A file that a
// script names, such as a picture or an include, has to be in the root before Compile runs.
class ResComp : public testing_support::RootTest {
 protected:
  ProgramRun Compile(const std::string& script) {
    // The stream is a temporary that closes at the end of this statement, so the script is fully
    // written before the compiler starts.
    std::ofstream(root() / "s.rc") << script;
    return RunProgram(RESCOMP_PATH, {(root() / "s.rc").string(), (root() / "s.res").string()}, 256);
  }
};

TEST_F(ResComp, EachFaultIsNamed) {
  std::ofstream(root() / "huge.png", std::ios::binary) << png_samples::HeaderOnly(30000, 30000);
  fs::create_directories(root() / "folder");
  struct Case {
    const char* script;
    // A part of the error text, looked up with find: what stands before or after it may vary. For
    // the folder case it stops after the line number, leaving the reason open.
    const char* says;
  };
  // Some cases sit right on an edge: the cursor's picture "aa" has columns 0 and 1, so hot spot
  // 2,0 is one past the last. A menu and raw data clash when type and id agree, as menu 4 and data
  // 4 4 do.
  const Case cases[] = {
      {"string 1 \"ok\"\nstrung 2 \"x\"\n", "s.rc:2: \"strung\" is no statement"},
      {"string x \"text\"\n", "s.rc:1: expected a number from 0 to 4294967295, found \"x\""},
      {"string 1 text\n", "s.rc:1: expected a quoted text, found \"text\""},
      {"string 1 \"open\n", "s.rc:1: the quoted text has no closing quote"},
      {"string 1 \"a\" more\n", "s.rc:1: expected the end of the line, found \"more\""},
      {"data 5 1 hex \"0A B\"\n", "s.rc:1: the hex text is not pairs of hex digits"},
      {"data 5 1 file \"none.bin\"\n", "s.rc:1: cannot read"},
      {"data 5 1 file \"folder\"\n", "s.rc:1: " },
      {"data 5 1 text \"x\"\n", "s.rc:1: expected hex or file after the id"},
      {"bitmap 1 file \"huge.png\"\n", "s.rc:1: cannot read the picture"},
      {"bitmap 1 pixels\ncolour a FF0000\n| ab\nend\n", "s.rc:3: no colour was given for 'b'"},
      {"dialog 1 0 0 10 10\ncaption \"x\"\n", "the dialog that begins on line 1 has no \"end\""},
      {"dialog 1 0 0 10 10\nstyle WS_NOTHING\nend\n", "s.rc:2: \"WS_NOTHING\" is no style name or number"},
      {"cursor 3 2 0 pixels\ncolour a FF0000\n| aa\nend\n", "the hot spot 2,0 lies outside the 2 x 1 picture"},
      {"cursor 3 pixels\n", "s.rc:1: expected a number"},
      {"menu 1\nitem 5 \"x\" bold\nend\n", "s.rc:2: \"bold\" is not grayed, disabled or checked"},
      {"include \"none.rc\"\n", "s.rc:1: cannot read"},
      {"string 7 \"a\"\nstring 8 \"b\"\nstring 7 \"c\"\n", "s.rc:3: resource 7 of type 6 is defined twice, first at s.rc:1"},
      {"menu 4\nend\ndata 4 4 hex \"00\"\n", "s.rc:3: resource 4 of type 4 is defined twice, first at s.rc:1"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Compile(c.script);
    SCOPED_TRACE(std::string(c.script) + "\n" + run.err);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos);
    // The specific message must not come with this general one.
    EXPECT_EQ(run.err.find("cannot read this line"), std::string::npos);
    // A sanitizer's report fails the case even when the expected message was printed too.
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos);
  }
  // The picture claims 30000 x 30000 pixels in a few bytes.
  EXPECT_NE(Compile("icon 1 file \"huge.png\"\n").err.find("more than the limit of 4096"), std::string::npos);

  // A bad switch exits with 2, apart from the 1 of a faulty script.
  EXPECT_EQ(RunProgram(RESCOMP_PATH, {"--frobnicate", "a", "b"}).exit_code, 2);
  const ProgramRun help = RunProgram(RESCOMP_PATH, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("SCRIPT"), std::string::npos);
  // The relative path is looked up in the test's own working folder, not in the root.
  EXPECT_FALSE(fs::exists("--help"));
}

// Scripts that include each other several times over would be compiled
// without end (here 4^7 times): their number is bounded.
TEST_F(ResComp, IncludesAreBounded) {
  // No script includes itself, so only a count can stop this: s.rc names l1.rc twice and six
  // levels multiply by four, which would open l7.rc 2 * 4^6 = 8192 times.
  for (int level = 1; level <= 7; ++level) {
    std::ofstream rc(root() / ("l" + std::to_string(level) + ".rc"));
    for (int i = 0; level < 7 && i < 4; ++i) rc << "include \"l" << level + 1 << ".rc\"\n";
    rc << "# level " << level << "\n";
  }
  const ProgramRun run = Compile("include \"l1.rc\"\ninclude \"l1.rc\"\nstring 1 \"x\"\n");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("more than 256 scripts are included"), std::string::npos) << run.err;
}

// What sits at the names the compiler is given: only a regular file is
// read or replaced; nothing else blocks it, grows it or is taken away.
TEST_F(ResComp, ReadsAndReplacesOnlyRegularFiles) {
  // A fifo without a writer blocks a plain open for reading, so a compiler that did not check
  // first would hang here.
  const fs::path fifo = root() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(root() / "out.res");
  std::ofstream(root() / "good.rc") << "string 1 \"x\"\n";
  const std::string good = (root() / "good.rc").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{fifo.string(), (root() / "a.res").string()}, "is not a regular file"},
      {{"/dev/zero", (root() / "a.res").string()}, "is not a regular file"},
      {{root().string(), (root() / "a.res").string()}, "is a folder"},
      {{good, fifo.string()}, "is not a regular file"},
      {{good, (root() / "out.res").string()}, "is a folder"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(RESCOMP_PATH, c.args, 256, 20000);
    SCOPED_TRACE(c.args[0] + " -> " + c.args[1] + "\n" + run.err);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(root() / "out.res"));
  // Three cases name a.res as output for an unusable input, so none may create it. This has to be
  // checked before the test writes a.res itself below.
  EXPECT_FALSE(fs::exists(root() / "a.res"));
  EXPECT_NE(Compile("include \"fifo\"\n").err.find("fifo: is not a regular file"), std::string::npos);
  // A script of comments alone has no faulty line, yet is still an error.
  EXPECT_NE(Compile("# nothing\n").err.find("s.rc defines no resource"), std::string::npos);

  // A file at the output is replaced whole; only the compiler's own
  // temporary came and went beside it.
  std::ofstream(root() / "a.res") << "old";
  ASSERT_EQ(RunProgram(RESCOMP_PATH, {good, (root() / "a.res").string()}).exit_code, 0);
  // "old" is 3 bytes long, so a larger file shows that new content took its place.
  EXPECT_GT(fs::file_size(root() / "a.res"), 3u);
  // The dot after "res" matters: a.res and out.res pass, while a leftover with a further suffix
  // fails.
  for (const auto& e : fs::directory_iterator(root()))
    EXPECT_EQ(e.path().filename().string().find(".res."), std::string::npos) << e.path();
}

}  // namespace
