// The test page as drawing calls, printed through the spooler's job and
// runner, DRVSHIM, GFXDRV, RENDPIPE and the engine to the simulated printer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "demo/document_road.h"
#include "demo/print_road.h"
#include "demo/page_source.h"
#include "demo/test_page.h"
#include "engine/common/settings_store.h"
#include "kernel/tests/km_stream_reader.h"
#include "monitor/vp_cap.h"
#include "platform/printer/page_builder.h"
#include "platform/spooler/job_file.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

class DocumentRoad : public testing_support::RootTest {
 protected:
  // Jobs on LPT ports start the status monitor; these tests are about the
  // document's pages, so none is started.
  void SetUp() override {
    RootTest::SetUp();
    std::filesystem::remove(win::DriversDir() / "watcher");
  }
  // The process's capability objects are kept by printer and port for the
  // library's life and read their files below the root of the test that
  // made them: each test starts with none.
  void TearDown() override {
    demo::ReleaseContext(job);
    VPCapCacheEnd();
    RootTest::TearDown();
  }

  // The job's printer, a B87, set up to print documents.
  void SetUpDocumentPrinter() {
    job.model = u"CV Brevant B87 Printer";
    ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
    ASSERT_TRUE(demo::SetUpDocumentPrinting(job, &error)) << error;
  }

  demo::PrintJob job;
  std::string error;
};

// Dots of any ink in the rectangle of the 600-dpi grid.
size_t Ink(const printer::PrintedPage& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  size_t dots = 0;
  for (const printer::InkPlane& plane : page.planes)
    for (int32_t y = std::max(y0, 0); y < std::min(y1, plane.height); ++y)
      for (int32_t x = std::max(x0, 0); x < std::min(x1, plane.width); ++x) dots += plane.Dot(x, y);
  return dots;
}

// The printed page's planes: 0 black, then the colour pens cyan, magenta
// and yellow, which take away red, green and blue.
constexpr int kColourPlane[3] = {1, 2, 3};

// The share of the rectangle's grid dots that the plane inks.
double Coverage(const printer::InkPlane& plane, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  size_t dots = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) dots += plane.Dot(x, y);
  return double(dots) / double(int64_t(x1 - x0) * (y1 - y0));
}

// The smallest box, right and bottom exclusive, that holds every dot of any
// ink inside the rectangle.
struct Box {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.left << "," << b.top << " .. " << b.right << "," << b.bottom;
}
Box InkBox(const printer::PrintedPage& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Box b;
  for (const printer::InkPlane& plane : page.planes)
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (plane.Dot(x, y))
          b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
  return b;
}

TEST_F(DocumentRoad, PrintsInkWhereTheDocumentDrawsAndNoneInTheMargins) {
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  demo::PrintedDocument printed;
  ASSERT_TRUE(demo::PrintDocument(job, "document test", {}, &printed, &error)) << error;

  // The job's blocks are the kernel packet stream as the independent reader
  // reads it.
  spl::JobFileReader file(printed.job_file);
  kmtest::KmStreamReader stream;
  spl::JobFileRecord kind;
  std::span<const uint8_t> data;
  spl::JobFileReader::Next next;
  size_t pages = 0;
  while ((next = file.Read(&kind, &data)) == spl::JobFileReader::Next::Record) {
    if (kind == spl::JobFileRecord::Block) stream.Feed(data.data(), data.size());
    pages += kind == spl::JobFileRecord::StartPage;
  }
  EXPECT_EQ(next, spl::JobFileReader::Next::End) << file.error();
  EXPECT_TRUE(stream.Finish());
  EXPECT_TRUE(stream.ok()) << stream.error();
  EXPECT_EQ(pages, 1u);

  const printer::PrintRun run = printer::PrintStream(printed.stream.data(), printed.stream.size(), {});
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  const printer::PrintedPage& page = run.pages[0];
  ASSERT_GT(printed.dpi, 0u);
  // A point of the printable area on the sheet's 600-dpi grid, by the
  // area's place on the sheet that the application was told.
  auto grid_x = [&](int32_t v) { return int32_t(int64_t(v + printed.offset.x) * 600 / printed.dpi); };
  auto grid_y = [&](int32_t v) { return int32_t(int64_t(v + printed.offset.y) * 600 / printed.dpi); };
  int32_t left = INT32_MAX, bottom = 0;
  int seen[4] = {};
  for (const demo::DocumentPage::Area& a : printed.areas) {
    left = std::min(left, grid_x(a.rect.left));
    bottom = std::max(bottom, grid_y(a.rect.bottom));
    // Inside by a grid dot or two, so that rounding never looks outside.
    const int32_t x0 = grid_x(a.rect.left) + 2, y0 = grid_y(a.rect.top), x1 = grid_x(a.rect.right) - 2,
                  y1 = grid_y(a.rect.bottom) + 1;
    EXPECT_GT(Ink(page, x0, y0, x1, y1), 0u) << "area " << int(a.kind) << " at " << a.rect.left << ","
                                              << a.rect.top;
    ++seen[a.kind];
    if (a.kind != demo::DocumentPage::Area::kLine) continue;
    // A line's ink fills every row of its width and stops there.
    for (int32_t y = y0; y < grid_y(a.rect.bottom); ++y) EXPECT_GT(Ink(page, x0, y, x1, y + 1), 0u) << "row " << y;
    EXPECT_EQ(Ink(page, x0, y0 - 3, x1, y0), 0u) << "above the line at " << a.rect.top;
    EXPECT_EQ(Ink(page, x0, grid_y(a.rect.bottom), x1, grid_y(a.rect.bottom) + 3), 0u)
        << "below the line at " << a.rect.top;
  }
  for (int k : {0, 1, 2, 3}) EXPECT_GT(seen[k], 0) << "kind " << k;
  // Each rectangle filled with a colour alone: ink exactly on its place,
  // and of the inks its colour asks for. A colour channel left out asks
  // for all of its ink (cyan for red, magenta for green, yellow for blue),
  // a full one for none, and the inks follow the channels' order.
  for (const demo::DocumentPage::Area& a : printed.areas) {
    if (a.solid == demo::DocumentPage::Area::kMixed) continue;
    SCOPED_TRACE("colour " + std::to_string(a.solid));
    const int32_t x0 = grid_x(a.rect.left), y0 = grid_y(a.rect.top), x1 = grid_x(a.rect.right),
                  y1 = grid_y(a.rect.bottom);
    const Box box = InkBox(page, x0 - 8, y0 - 8, x1 + 8, y1 + 8);
    EXPECT_EQ(box, (Box{x0, y0, x1, y1})) << "where the rectangle was drawn";
    const uint8_t channel[3] = {uint8_t(a.solid), uint8_t(a.solid >> 8), uint8_t(a.solid >> 16)};
    double cover[3];
    for (int ink = 0; ink < 3; ++ink) {
      cover[ink] = Coverage(page.planes[kColourPlane[ink]], x0, y0, x1, y1);
      if (channel[ink] == 0) {
        EXPECT_GT(cover[ink], 0.9) << "ink " << ink;
      }
      if (channel[ink] == 255) {
        EXPECT_EQ(cover[ink], 0.0) << "ink " << ink;
      }
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (channel[i] < channel[j]) {
          EXPECT_GE(cover[i], cover[j]) << "inks " << i << " and " << j;
        }
    if (std::max({channel[0], channel[1], channel[2]}) > 0x40) {
      EXPECT_EQ(Coverage(page.planes[0], x0, y0, x1, y1), 0.0) << "black ink in a colour";
    }
  }
  const int32_t width = page.planes[0].width, height = page.planes[0].height;
  EXPECT_EQ(Ink(page, 0, 0, left - 4, height), 0u) << "the left margin";
  EXPECT_EQ(Ink(page, 0, bottom + 600, width, height), 0u) << "an inch below the page's last line";
}

// Jobs one after another on one printer and port in one process: the
// engine's state of a document job is gone with it.
TEST_F(DocumentRoad, JobsOneAfterAnotherOnOnePrinterAndPortPrint) {
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  demo::PrintedDocument first, second;
  ASSERT_TRUE(demo::PrintDocument(job, "again", {}, &first, &error)) << error;
  ASSERT_TRUE(demo::PrintDocument(job, "again", {}, &second, &error)) << error;
  EXPECT_NE(first.job_id, second.job_id);
  EXPECT_TRUE(first.stream == second.stream) << first.stream.size() << " and " << second.stream.size() << " bytes";
  // And a raster job after them.
  ASSERT_TRUE(demo::SetUpPrinter(job, &error)) << error;
  const demo::PageRaster raster = demo::MakeTestPage(job.width, job.height, "after the documents");
  demo::RasterSource source(raster);
  std::vector<uint8_t> stream;
  EXPECT_TRUE(demo::PrintPage(job, source, &stream, &error)) << error;
  EXPECT_FALSE(stream.empty());
}

// A document that meets a full disk (here a file-size limit) fails and
// says why, and leaves nothing: no job file or record, no spill file,
// nothing at the port; the next document on the printer prints. The limit
// is a process's, so the document prints in a process of its own (a fresh
// one: a fork of this threaded one could inherit a held lock), which ends
// with 1 when all of that holds, 2 when something was left behind, 3 when
// the next document fails and 0 when the limit did not stop the first.
TEST_F(DocumentRoad, ADocumentThatMeetsAFullDiskLeavesNothingBehind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto print = [this] {
    if (::testing::Test::HasFailure()) std::_Exit(4);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit small{256 << 10, was.rlim_max};  // a third of the document's job file
    std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    demo::PrintedDocument printed;
    const bool printed_whole = demo::PrintDocument(job, "full disk", {}, &printed, &error);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::fprintf(stderr, "%s\n", error.c_str());
    int code = printed_whole ? 0 : 1;
    for (const auto& e : std::filesystem::recursive_directory_iterator(win::SpoolDir())) {
      const std::string name = e.path().filename().string();
      const auto kind = e.path().extension();
      if (kind == ".spl" || kind == ".job" || kind == ".out" || name.rfind("~cv", 0) == 0 ||
          name.rfind("~CVK", 0) == 0 || name.rfind("job-", 0) == 0) {
        std::fprintf(stderr, "left behind: %s\n", e.path().c_str());
        code = code == 1 ? 2 : code;
      }
    }
    if (!demo::PrintDocument(job, "after the full disk", {}, &printed, &error)) {
      std::fprintf(stderr, "the next document: %s\n", error.c_str());
      code = code == 1 ? 3 : code;
    }
    TearDown();  // this process's root goes with it
    std::_Exit(code);
  };
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  EXPECT_EXIT(print(), ::testing::ExitedWithCode(1), "the disk is full");
}

// A spill folder that its setting names but that cannot be used stops the
// document, which names the folder, the setting and what is wrong with it.
TEST_F(DocumentRoad, ADocumentWhoseSpillFolderCannotBeUsedNamesItAndItsSetting) {
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  const struct {
    std::u16string setting;
    std::string says;
  } cases[] = {
      {u"C:\\nowhere", "\"C:\\nowhere\" of the setting SpoolFileTempDir (section Spooler of WATCHER.INI) does not"},
      {u"\\\\server\\share", "of the setting SpoolFileTempDir (section Spooler of WATCHER.INI) is refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    int32_t status = 0;
    DriverSettings spooler(&status, u"Spooler");
    ASSERT_EQ(spooler.StoreStr(u"SpoolFileTempDir", c.setting.c_str()), 0);
    demo::PrintedDocument printed;
    EXPECT_FALSE(demo::PrintDocument(job, "no spill folder", {}, &printed, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// What the print mode of a stream's job makes of its sweeps: the unit of
// the paper's moves between them.
std::set<std::string> SweepKinds(const std::vector<uint8_t>& stream) {
  const printer::PrintRun run = printer::PrintStream(stream.data(), stream.size(), {});
  EXPECT_TRUE(run.ok()) << run.error;
  static const std::regex kind(R"(move 1/\d+)");
  std::set<std::string> kinds;
  for (const std::string& t : run.text)
    for (std::sregex_iterator m(t.begin(), t.end(), kind), end; m != end; ++m) kinds.insert(m->str());
  return kinds;
}

// The document prints in the job's own print mode and media and with its
// copies, which the application set in the device mode it got from the
// printer's driver: the printer is told the mode the raster page of that
// quality tells it.
TEST_F(DocumentRoad, TheDocumentPrintsAsItsDeviceModeAsks) {
  std::set<std::string> draft;
  for (const uint16_t quality : {2, 0}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    job.quality = quality;
    job.media = quality == 0 ? 0x1002 : 0x0C00;  // glossy film at best
    ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
    job.height = std::min<uint32_t>(job.height, 128);
    const demo::PageRaster raster = demo::MakeTestPage(job.width, job.height, "mode");
    demo::RasterSource source(raster);
    std::vector<uint8_t> page;
    ASSERT_TRUE(demo::PrintPage(job, source, &page, &error)) << error;
    demo::PrintedDocument printed;
    // Two collated copies of the draft.
    const demo::DocumentChoices choices{static_cast<uint16_t>(quality == 2 ? 2 : 1), quality == 2};
    ASSERT_TRUE(demo::PrintDocument(job, "mode", choices, &printed, &error)) << error;
    const printer::PrintRun run = printer::PrintStream(printed.stream.data(), printed.stream.size(), {});
    ASSERT_EQ(run.pages.size(), choices.copies);
    EXPECT_EQ(run.pages.back().planes[0].rows, run.pages.front().planes[0].rows) << "the copies are alike";
    const std::set<std::string> kinds = SweepKinds(printed.stream);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds, SweepKinds(page));
    if (quality == 2) {
      draft = kinds;
    } else {
      EXPECT_NE(kinds, draft);
    }
  }
}

// A printer's defaults set on its document sheet as a person sets them
// (prnadmin properties: best quality, two copies, OK) are the defaults a
// document printed on it afterwards starts from: two sheets in best.
TEST_F(DocumentRoad, DefaultsSetOnThePrintersSheetReachTheNextDocument) {
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  const std::string printer = win::ToUtf8(job.printer);
  const std::filesystem::path png = root() / "sheet.png";
  const testing_support::ProgramRun set = testing_support::RunProgram(
      PRNADMIN_PATH, {"properties", printer, "--quality", "best", "--copies", "2", "--png", png.string()}, 2048);
  ASSERT_EQ(set.exit_code, 0) << set.err;
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  // A choice the sheet does not have leaves the defaults as they were (999
  // copies, the most the sheet takes, pass the command line).
  const testing_support::ProgramRun refused = testing_support::RunProgram(
      PRNADMIN_PATH, {"properties", printer, "--media", "Parchment", "--copies", "999"}, 2048);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("no entry \"Parchment\""), std::string::npos) << refused.err;

  demo::DocumentChoices choices;
  job.quality = 1;
  ASSERT_TRUE(demo::ReadPrinterDefaults(job, &choices, &error)) << error;
  EXPECT_EQ(job.quality, 0);
  EXPECT_EQ(choices.copies, 2);
  // The same document asked in normal and in best by the application
  // itself, for the sweeps each prints.
  uint32_t sweeps[2] = {};
  demo::ReleaseContext(job);  // each job has the port to itself
  for (const uint16_t quality : {1, 0}) {
    demo::PrintJob asked;
    asked.model = job.model;
    asked.quality = quality;
    asked.keepDefaults = true;
    demo::PrintedDocument printed;
    ASSERT_TRUE(demo::SetUpPrinter(asked, &error)) << error;
    ASSERT_TRUE(demo::PrintDocument(asked, "defaults", {}, &printed, &error)) << error;
    const printer::PrintRun run = printer::PrintStream(printed.stream.data(), printed.stream.size(), {});
    ASSERT_EQ(run.pages.size(), 1u);
    sweeps[quality] = run.pages[0].sweeps;
  }
  ASSERT_NE(sweeps[0], sweeps[1]);
  demo::PrintedDocument printed;
  ASSERT_TRUE(demo::PrintDocument(job, "defaults", choices, &printed, &error)) << error;
  const printer::PrintRun run = printer::PrintStream(printed.stream.data(), printed.stream.size(), {});
  ASSERT_EQ(run.pages.size(), 2u);
  for (const printer::PrintedPage& page : run.pages) EXPECT_EQ(page.sweeps, sweeps[0]);
}

// A newcomer's first printer on a fresh runtime root: prnadmin fills the
// root's printer-driver directory from the build's, and the printer is
// added and set up by its driver.
TEST_F(DocumentRoad, APrinterIsAddedOnAFreshRoot) {
  const std::filesystem::path fresh = root() / "fresh";
  const testing_support::ProgramRun add = testing_support::RunProgram(
      PRNADMIN_PATH, {"--root", fresh.string(), "add", "Lab", "LPT2:", "CV Brevant B87 Printer"}, 2048);
  ASSERT_EQ(add.exit_code, 0) << add.err;
  const testing_support::ProgramRun list =
      testing_support::RunProgram(PRNADMIN_PATH, {"--root", fresh.string(), "list"}, 2048);
  EXPECT_EQ(list.out, "Lab\tLPT2:\tCV Brevant B87 Printer\n");
  EXPECT_TRUE(std::filesystem::exists(fresh / "drivers" / "libdrvshim.so"));
}

}  // namespace
