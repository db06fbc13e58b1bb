// The diagnostics files: nothing unless the library's switch resource asks
// for it; then the timing totals, the configuration dump and the input
// capture, with the file routines they are written through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "halftone/ht_diagnostics.h"
#include "halftone/ht_files.h"
#include "halftone/tests/ht_engine.h"
#include "halftone/tests/ht_fixture.h"
#include "platform/win/root.h"

namespace {

using ht_test::Config;
using ht_test::Engine;
using ht_test::FourDyes;
namespace fs = std::filesystem;

// Drives the library on the fixture's world with replaced switch tables, then reads back the .tmg,
// .cfg and .inp files and compares them with exact text and bytes. A test that wants output calls
// Switch, which rebuilds the world under the new tables; Page or HTSetConfiguration then gives the
// library something to record, and EndJob comes before the files are read. Contents turns an
// unreadable file into an empty string, so tests that care whether a file exists ask the
// filesystem instead. The file routines and the stopwatch are also called directly.
std::string Contents(const fs::path& p) { return win::ReadFile(p).value_or(std::string{}); }

class Diagnostics : public ht_test::WorldTest {
 protected:
  // Where the library's c:\dwelldbg lands on the host: drive c is the folder drives/c under the
  // runtime root.
  fs::path Base() const { return win::RuntimeRoot() / "drives" / "c" / "dwelldbg"; }
  // The suffix is glued to the name, not joined as a path component: ".cfg" gives dwelldbg.cfg
  // beside the base, not a file in a folder.
  fs::path File(const char* suffix) const { return fs::path(Base().string() + suffix); }

  // The library's tables with this switch (and base path), and a world of
  // their own.
  void Switch(uint16_t on, std::string path = "c:\\dwelldbg") {
    // Table 996 is a length byte, the characters and a closing zero: the default path gives 11,
    // its 11 characters, 0. The length has one byte, so a path must stay within 255 characters.
    std::vector<uint8_t> p{uint8_t(path.size())};
    p.insert(p.end(), path.begin(), path.end());
    p.push_back(0);
    // The switch goes in low byte first: 4 becomes 4, 0. In these tests 1 brings the .tmg file, 2
    // the .cfg and 4 the .inp.
    UseChangedTables({{995, {uint8_t(on), uint8_t(on >> 8)}}, {996, p}});
    NewWorld();
  }
  // Ends the running job and frees its world before the same memory is initialised again. A failed
  // ASSERT here leaves only this helper; the calling test goes on.
  void NewWorld() {
    HTEndJob(world_, nullptr);
    HTDeinitWorld(&memory_, nullptr);
    ASSERT_EQ(HTInitWorld(&memory_, &world_, nullptr), kHTOk);
    ASSERT_EQ(HTStartJob(world_, nullptr), kHTOk);
  }
  // One page of `rows` chunky rows: the first two white, then a grey block.
  void Page(Config& f, Engine& e, size_t rows) {
    ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
    const HTCBTABLE table = e.Table();
    ASSERT_EQ(HTSetHTCB(world_, &table, nullptr), kHTOk);
    ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
    std::vector<THTDye> dyes(f.dyes, f.dyes + f->dyeCount);
    // One raster row length per dye, in bytes rounded up: a width of 100 gives 13, one of 48 gives
    // 6.
    e.Raster(dyes, 300, std::vector<uint16_t>(dyes.size(), uint16_t((f->maxInputWidth + 7) / 8)));
    e.Rows(rows);
    // The grey covers columns 8 to 39 from row 2 on. The capture test relies on these bounds and
    // on the three component values.
    e.ChunkyRect(2, rows, 8, 40, 100, 120, 140);
    ASSERT_EQ(HTHalfToneBand(world_, uint32_t(rows), &e), kHTOk);
    ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
  }
  int32_t EndJob() { return HTEndJob(world_, nullptr); }
};

TEST_F(Diagnostics, SwitchOffWritesNothing) {
  Config f = FourDyes(300, 300, 300, 300);
  Engine e(kHTInputChunky, f->maxInputWidth);
  Page(f, e, 6);
  EXPECT_EQ(EndJob(), kHTOk);
  // Looks for the whole drives folder, so even an empty folder left behind would fail.
  EXPECT_FALSE(fs::exists(win::RuntimeRoot() / "drives"));
}

// The dump of one applied configuration, line for line.
TEST_F(Diagnostics, DumpIsWrittenForEachAppliedChange) {
  Switch(dotscrn::kDiagDump);
  Config f = FourDyes(300, 300, 300, 300);
  // Makes black differ from the other dyes, so a dump that repeated one dye's levels would not
  // match.
  f.dyes[0].levels = 4;
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);  // unchanged: no second dump
  EndJob();
  const char* arch[] = {"Intel 386", "Intel 486", "Intel Pentium", "Intel Pentium MMX"};
  const int a = CVSystemArchitecture();
  // Architecture codes 2 to 5 pick arch[0] to arch[3]; other codes must read "Invalid". The test
  // thus holds on whatever processor it runs.
  std::string expected = std::string("Dotwell Configuration: \n") + "Rigbase Version:             A.03.20.000\n" +
                         " System Architecture:         " + (a >= 2 && a <= 5 ? arch[a - 2] : "Invalid") + "\n" +
                         " Input Format:                RGB Chunky Row\n"
                         " Horizontal Input Resolution:   300\n"
                         " Vertical Input Resolution:     300\n"
                         " Max Input Raster Width:        100\n"
                         " Number of Dyes:                  4\n"
                         "  Dye: 0                      K High\n"
                         "  Levels Per Pixel:               4\n"
                         "  Horizontal Resolution:        300\n"
                         "  Vertical Resolution:          300\n";
  for (auto [n, name] : {std::pair{1, "C High"}, {2, "M High"}, {3, "Y High"}})
    expected += "  Dye: " + std::to_string(n) + "                     " + name +
                "\n"
                "  Levels Per Pixel:               2\n"
                "  Horizontal Resolution:        300\n"
                "  Vertical Resolution:          300\n";
  expected +=
      " Halftoning Algorithm:        Bayer \n"
      " Media Type:                  Plain \n"
      " Product Type:                Brannock \n"
      " Print Quality:               Normal \n"
      " Slider Setting:              Middle \n"
      " GrayscaleFlag:              False \n"
      "\n";
  // Comparing the whole file also proves that the second, unchanged call added nothing.
  EXPECT_EQ(Contents(File(".cfg")), expected);
  EXPECT_FALSE(fs::exists(File(".tmg")));
  EXPECT_FALSE(fs::exists(File(".inp")));

  // A refused configuration is dumped too, with the words for codes that
  // have none.
  Switch(2);
  Config bad = FourDyes(300, 300, 300, 300);
  // Cluster still has a name; the other codes set here must come out as "not defined".
  bad->algorithm = kHTCluster, bad->mediaType = 9, bad->productType = 14, bad->printQuality = 3;
  bad->intensitySlider = 5, bad->inputFormat = 3;
  bad.dyes[2].kind = 8;
  bad.dyes[1].resX = 250;
  EXPECT_NE(HTSetConfiguration(world_, bad.get(), nullptr), kHTOk);
  EndJob();
  const std::string both = Contents(File(".cfg"));
  // Must be an ASSERT: it stops the test if the file is shorter than the first dump, where the
  // substr below would throw.
  ASSERT_EQ(both.compare(0, expected.size(), expected), 0) << "appended after the first job's";
  const std::string second = both.substr(expected.size());
  // Blanks count: the slider's "not defined" keeps a blank before the line end, while the media
  // type's has none.
  for (const char* line : {" Input Format:                not defined\n", "  Dye: 2                     not defined\n",
                           " Halftoning Algorithm:        Cluster \n", " Media Type:                  not defined\n",
                           " Product Type:                not defined\n", " Print Quality:               not defined\n",
                           " Slider Setting:              not defined \n", " GrayscaleFlag:              False \n"})
    EXPECT_NE(second.find(line), std::string::npos) << line;
}

TEST_F(Diagnostics, TimingTotalsAppendedAtTheEndOfEachJob) {
  Switch(1);
  for (int job = 0; job < 2; ++job) {
    if (job) NewWorld();
    Config f = FourDyes(300, 300, 300, 300);
    Engine e(kHTInputChunky, f->maxInputWidth);
    Page(f, e, 6);
    // State 2 is a watch that was started and then stopped, as the stopwatch test below shows.
    EXPECT_EQ(world_->diagnostics->pixelWatch->state, 2u);
    EXPECT_EQ(world_->diagnostics->ditherWatch->state, 2u);
    EndJob();
  }
  const std::string t = Contents(File(".tmg"));
  int pixel = -1, dither = -1, pixel2 = -1, dither2 = -1;
  // Four conversions mean both jobs' pairs are there, in order. Blanks in a scanf format match any
  // run of white space, so the exact spacing is not checked.
  ASSERT_EQ(std::sscanf(t.c_str(),
                        "Pixel Gen Elapsed Time: %d\n   Dither Elapsed Time: %d\nPixel Gen Elapsed Time: %d\n"
                        "   Dither Elapsed Time: %d\n",
                        &pixel, &dither, &pixel2, &dither2),
            4)
      << t;
  // The times depend on the machine, and a short page may well total 0, so only the sign is
  // checked.
  EXPECT_GE(pixel, 0);
  EXPECT_GE(dither2, 0);
  EXPECT_FALSE(fs::exists(File(".cfg")));
}

// The capture: the header once, then every row from the first that is not
// blank, each as its three component rows; a new file every world.
TEST_F(Diagnostics, CaptureStartsAtTheFirstPrintedRow) {
  Switch(4);
  Config f = FourDyes(300, 300, 300, 300);
  f->maxInputWidth = 48;
  Engine e(kHTInputChunky, 48);
  Page(f, e, 6);
  EndJob();
  const std::string inp = Contents(File(".inp"));
  // The length is given because the header holds zero bytes. Numbers are low byte first: 2c 01 is
  // 300, for each resolution, and 30 00 is the width, 48.
  const std::string header("\x01\x02\x00\x03\x00\x2c\x01\x2c\x01\x30\x00", 11);
  // Four of the six rows remain once the two white ones are dropped, each 3 x 48 bytes: 576 after
  // the header.
  ASSERT_EQ(inp.size(), header.size() + 4 * 3 * 48u);
  EXPECT_EQ(inp.substr(0, 11), header);
  const std::string first_row = inp.substr(11, 3 * 48);
  EXPECT_EQ(uint8_t(first_row[0]), 255);
  EXPECT_EQ(uint8_t(first_row[8]), 100);
  EXPECT_EQ(uint8_t(first_row[48 + 8]), 120);
  // Components follow each other in runs of 48, so the third one's column 39 is at 96 + 39.
  EXPECT_EQ(uint8_t(first_row[96 + 39]), 140);

  NewWorld();
  EndJob();
  // Size 0 means that the header is missing too: it waits for the first row that is not blank.
  EXPECT_EQ(fs::file_size(File(".inp")), 0u) << "made anew, nothing captured";
}

TEST_F(Diagnostics, IndexedCaptureCarriesThePalette) {
  Switch(4);
  Config f = FourDyes(300, 300, 300, 300);
  f->inputFormat = kHTInputIndex8;
  f->maxInputWidth = 16;
  Engine e(kHTInputIndex8, 16);
  e.colours[0] = 0xFFFFFF00;  // white
  // The capture holds these components lowest first and each byte doubled: 10 10 20 20 30 30,
  // after the index 00 07.
  e.colours[7] = 0x30201000;
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  const HTCBTABLE table = e.Table();
  ASSERT_EQ(HTSetHTCB(world_, &table, nullptr), kHTOk);
  ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
  e.Raster(std::vector<THTDye>(f.dyes, f.dyes + 4), 300, std::vector<uint16_t>(4, 2));
  e.Rows(2);
  // The only pixel that is not white. Row 0 is therefore dropped as blank, and the capture holds
  // one row of 16 bytes.
  e.Row(1)[3] = 7;
  ASSERT_EQ(HTHalfToneBand(world_, 2, &e), kHTOk);
  EndJob();
  const std::string inp = Contents(File(".inp"));
  // The palette starts at 11 + 9 = 20 and has 256 entries of 8 bytes, so the pixel row starts at
  // 20 + 2048.
  ASSERT_EQ(inp.size(), 11 + 9 + 256 * 8 + 16u);
  EXPECT_EQ(uint8_t(inp[4]), kHTInputIndex8);
  EXPECT_EQ(inp.substr(11, 9), std::string("\x0a\0\0\0\0\0\0\0\0", 9));
  EXPECT_EQ(inp.substr(20 + 7 * 8, 8), std::string("\x00\x07\x10\x10\x20\x20\x30\x30", 8));
  EXPECT_EQ(inp.substr(20 + 0 * 8, 8), std::string("\x00\x00\xff\xff\xff\xff\xff\xff", 8));
  EXPECT_EQ(uint8_t(inp[20 + 2048 + 3]), 7);
}

// The file routines on their own.
TEST_F(Diagnostics, FileRoutines) {
  const int32_t f = CVFOpen("c:\\notes.bin", 1, 0);
  ASSERT_GT(f, 0);
  // 65541 modulo 65536 is 5, so just five x's reach the file; the read below finds them ahead of
  // "yz".
  std::vector<uint8_t> big(65536 + 5, 'x');
  EXPECT_EQ(CVFWrite(f, big.data(), 65536 + 5), 5u) << "the count is taken modulo 65536";
  EXPECT_EQ(CVFSeek(f, 0, 1), 0);
  EXPECT_EQ(CVFSeek(f, 7, 0), kCVErrFailed);
  EXPECT_EQ(CVFClose(f), 0);
  // Opened again for writing it goes on at the end; for reading from the
  // start.
  const int32_t again = CVFOpen("C:/notes.bin", 2, 0);
  EXPECT_EQ(CVFWrite(again, "yz", 2), 2u);
  CVFClose(again);
  const int32_t r = CVFOpen("c:\\notes.bin", 0, 0);
  char buf[16] = {};
  EXPECT_EQ(CVFRead(r, buf, sizeof buf), 7u);
  EXPECT_STREQ(buf, "xxxxxyz");
  CVFClose(r);
  // 0 is what a failed open returns, so reads and writes on it must move nothing.
  EXPECT_EQ(CVFRead(0, buf, 1), 0u);
  EXPECT_EQ(CVFWrite(0, buf, 1), 0u);
  // Nothing leaves the drive.
  EXPECT_EQ(CVFOpen("c:\\..\\escape", 1, 1), 0);
  EXPECT_EQ(CVFOpen("c:\\no such folder\\file", 1, 0), 0);

  char version[12];
  // The version's 11 characters and its terminator fill the array exactly; the z's ensure that the
  // terminator comes from the call.
  std::memset(version, 'z', sizeof version);
  EXPECT_EQ(CVRigbaseVersion(version, 99), 0);
  EXPECT_STREQ(version, "A.03.20.000");
}

// A file made anew replaces whatever is at its name, a link included,
// without writing through it.
TEST_F(Diagnostics, CreatedFilesAreNeverSomeoneElses) {
  const fs::path target = win::RuntimeRoot() / "elsewhere";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(target, "keep")));
  fs::create_directories(Base().parent_path());
  // The link has to be there before Switch, since the capture file is made between that call and
  // the end of the job.
  fs::create_symlink(target, File(".inp"));
  Switch(4);
  EndJob();
  EXPECT_EQ(Contents(target), "keep");
  // symlink_status looks at the name itself; plain status would follow a surviving link to its
  // target and pass.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File(".inp"))));
}

TEST(Stopwatch, TotalsTenthsOfMillisecondsAcrossTheWrap) {
  // Starts from nines so that the reset has to clear the fields itself.
  THTStopwatch s{9, 9, 9, 9};
  dotscrn::StopwatchReset(&s);
  EXPECT_EQ(s.total, 0u);
  EXPECT_EQ(s.state, 0u);
  dotscrn::StopwatchStartAt(&s, 0xFFFFFF00u);
  EXPECT_EQ(s.state, 1u);
  // Unsigned subtraction carries over the wrap: 0x100 counts up to it and 0x1000 after. At
  // 1,193,182 counts a second, 4,352 are 36.47 tenths of a millisecond, cut to 36.
  dotscrn::StopwatchStopAt(&s, 0x1000u);  // 4,352 counts
  EXPECT_EQ(s.state, 2u);
  EXPECT_EQ(s.total, 36u);
  dotscrn::StopwatchStartAt(&s, 0);
  // A restart adds to the total: two seconds are 20,000 tenths, which with the earlier 36 make
  // 20,036.
  dotscrn::StopwatchStopAt(&s, 1193182u * 2);  // two seconds more
  EXPECT_EQ(s.total, 20036u);
}

}  // namespace
