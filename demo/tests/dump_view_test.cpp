// The image-pipeline dumps of a real job, as the band renderer writes them
// while the demo prints, shown by ipp2png: each picture shows the page as
// the printer printed it (paper white, ink where the printer put it, in the
// printer's colours).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/settings_store.h"
#include "platform/png/png_reader.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/drives.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCells = 12;  // the grid laid over the inked part of a picture

struct Box {
  double left = 0, top = 0, right = 1, bottom = 1;  // shares of the picture's width and height
};

struct Cells {
  bool read = false;
  double white = 0;  // the share of white pixels in the whole picture
  Box ink;           // where its ink lies
  std::array<std::array<double, 3>, kCells * kCells> mean{};
};

bool Ink(const uint8_t* px) { return px[0] < 200 || px[1] < 200 || px[2] < 200; }

// The picture's mean colour in a grid over `box`, or over the box its ink
// lies in (a second read): a row at a time, as a page at 600 dpi is large.
Cells GridOf(const fs::path& png, const Box* box = nullptr) {
  Cells c;
  pngio::PngReader in;
  if (!in.Open(png, pngio::PngReader::Format::kRgb)) return c;
  const uint32_t width = in.width(), height = in.height();
  int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
  auto cells_of = [&](const Box& b) {
    return std::array<int, 4>{int(b.left * width), int(b.top * height), int(b.right * width) - 1,
                              int(b.bottom * height) - 1};
  };
  std::array<uint64_t, kCells * kCells> count{};
  std::array<std::array<double, 3>, kCells * kCells> sum{};
  auto add = [&](const std::array<int, 4>& g, int y, const uint8_t* row) {
    if (g[2] < g[0] || g[3] < g[1] || y < g[1] || y > g[3]) return;
    const int cy = (y - g[1]) * kCells / (g[3] - g[1] + 1);
    for (int x = g[0]; x <= g[2]; ++x) {
      const int i = cy * kCells + (x - g[0]) * kCells / (g[2] - g[0] + 1);
      for (int k = 0; k < 3; ++k) sum[i][k] += row[3 * x + k];
      ++count[i];
    }
  };
  uint64_t white = 0;
  std::vector<uint8_t> row(in.row_bytes());
  const std::array<int, 4> given = box ? cells_of(*box) : std::array<int, 4>{0, 0, -1, -1};
  for (int y = 0; in.ReadRow(row.data()); ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* px = &row[3 * x];
      if (!Ink(px)) {
        white += px[0] > 240 && px[1] > 240 && px[2] > 240;
        continue;
      }
      left = std::min(left, int(x)), right = std::max(right, int(x));
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
    add(given, y, row.data());
  }
  c.read = true;
  c.white = double(white) / (double(width) * height);
  if (right >= 0)
    c.ink = {double(left) / width, double(top) / height, double(right + 1) / width, double(bottom + 1) / height};
  if (!box) {
    pngio::PngReader again;
    if (!again.Open(png, pngio::PngReader::Format::kRgb)) return c;
    const std::array<int, 4> g = cells_of(c.ink);
    for (int y = 0; again.ReadRow(row.data()); ++y) add(g, y, row.data());
  }
  for (int i = 0; i < kCells * kCells; ++i)
    for (int k = 0; k < 3; ++k) c.mean[i][k] = count[i] ? sum[i][k] / double(count[i]) : 255;
  return c;
}

// The largest difference of a cell's mean colour between a dump and the
// printed page, over the cells where the dump shows ink (a dump of one layer
// leaves the other layer's cells white); and how many cells those are.
double Farthest(const Cells& dump, const Cells& printed, int* compared) {
  double d = 0;
  *compared = 0;
  for (int i = 0; i < kCells * kCells; ++i) {
    const auto& m = dump.mean[i];
    if (std::min({m[0], m[1], m[2]}) > 235) continue;
    ++*compared;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(m[k] - printed.mean[i][k]));
  }
  return d;
}

class DumpView : public testing_support::RootTest {};

TEST_F(DumpView, EveryDumpOfARealJobShowsThePrintedPage) {
  {
    int32_t status = -1;
    DriverSettings common(&status, u"Common");
    ASSERT_EQ(status, 0);
    for (const char16_t* key : {u"ImageProfile", u"IPP_FrontEnd", u"IPP_PreHalftone", u"IPP_PostHalftone",
                                u"IPP_PreEncapsulate"})
      ASSERT_EQ(common.StoreWord(key, 1), 0);
    ASSERT_EQ(common.StoreStr(u"IPP_Path", u"C:\\"), 0);
  }
  const fs::path out = root() / "out";
  const testing_support::ProgramRun run = testing_support::RunProgram(
      testing_support::BuildDriversDir() / "demo", {out.string(), "--model", "1", "--mode", "normal"}, 2048, 300000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Under the drive root of "C:\", for the renderer's first page, each
  // shown by ipp2png (all at once: the pictures are large).
  const fs::path drive = win::DriveRoot(u'C').empty() ? root() / "drives" / "c" : win::DriveRoot(u'C');
  const std::vector<std::string> kDumps = {"PreDE1", "PstHT1", "FErgb1", "HTrgb1", "FE_k_1", "HT_k_1", "HTk2_1"};
  std::vector<testing_support::ProgramRun> views(kDumps.size());
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kDumps.size(); ++i)
      threads.emplace_back([&, i] {
        views[i] = testing_support::RunProgram(
            IPP2PNG_PATH, {(drive / (kDumps[i] + ".ipp")).string(), (out / (kDumps[i] + ".png")).string()});
      });
    for (std::thread& t : threads) t.join();
  }
  for (size_t i = 0; i < kDumps.size(); ++i) ASSERT_EQ(views[i].exit_code, 0) << kDumps[i] << ": " << views[i].err;

  // Every dump covers the same part of the page; the last one holds all its
  // ink, which gives the box that matches the printed page's.
  Cells printed, last;
  {
    std::thread other([&] { printed = GridOf(out / "printed.png"); });
    last = GridOf(out / "PreDE1.png");
    other.join();
  }
  ASSERT_TRUE(printed.read && last.read);
  ASSERT_LT(printed.ink.left, printed.ink.right);
  std::vector<Cells> shown(kDumps.size());
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kDumps.size(); ++i)
      threads.emplace_back([&, i] { shown[i] = GridOf(out / (kDumps[i] + ".png"), &last.ink); });
    for (std::thread& t : threads) t.join();
  }
  for (size_t i = 0; i < kDumps.size(); ++i) {
    SCOPED_TRACE(kDumps[i]);
    ASSERT_TRUE(shown[i].read);
    // Paper is white, as printed: no negative, and an empty plane is blank.
    EXPECT_GT(shown[i].white, 0.4) << "white paper";
    // The layers in colour show the printer's colours where it put them
    // (a level read with its bits the wrong way round is far off); the
    // black layers' few cells of text share their cells with other ink.
    if (kDumps[i].find('_') != std::string::npos) continue;
    int compared = 0;
    EXPECT_LT(Farthest(shown[i], printed, &compared), 64.0);
    EXPECT_GT(compared, kCells * kCells / 2);
  }
}

}  // namespace
