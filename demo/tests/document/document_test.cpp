// The test page as drawing calls, printed through the spooler's job and
// runner, DRVSHIM, GFXDRV, RENDPIPE and the engine to the simulated printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/document_road.h"
#include "demo/print_road.h"
#include "demo/page_source.h"
#include "demo/test_page.h"
#include "kernel/tests/km_stream_reader.h"
#include "monitor/vp_cap.h"
#include "platform/printer/page_builder.h"
#include "platform/spooler/job_file.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"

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

TEST_F(DocumentRoad, PrintsInkWhereTheDocumentDrawsAndNoneInTheMargins) {
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  demo::PrintedDocument printed;
  ASSERT_TRUE(demo::PrintDocument(job, "document test", &printed, &error)) << error;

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
  const int32_t width = page.planes[0].width, height = page.planes[0].height;
  EXPECT_EQ(Ink(page, 0, 0, left - 4, height), 0u) << "the left margin";
  EXPECT_EQ(Ink(page, 0, bottom + 600, width, height), 0u) << "an inch below the page's last line";
}

// Jobs one after another on one printer and port in one process: the
// engine's state of a document job is gone with it.
TEST_F(DocumentRoad, JobsOneAfterAnotherOnOnePrinterAndPortPrint) {
  ASSERT_NO_FATAL_FAILURE(SetUpDocumentPrinter());
  demo::PrintedDocument first, second;
  ASSERT_TRUE(demo::PrintDocument(job, "again", &first, &error)) << error;
  ASSERT_TRUE(demo::PrintDocument(job, "again", &second, &error)) << error;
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

}  // namespace
