// The trace module: settings from "iodbg.ini", trace and data lines, and
// where they go when the named files cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "io/common/log_file.h"
#include "io/common/trace.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/drives.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace {

using testing_support::RootTest;
namespace fs = std::filesystem;

// Changes the stored profile only; Trace() shows the new value after the next ReadDebugSettings. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void SetDebug(std::u16string_view key, std::u16string_view value) {
  ASSERT_EQ(win::ProfileSet(win::ProfilePath(u"iodbg.ini"), u"DebugMsg", key, value), win::Status::Ok);
}

// Binary mode keeps "\r\n" as written, so tests can compare line ends. A missing file reads as an
// empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of text, each without its leading ids ("%08lX/%08lX  "); "?"
// stands for a line that lacks them.
std::string WithoutIds(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    // Two ids of 8 digits and the slash take 17 characters and the two blanks end at 19, where the
    // line's own text starts.
    bool ids = line.size() >= 19 && line[8] == '/' && line.substr(17, 2) == "  ";
    for (size_t i = 0; i < 17 && ids; ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      // The ids are printed with %08lX, so lowercase hex digits count as a mismatch; index 8 is
      // the slash tested above.
      if (i != 8) ids = std::isxdigit(c) && !std::islower(c);
    }
    out += ids ? line.substr(19) : "?";
    at = end;
  }
  return out;
}

// Parsing stops at the first character that is not a digit, so "0x10" yields the 0 before the x.
// 65537 is one past the 16-bit range plus one and wraps to 1.
TEST(ParseDecimal, TakesTheLeadingDigitsInSixteenBits) {
  EXPECT_EQ(io::ParseDecimal("16"), 16);
  EXPECT_EQ(io::ParseDecimal("0x10"), 0);
  EXPECT_EQ(io::ParseDecimal("12abc"), 12);
  EXPECT_EQ(io::ParseDecimal(""), 0);
  EXPECT_EQ(io::ParseDecimal("65537"), 1);
}

TEST_F(RootTest, FlagsAndDataLevelAreTheSumsOfTheirLists) {
  struct Case {
    const char16_t* value;
    uint16_t flags;
  } cases[] = {{u"1+2+4", 7}, {u"16,64", 80}, {u"0x10", 0}, {u"1 2,4+8", 15}, {u"", 0}, {u"65535+2", 1}};
  // Blanks, '+' and ',' may be mixed in one list, as in "1 2,4+8" for 15. The sum wraps like a
  // single number does: 65535 + 2 = 65537, which is kept as 1.
  for (const auto& c : cases) {
    SetDebug(u"VCM", c.value);
    io::ReadDebugSettings("VCM");
    EXPECT_EQ(io::Trace().flags, c.flags) << win::ToUtf8(c.value);
  }
  SetDebug(u"LogDataLevel", u"4 8");
  io::ReadDebugSettings("MLC");  // another library's key: VCM's list is not its own
  EXPECT_EQ(io::Trace().flags, 0);
  // The data level is read from the same entry whichever key is passed, unlike the flags.
  EXPECT_EQ(io::Trace().data_level, 12);
  EXPECT_EQ(io::Trace().key, "MLC");
}

TEST_F(RootTest, ALineCarriesTheIdsAndTimeOrTheModuleKeyAsItsFlagsSay) {
  SetDebug(u"LogFile", u"C:\\io.log");
  const fs::path log = win::DrivePath("C:\\io.log");
  // Fixes the tick at 12345 ms, which prints as 12 seconds, padded to five places, and 345
  // milliseconds.
  win::ManualClock clock(12345);

  // 64 turns on the ids and time and 128 drops the module key, so the expected line has no "VCM:
  // ". The six blanks after the time are two from the prefix and four from the message.
  SetDebug(u"VCM", u"64 128");
  io::ReadDebugSettings("VCM");
  io::DebugTrace("    VCOMM_OpenCommW():Exit : Ret = %d\r\n", 1);
  EXPECT_EQ(WithoutIds(ReadFile(log)), "   12.345      VCOMM_OpenCommW():Exit : Ret = 1\r\n");
  // Starts the next part with no file, so its comparison sees only the two lines written there.
  fs::remove(log);

  // Flag 1 holds neither of the two format bits, which leaves the key prefix and no ids.
  SetDebug(u"VCM", u"1");
  io::ReadDebugSettings("VCM");
  io::DebugTrace("first\r\n");
  io::DebugTrace("%s\r\n", "second");  // appended
  EXPECT_EQ(ReadFile(log), "VCM: first\r\nVCM: second\r\n");

  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RootTest, ATraceLineLongerThanItsBufferIsCut) {
  SetDebug(u"LogFile", u"io.log");  // a bare name: on drive c
  SetDebug(u"VCM", u"1");
  io::ReadDebugSettings("VCM");
  io::DebugTrace("%s\r\n", std::string(2000, 'x').c_str());
  const std::string line = ReadFile(win::DrivePath("io.log"));
  // One of the 512 bytes holds the terminator, leaving 511 characters: "VCM: " and 506 of the x's.
  // The message's line end is cut off with the rest.
  EXPECT_EQ(line.size(), io::kTraceLineBytes - 1);
  EXPECT_EQ(line.substr(0, 6), "VCM: x");
}

TEST_F(RootTest, ALogThatCannotBeWrittenSendsTheLineToStandardError) {
  // The known content lets the last check show that nothing was written through the link.
  const fs::path target = root() / "elsewhere.txt";
  std::ofstream(target) << "kept";
  fs::create_directories(win::DrivePath("C:\\link.log").parent_path());
  fs::create_symlink(target, win::DrivePath("C:\\link.log"));
  const char16_t* names[] = {
      u"C:\\missing\\io.log",  // no such folder
      u"C:\\link.log",         // a link is never written through
      u"/tmp/io.log",          // not a drive-letter path or a bare name
      u"..\\io.log",
  };
  for (const char16_t* name : names) {
    SetDebug(u"LogFile", name);
    SetDebug(u"VCM", u"1");
    io::ReadDebugSettings("VCM");
    // The direct append reports the failure, while DebugTrace below turns the same failure into a
    // line on standard error.
    EXPECT_EQ(io::AppendToLogFile("x"), 0);
    testing::internal::CaptureStderr();
    io::DebugTrace("fell back %d\r\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "VCM: fell back 7\r\n") << win::ToUtf8(name);
  }
  EXPECT_EQ(ReadFile(target), "kept");
}

TEST_F(RootTest, ADataLineShowsAtMostThirtyTwoBytes) {
  SetDebug(u"LogDataFile", u"C:\\data.log");
  SetDebug(u"LogDataLevel", u"12");
  io::ReadDebugSettings("VCM");
  // 7008 ms shows that the milliseconds are padded with zeros, as 7.008 and not 7.8.
  win::ManualClock clock(7008);
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  io::TraceData(">WRITE", 0x1234, bytes, 40);
  // With null data the count is still printed as given, but no bytes follow it.
  io::TraceData("<READ", 0, nullptr, 5);
  std::string shown;
  for (int i = 0; i < 32; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, " %02X", 0xA0 + i);
    shown += b;
  }
  const std::string text = ReadFile(win::DrivePath("C:\\data.log"));
  EXPECT_EQ(WithoutIds(text), "    7.008 >WRITE         1234    40:" + shown +
                                 "\r\n"
                                 "    7.008 <READ             0     5:\r\n");
}

// Bytes stop once the line, counted from its time field on, is longer than
// 146 characters: a 60-character tag reaches 146 after 20 bytes and takes a
// 21st, a 61-character one passes it and does not.
TEST_F(RootTest, ADataLineStopsOnceLongerThan146Characters) {
  SetDebug(u"LogDataFile", u"C:\\data.log");
  // No LogDataLevel is set here, and the lines are still written: TraceData leaves that test to
  // its callers.
  io::ReadDebugSettings("VCM");
  win::ManualClock clock(7008);
  uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  for (const auto& [tag, shown] : {std::pair<size_t, int>{60, 21}, {61, 20}}) {
    SCOPED_TRACE(tag);
    const fs::path data = win::DrivePath("C:\\data.log");
    fs::remove(data);
    io::TraceData(std::string(tag, 't'), 1, bytes, 32);
    const std::string line = WithoutIds(ReadFile(data));
    const size_t head = 26 + tag;  // "    7.008 ", the tag, " " and "       1    32:"
    // Keeps the unsigned subtraction below from wrapping when the line is missing or short.
    ASSERT_GE(line.size(), head + 2);
    // Each byte takes three characters and the line end two. A 60-character tag gives 86 + 63 + 2
    // = 151, so 21 bytes; a 61-character tag gives 87 + 60 + 2 = 149, so 20.
    EXPECT_EQ((line.size() - head - 2) / 3, size_t(shown)) << line;
  }
}

// The file names are read up to 127 characters; a longer one is cut there.
TEST_F(RootTest, TheFileNamesAreReadUpTo127Characters) {
  for (const bool data : {false, true}) {
    for (const size_t length : {127u, 128u}) {
      SCOPED_TRACE(testing::Message() << (data ? "LogDataFile " : "LogFile ") << length);
      // The suffix makes the cut visible: at 128 characters the name used ends in ".lo", at 127 it
      // keeps ".log".
      const std::string name = std::string(length - 4, data ? 'd' : 'l') + ".log";
      const std::string used = name.substr(0, 127);
      SetDebug(data ? u"LogDataFile" : u"LogFile", win::FromUtf8(name));
      io::ReadDebugSettings("VCM");
      fs::remove(win::DrivePath(used));
      if (data)
        io::TraceData(">WRITE", 0, nullptr, 0);
      else
        io::DebugTrace("line\r\n");
      EXPECT_TRUE(fs::exists(win::DrivePath(used)));
      // Clears the name so that it does not stay in force when the loop turns to the other
      // setting.
      SetDebug(data ? u"LogDataFile" : u"LogFile", u"");
    }
  }
}

TEST_F(RootTest, WithoutADataFileNoDataLineIsWrittenAnywhere) {
  SetDebug(u"LogDataLevel", u"12");
  SetDebug(u"LogFile", u"C:\\io.log");
  io::ReadDebugSettings("VCM");
  // Both levels are on, so the missing data file name is the only thing that can hold the line
  // back.
  ASSERT_TRUE(io::DataOn(io::kDataBefore | io::kDataAfter));
  testing::internal::CaptureStderr();
  io::TraceData(">OPEN", 1, "LPT1", 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::error_code ec;
  // Only files whose grandparent folder is named "drives" count as written logs; other files below
  // the root do not fail the test.
  for (const auto& e : fs::recursive_directory_iterator(root(), ec))
    EXPECT_FALSE(e.is_regular_file() && e.path().parent_path().parent_path().filename() == "drives") << e.path();
}

// The first three names fail the form check in LogFilePath. The last one passes it as a
// drive-letter path, so its refusal has to come from win::DrivePath.
TEST(LogFilePath, TakesDriveLetterPathsAndBareNamesOnly) {
  EXPECT_TRUE(io::LogFilePath("/etc/passwd").empty());
  EXPECT_TRUE(io::LogFilePath("dir\\io.log").empty());
  EXPECT_TRUE(io::LogFilePath("").empty());
  EXPECT_TRUE(io::LogFilePath("C:\\..\\io.log").empty());
}

}  // namespace
