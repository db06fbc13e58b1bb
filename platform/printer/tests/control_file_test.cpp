// The control file as a script writes it: each write acts, in order, and
// a clear is never lost.
#include "platform/printer/control_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/root_fixture.h"

namespace {

namespace fs = std::filesystem;
using printer::Bit;
using printer::ControlFile;
using printer::Fault;
using printer::Faults;

class ControlFileTest : public testing_support::RootTest {
 protected:
  void Write(const std::string& text) { std::ofstream(path) << text; }
  // Polls as the printer's loop does, up to a bound, until it answers.
  std::optional<Faults> Next(ControlFile& c, Faults shown) {
    for (int i = 0; i < 50; ++i)
      if (std::optional<Faults> f = c.Poll(shown, 20, &problem)) return f;
    return std::nullopt;
  }
  // The text written last is read and answers nothing. Its write is waiting
  // for the watch when the first poll begins, so that poll reads it; a
  // second look finds nothing more either.
  bool Quiet(ControlFile& c, Faults shown) {
    if (c.Poll(shown, 1000, &problem)) return false;
    return !c.Poll(shown, 20, &problem);
  }
  void SetUp() override {
    RootTest::SetUp();
    path = root() / "ctl";
  }
  fs::path path;
  std::string problem;
};

TEST_F(ControlFileTest, ANewEmptyFileLoadsPaperAndTheSameTextWrittenAgainCounts) {
  ControlFile c(path);
  ASSERT_EQ(c.error(), "");
  EXPECT_FALSE(c.clear_at_start());
  EXPECT_EQ(c.Poll(0, 0, &problem), std::nullopt) << "no file, no fault";
  const Faults out = Bit(Fault::PaperOut);
  Write("");  // made anew while the paper is out
  EXPECT_EQ(Next(c, out), Faults{0});
  Write("jam");
  EXPECT_EQ(Next(c, 0), Bit(Fault::PaperJam));
  Write("");
  EXPECT_EQ(Next(c, Bit(Fault::PaperJam)), Faults{0});
  // The printer meets the jam again by itself; the same empty text written
  // again clears it again.
  Write("");
  EXPECT_EQ(Next(c, Bit(Fault::PaperJam)), Faults{0});
  Write("paper-out; cover-open");
  EXPECT_EQ(Next(c, 0), out | Bit(Fault::CoverOpen));
  EXPECT_EQ(problem, "");
}

TEST_F(ControlFileTest, AClearWrittenBeforeTheFaultComesClearsItWhenItComes) {
  ControlFile c(path);
  Write("");
  EXPECT_TRUE(Quiet(c, 0)) << "nothing to clear yet";
  // The planned fault comes: the clear written ahead sees to it, once.
  EXPECT_EQ(c.Poll(Bit(Fault::PaperOut), 0, &problem), Faults{0});
  EXPECT_EQ(c.Poll(Bit(Fault::PaperJam), 0, &problem), std::nullopt);
  // A fault written after the clear replaces it.
  Write("");
  EXPECT_TRUE(Quiet(c, 0));
  Write("jam");
  EXPECT_EQ(Next(c, 0), Bit(Fault::PaperJam));
  EXPECT_EQ(c.Poll(Bit(Fault::PaperJam), 0, &problem), std::nullopt);
}

// A person who clears ahead may write the file before the printer starts
// (a script's lines run at once): that write counts as any other, and
// clears the fault when it comes, once.
TEST_F(ControlFileTest, AClearWrittenBeforeThePrinterStartsClearsTheFaultWhenItComes) {
  for (const char* clear : {"", "ready"}) {
    SCOPED_TRACE(clear);
    Write(clear);
    ControlFile c(path);
    EXPECT_TRUE(c.clear_at_start()) << "the printer says so at its start";
    EXPECT_EQ(c.Poll(0, 0, &problem), std::nullopt) << "nothing to clear yet";
    EXPECT_EQ(c.Poll(Bit(Fault::PaperOut), 0, &problem), Faults{0});
    EXPECT_EQ(c.Poll(Bit(Fault::PaperJam), 0, &problem), std::nullopt);
  }
  // The fault already shown as the file is first read is cleared then.
  ControlFile late(path);
  EXPECT_EQ(late.Poll(Bit(Fault::CoverOpen), 0, &problem), Faults{0});
  EXPECT_EQ(problem, "");
}

TEST_F(ControlFileTest, TheStartTextIsTheStateAndBadTextsChangeNothing) {
  Write("cover-open");
  ControlFile c(path);
  EXPECT_FALSE(c.clear_at_start()) << "a fault, not a clear";
  EXPECT_EQ(c.Poll(0, 0, &problem), Bit(Fault::CoverOpen));
  Write("smoke");
  EXPECT_TRUE(Quiet(c, Bit(Fault::CoverOpen)));
  EXPECT_NE(problem.find("\"smoke\" is no fault kind"), std::string::npos) << problem;
  // A FIFO put in the file's place is refused, never waited on.
  fs::remove(path);
  problem.clear();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  {
    ControlFile fifo(path);
    EXPECT_EQ(fifo.Poll(0, 0, &problem), std::nullopt);
    EXPECT_NE(problem.find("is not a regular file"), std::string::npos) << problem;
  }
  ControlFile nowhere(root() / "none" / "ctl");
  EXPECT_NE(nowhere.error().find("cannot watch its folder"), std::string::npos) << nowhere.error();
}

}  // namespace
