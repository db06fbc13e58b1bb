/*
 * Feeds short hand-built streams to the printer and checks which dots land where, then draws
 * hand-filled pages to PNG files and checks their pixels. In the stream tests the helpers of
 * page_stream.h join moves, data frames and sweep commands, and PrintStream turns the bytes into
 * pages, text lines and perhaps an error. The picture tests skip the stream: they set bits in the
 * ink planes (black, cyan, magenta, yellow), write a PNG and read it back with ReadPng. The tests
 * share only constant sweep data, and those that write files make and remove a temporary folder of
 * their own.
 */
#include "platform/printer/page_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/printer/page_png.h"
#include "platform/printer/tests/page_stream.h"
#include "platform/printer/tests/png_pixels.h"

namespace {

using namespace stream_bytes;

printer::PrintRun PrintBytes(const Bytes& stream) {
  return printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
}

TEST(PageBuilder, PrintsASweepWhereTheHeadPutsItsDots) {
  // The order matters: a sweep consumes the data sent before it, and its length, 7 here, must
  // equal the bytes gathered so far.
  const Bytes stream = Cat({Move(1), Frame(0, kSweepData), Sweep(7), Frame(0, {}), Move(2), Move(5)});
  const auto run = PrintBytes(stream);
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  const printer::PrintedPage& page = run.pages[0];
  EXPECT_TRUE(page.ended);
  EXPECT_EQ(page.sweeps, 1u);
  // Column 1 sits 281 dots left of the carriage; nozzle 1 of the black pen
  // is 242 rows below the paper position.
  EXPECT_TRUE(page.planes[0].Dot(400 - 281, 242));
  EXPECT_EQ(page.planes[0].CountDots(), 1u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(page.planes[i].CountDots(), 0u);
  // Margins move the page under the head.
  printer::PrintSettings settings;
  // The margins are subtracted from the dot's place: 400 - 281 - 19 = 100 across and 242 - 42 =
  // 200 down.
  settings.left_margin = 19;
  settings.top_margin = 42;
  const auto moved = printer::PrintStream(stream.data(), stream.size(), settings);
  ASSERT_TRUE(moved.ok());
  EXPECT_TRUE(moved.pages[0].planes[0].Dot(100, 200));

  // One line for each of the six parts of the stream, the empty frame among them.
  ASSERT_EQ(run.text.size(), 6u);
  EXPECT_EQ(run.text[0], "385 paper move (page start): kind 1, value 1, distance 1800 (channel 1)");
  EXPECT_EQ(run.text[1], "data 7 bytes");
  // Only the start of the line is compared, so the sweep's later fields may change without
  // breaking this test.
  EXPECT_EQ(run.text[2].rfind("384 print sweep: direction 2, pens 0x1, data 7,", 0), 0u) << run.text[2];
}

// A data byte's eight dots land side by side wherever the byte starts in
// a page byte, and a byte that straddles the sheet's edge keeps the dots
// on it and counts the others.
TEST(PageBuilder, ADataBytesDotsLandSideBySideAtEveryStart) {
  Bytes data = kSweepData;
  data[1] = 0xFF;  // column 1 fires all eight dots
  const Bytes stream = Cat({Move(1), Frame(0, data), Sweep(7), Move(2), Move(5)});
  // Margins 0 to 7 move the first dot from 119 down to 112, which covers all eight bit positions
  // in a page byte. The last, 122, puts it at -3, across the left edge.
  for (int32_t margin : {0, 1, 2, 3, 4, 5, 6, 7, 119 + 3}) {
    SCOPED_TRACE(margin);
    printer::PrintSettings settings;
    settings.left_margin = margin;
    const auto run = printer::PrintStream(stream.data(), stream.size(), settings);
    ASSERT_TRUE(run.ok()) << run.error;
    const printer::PrintedPage& page = run.pages.at(0);
    const int32_t x = 400 - 281 - margin;  // the byte's first dot
    // With x = -3 this is 5: the dots at -3, -2 and -1 are counted as off the page, and the loop
    // below finds the others at 0 to 4.
    const int32_t on_sheet = std::min(8, 8 + x);
    EXPECT_EQ(page.planes[0].CountDots(), size_t(on_sheet));
    EXPECT_EQ(page.dots_off_page, uint64_t(8 - on_sheet));
    for (int32_t dx = 8 - on_sheet; dx < 8; ++dx) EXPECT_TRUE(page.planes[0].Dot(x + dx, 242)) << dx;
    // The width ends right after the last dot and is not rounded up to whole bytes: 127 with no
    // margin, 5 with margin 122.
    EXPECT_EQ(page.planes[0].width, x + 8);
  }
}

TEST(PageBuilder, DotsPastTheLargestSheetAreCountedNotKept) {
  // The last two positions lie near the ends of the signed and unsigned 32-bit ranges. Read as
  // signed, 0xFFFFFF00 is -256, and nozzle 1 at 242 rows below it is still off the sheet, at -14.
  for (uint32_t position : {400000u, 0x7FFFFF00u, 0xFFFFFF00u}) {
    SCOPED_TRACE(position);
    const auto run = PrintBytes(Cat({Move(1), Frame(0, kSweepData), Sweep(7, 2, position), Move(2), Move(5)}));
    ASSERT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.pages.at(0).dots_off_page, 1u);
    EXPECT_EQ(run.pages[0].planes[0].CountDots(), 0u);
    // A dot that is not kept must not make the plane grow, or a single far position would demand a
    // huge page.
    EXPECT_EQ(run.pages[0].planes[0].height, 0);
  }
}

TEST(PageBuilder, CancelledSweepBytesAndMarkerDataAreDropped) {
  Bytes marker;
  Put32(marker, 3);
  marker.insert(marker.end(), {1, 0, 0, 0});
  // The three bytes ahead of command 399 must be gone when the sweep comes. Were they kept, it
  // would find 10 bytes where it announces 7 and stop with the length error of the next test.
  const Bytes stream = Cat({Move(1), Frame(0, {1, 2, 3}), Command(399, 7, 1, 0, marker), Frame(0, kSweepData),
                            Sweep(7), Move(2), Move(5)});
  const auto run = PrintBytes(stream);
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.pages.at(0).planes[0].CountDots(), 1u);
}

TEST(PageBuilder, AStreamThatDoesNotFitItsSweepsStopsWithAnError) {
  struct Case {
    const char* what;
    Bytes stream;
    const char* error;
  };
  Bytes long_data = kSweepData;
  // The sweep announces 8 bytes to match, so the length check passes and the extra byte shows only
  // once the columns are decoded. The "short" case announces 2 for the same reason.
  long_data.push_back(0x01);
  Bytes overrun = kSweepData;
  overrun[2] = 0x02;
  const Case cases[] = {
      {"no page", Cat({Frame(0, kSweepData), Sweep(7)}), "print sweep outside a page"},
      {"length", Cat({Move(1), Frame(0, kSweepData), Sweep(6)}), "print sweep of 6 data bytes after 7"},
      {"leftover", Cat({Move(1), Frame(0, long_data), Sweep(8)}), "1 bytes more than its columns"},
      {"short", Cat({Move(1), Frame(0, {0x81, 0x80}), Sweep(2)}), "cut short"},
      {"overrun", Cat({Move(1), Frame(0, overrun), Sweep(7)}), "longer than the column"},
      {"direction", Cat({Move(1), Frame(0, kSweepData), Sweep(7, 3)}), "sweep direction 3"},
      {"frame", Cat({Move(1), Bytes{'$', 0, 0}}), "stream ends inside a frame header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = PrintBytes(c.stream);
    EXPECT_FALSE(run.ok());
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  }
}

using png_pixels::ReadPng;

TEST(PagePng, CompositeAndInkPictures) {
  printer::PrintedPage page;
  for (auto& plane : page.planes) {
    plane.width = 4;
    plane.height = 2;
  }
  // The highest bit is the leftmost dot. Black and cyan have one row for a height of 2, and
  // magenta's second row is empty: a row that is absent or short counts as blank, which the white
  // pixel at (0, 1) relies on.
  page.planes[0].rows = {{0x80}};        // black at (0, 0)
  page.planes[1].rows = {{0x60}};        // cyan at (1, 0) and (2, 0)
  page.planes[2].rows = {{0x20}, {}};    // magenta at (2, 0)
  page.planes[3].rows = {{0x00}, {0x10}};  // yellow at (3, 1)
  // The process number keeps test programs that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("simprinter-png-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(printer::WritePagePng(page, dir / "page.png", {.drops = printer::DropModel::Solid()}));
  uint32_t w = 0;
  uint32_t h = 0;
  const auto rgb = ReadPng(dir / "page.png", &w, &h);
  ASSERT_EQ(w, 4u);
  ASSERT_EQ(h, 2u);
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &rgb[3 * (y * w + x)];
    return std::vector<uint8_t>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(0, 0), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(px(1, 0), (std::vector<uint8_t>{0, 255, 255}));
  // Cyan takes the red and magenta the green, so the dot where both land is blue.
  EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(px(3, 1), (std::vector<uint8_t>{255, 255, 0}));
  EXPECT_EQ(px(0, 1), (std::vector<uint8_t>{255, 255, 255}));

  ASSERT_TRUE(printer::WriteInkPng(page, 1, dir / "cyan.png", {.drops = printer::DropModel::Solid()}));
  const auto ink = ReadPng(dir / "cyan.png", &w, &h);
  ASSERT_EQ(ink.size(), 4u * 2u * 3u);
  EXPECT_EQ(ink[3 * 1], 0);
  // The black dot at (0, 0) must not show in the picture of the cyan ink alone.
  EXPECT_EQ(ink[0], 255);
  // The writer reports failure when the folder does not exist; it does not create it.
  EXPECT_FALSE(printer::WritePagePng(page, dir / "missing" / "page.png"));
  std::filesystem::remove_all(dir);
}

// A dot looks as dark as the drop model makes its number of drops: one,
// two and three drops of cyan, and black over cyan.
TEST(PagePng, DotsLookByTheirDrops) {
  printer::PrintedPage page;
  auto plane = [](uint8_t bits) { return printer::InkPlane{4, 1, {{bits}}}; };
  page.planes[0] = plane(0x10);
  page.planes[1] = plane(0xF0);
  // Each further plane marks the dots that get one more drop. Cyan has one drop at 0, two at 1
  // (0x60), three at 2 (0x20), and one under the black at 3.
  page.more_drops[1][0] = plane(0x60);
  page.more_drops[1][1] = plane(0x20);
  printer::DropModel model = printer::DropModel::Solid();
  // The two numbers of a look are multiplied: 0.5 x 0.8 = 0.4, 0.5 x 1 = 0.5 and 1 x 0.8 = 0.8.
  // Red is what remains of 255, so 153, 128 (127.5 rounded up) and 51. Black is not named and
  // stays solid.
  ASSERT_EQ(printer::ReadDropLooks("c=0.5:0.8,0.5:1,1:0.8", &model), "");
  const auto dir = std::filesystem::temp_directory_path() / ("simprinter-drops-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(printer::WritePagePng(page, dir / "page.png", {.drops = model}));
  uint32_t w = 0;
  uint32_t h = 0;
  const auto rgb = ReadPng(dir / "page.png", &w, &h);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(rgb.size(), 4u * 3u);
  // Cyan takes 0.4, 0.5 and 0.8 of the red; black takes everything.
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.end())),
            (std::vector<uint8_t>{153, 255, 255, 128, 255, 255, 51, 255, 255, 0, 0, 0}));
}

TEST(PagePng, DropLooksAreReadOrRefused) {
  printer::DropModel model = printer::DropModel::Default();
  // One text can set several inks by their letters; the looks that follow are for one, two and
  // three drops.
  ASSERT_EQ(printer::ReadDropLooks("cmy=1:1,1:1,1:1", &model), "");
  for (size_t ink = 1; ink < 4; ++ink) EXPECT_EQ(model.inks[ink][0].Ink(), 1.0);
  ASSERT_EQ(printer::ReadDropLooks("k=0.5:0.5,1:1,1:1", &model), "");
  // 0.5 x 0.5 is exact in binary, so a plain comparison is enough.
  EXPECT_EQ(model.inks[0][0].Ink(), 0.25);
  const struct {
    const char* text;
    const char* says;
  } bad[] = {{"c", "is not INK="},          {"w=1:1,1:1,1:1", "unknown ink \"w\""},
             {"c=1:1,1:1", "one, two and three"}, {"c=1:1,1:2,1:1", "\"1:2\""},
             {"c=1:1,x:1,1:1", "\"x:1\""},     {"c=1:1,1:1,1", "\"1\""}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    const printer::DropModel before = model;
    const std::string why = printer::ReadDropLooks(b.text, &model);
    EXPECT_NE(why.find(b.says), std::string::npos) << why;
    EXPECT_EQ(model.inks[1][0].Ink(), before.inks[1][0].Ink());
  }
}

}  // namespace
