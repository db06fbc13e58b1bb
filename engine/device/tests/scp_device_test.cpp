/*
 * Drives an SCPDevice through jobs and pages and judges what it puts on the link in two ways.
 * Frame tests use Take, which yields the frames sent since the previous Take, and compare command
 * codes and parameter bytes. Page tests give the whole recorded stream to the simulated printer
 * and compare the printed dots with the SyntheticPage that supplied the rows. The usual order of
 * calls is StartJob, StartPage, SetGraphicsMode, rows, EndPage, EndJob; other tests abort, leave
 * out or reorder steps and check that the output stays well formed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/device/pen_layout.h"
#include "engine/device/raster_store.h"
#include "engine/device/raster_sweeper.h"
#include "engine/device/sweep_sender.h"
#include "engine/device/tests/device_fixture.h"
#include "platform/printer/page_builder.h"

namespace {

using engine_test::DeviceTest;
using engine_test::kTestBlackBytes;
using engine_test::kTestColourBytes;
using engine_test::kTestLeftDots;
using engine_test::kTestTopRows;
using engine_test::SlotOf;
using engine_test::TestPageFormat;
using printer::FrameType;
using printer::StreamItem;

// An incoming row is a 300-dpi row, so in this format it brings two 600-dpi black rows and one row
// of each colour, which makes the five slots of SyntheticPage::Send.
constexpr RasterFormat kQuick600{kRasterBlackAndColour, 600, 600, 1, 300, 300, 1};

// One step of a linear congruential generator. The top byte is returned because the low bits of
// such a generator repeat after short periods. Equal seeds give equal pages, so a failing page can
// be produced again.
uint32_t Next(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed >> 24;
}

// A synthetic quick-mode page: black at 600 x 600, three colour planes at
// 300 x 300, with blank bands, sparse and dense stretches.
struct SyntheticPage {
  int32_t rows;  // incoming rows, 300 dpi
  std::vector<std::vector<uint8_t>> black;
  // Colour c is plane c + 1 of the printed page, since plane 0 is black.
  std::array<std::vector<std::vector<uint8_t>>, 3> colour;

  // Black and then the three colours draw from one running seed, so a change to one loop alters
  // the bytes of everything drawn after it.
  explicit SyntheticPage(int32_t rows_in, uint32_t seed = 7) : rows(rows_in) {
    for (int32_t y = 0; y < 2 * rows; ++y) {
      std::vector<uint8_t> row(kTestBlackBytes, 0);
      // The 64-row bands repeat in groups of six: bands 1 and 4 are blank, bands 0 and 2 have a
      // random byte at about one position in seven, and bands 3 and 5 fill only bytes 11 to 39.
      const int32_t band = y / 64;
      if (band % 3 != 1)
        for (int32_t x = 0; x < kTestBlackBytes; ++x)
          if (band % 2 == 0 ? Next(&seed) % 7 == 0 : x > 10 && x < 40) row[x] = static_cast<uint8_t>(Next(&seed));
      black.push_back(row);
    }
    for (int c = 0; c < 3; ++c) {
      for (int32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t> row(kTestColourBytes, 0);
        // The blank blocks of 40 rows fall at different heights: rows 0 to 39 for colour 0, 120 to
        // 159 for colour 1 and 80 to 119 for colour 2, repeating every 160 rows. The bounds on x
        // also give each plane its own left and right edge, so swapped planes cannot pass for one
        // another.
        if ((y / 40 + c) % 4 != 0)
          for (int32_t x = c * 5; x < kTestColourBytes - c; ++x)
            if (Next(&seed) % 3 == 0) row[x] = static_cast<uint8_t>(Next(&seed));
        colour[c].push_back(row);
      }
    }
  }


  // Incoming row y stands for black rows 2y and 2y + 1: row 5 carries black rows 10 and 11
  // together with row 5 of each colour.
  void Send(SCPDevice& device) const {
    for (int32_t y = 0; y < rows; ++y) {
      const RowSlot slots[5] = {SlotOf(black[2 * y]), SlotOf(black[2 * y + 1]), SlotOf(colour[0][y]), SlotOf(colour[1][y]),
                                SlotOf(colour[2][y])};
      device.SendRow(slots, 0);
    }
  }

  // The leftmost dot is the top bit of a byte: x = 10 reads bit 5 of byte 1. A position past the
  // end of the row counts as no ink.
  static bool Bit(const std::vector<uint8_t>& row, int32_t x) {
    return x / 8 < static_cast<int32_t>(row.size()) && (row[x / 8] >> (7 - x % 8) & 1);
  }

  // Every dot of the page where the printer put it, and no other.
  void ExpectPrinted(const printer::PrintedPage& page) const {
    size_t black_dots = 0;
    for (int32_t y = 0; y < 2 * rows; ++y)
      for (int32_t x = 0; x < 8 * kTestBlackBytes; ++x) {
        const bool ink = Bit(black[y], x);
        black_dots += ink;
        ASSERT_EQ(page.planes[0].Dot(x, y), ink) << "black " << x << ", " << y;
      }
    // The loop above looks only at the area of the raster; the count over the whole plane catches
    // a dot printed beyond it.
    EXPECT_EQ(page.planes[0].CountDots(), black_dots);
    for (int c = 0; c < 3; ++c) {
      size_t dots = 0;
      // A 300-dpi dot covers two by two dots of the printed page: source dot 3 of row 4 must show
      // at x 6 and 7 in rows 8 and 9, and adds four to the count.
      for (int32_t y = 0; y < 2 * rows; ++y)
        for (int32_t x = 0; x < 16 * kTestColourBytes; ++x) {
          const bool ink = Bit(colour[c][y / 2], x / 2);
          dots += ink;
          ASSERT_EQ(page.planes[c + 1].Dot(x, y), ink) << "colour " << c << " at " << x << ", " << y;
        }
      EXPECT_EQ(page.planes[c + 1].CountDots(), dots) << "colour " << c;
    }
    EXPECT_EQ(page.dots_off_page, 0u);
  }
};

// The margins put the first raster dot at 0, 0 of the printed planes, which lets ExpectPrinted use
// the same x and y for source and print.
printer::PrintRun Print(const std::vector<uint8_t>& stream) {
  printer::PrintSettings settings;
  settings.left_margin = kTestLeftDots;
  settings.top_margin = kTestTopRows;
  return printer::PrintStream(stream.data(), stream.size(), settings);
}

class ScpDevicePage : public DeviceTest {
 protected:
  // Runs a whole job of one page at quality 2. A buffer_size of 0 leaves the sender's own setting
  // in place.
  void PrintPage(const SyntheticPage& page, uint32_t buffer_size = 0) {
    ASSERT_EQ(device_->StartJob(), 0);
    device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
    ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
    // The sender goes away with the page, so the size is set after the page start, and before the
    // first row so that it holds for every sweep.
    if (buffer_size != 0) device_->controller()->sweeper()->sweep_sender()->SetPrinterBufferSize(buffer_size);
    page.Send(*device_);
    device_->EndPage();
    device_->EndJob();
  }
};

TEST_F(ScpDevicePage, TheSimulatedPrinterRebuildsEveryInkPlane) {
  // 700 incoming rows are 1400 black rows, which run through the 384-row band pattern more than
  // three times.
  const SyntheticPage page(700);
  PrintPage(page);
  const printer::PrintRun run = Print(log_->stream);
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].ended);
  EXPECT_GT(run.pages[0].sweeps, 4u);
  page.ExpectPrinted(run.pages[0]);
}

// Finds the cancel marker among the frames, checks the sweep commands after it, and then lets the
// printer confirm that cancelling and splitting lost or doubled no dot.
TEST_F(ScpDevicePage, ASweepTooLargeForThePrinterBufferIsCancelledAndSentInHalves) {
  SyntheticPage page(160, 11);
  // Dense black: every sweep is far above the buffer.
  uint32_t seed = 3;
  // Overwriting the black rows removes their blank bands too; the colour planes keep theirs.
  for (auto& row : page.black)
    for (auto& b : row) b = static_cast<uint8_t>(Next(&seed));
  PrintPage(page, 20000);
  // The printer needs the stream from its first byte, so it is copied before Take collects the
  // frames.
  const std::vector<uint8_t> stream = log_->stream;
  const auto items = Take();
  // A marker with the bytes that went out before the check.
  size_t marker = 0;
  uint32_t data_before = 0;
  uint32_t data = 0;
  // Index 0 doubles as "not found", so the loop ends at the first marker it meets.
  for (size_t i = 0; i < items.size() && marker == 0; ++i) {
    if (items[i].type == FrameType::Data) data += static_cast<uint32_t>(items[i].data.size());
    if (items[i].type != FrameType::Command) continue;
    // A sweep command or a move ends the data that came before it. Restarting the count there
    // leaves, at the marker, only the bytes of the cancelled sweep.
    if (items[i].command.code == 384 || items[i].command.code == 385) data = 0;
    if (items[i].command.code == 399 && items[i].command.U8(4) == 1) {
      marker = i;
      data_before = data;
    }
  }
  ASSERT_NE(marker, 0u);
  // The marker states in its first four bytes how much of the sweep had already gone out, and this
  // must agree with the data frames counted.
  EXPECT_EQ(items[marker].command.U32(0), data_before);
  EXPECT_GT(data_before, 0u);
  EXPECT_LE(data_before, 20000u);
  // Every sweep command then describes at most the buffer's worth, and the
  // first half after the marker prints the earlier rows.
  std::vector<const printer::ScpCommand*> sweeps;
  // The pointers refer into items, which must stay unchanged while they are used.
  for (size_t i = marker; i < items.size(); ++i)
    if (items[i].type == FrameType::Command && items[i].command.code == 384) sweeps.push_back(&items[i].command);
  ASSERT_GE(sweeps.size(), 2u);
  // Bytes 4 to 7 of a sweep command hold the length of its data.
  for (const auto* s : sweeps) EXPECT_LE(s->U32(4), 20000u);
  EXPECT_LT(sweeps[0]->U16(48 + 4), sweeps[1]->U16(48 + 4));  // first nozzle of black column 1
  EXPECT_EQ(sweeps[0]->U32(16), sweeps[1]->U32(16));          // the same paper position

  // The printer drops the cancelled bytes and prints the halves.
  const printer::PrintRun run = Print(stream);
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  page.ExpectPrinted(run.pages[0]);
}

}  // namespace

namespace {

using engine_test::Hex;

// Frames as the printer got them, commands by their packet bytes.
std::vector<uint8_t> Packet(const printer::ScpCommand& c) {
  // The 16-byte header has its numbers high byte first: code, total length, class byte, channel
  // and following length. Byte 5 and bytes 12 to 15 are constants here and are not read from the
  // command.
  std::vector<uint8_t> p = {static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code), 0, 0, c.class_byte, 0,
                            static_cast<uint8_t>(c.channel >> 8), static_cast<uint8_t>(c.channel),
                            static_cast<uint8_t>(c.following_length >> 24),
                            static_cast<uint8_t>(c.following_length >> 16),
                            static_cast<uint8_t>(c.following_length >> 8), static_cast<uint8_t>(c.following_length),
                            1, 4, 0, 0};
  p.resize(16 + c.params.size());
  std::copy(c.params.begin(), c.params.end(), p.begin() + 16);
  // The length includes the header, so it is filled in once the parameters are added: 4 parameter
  // bytes give 20, written 00 14, and 16 give 32, written 00 20.
  p[2] = static_cast<uint8_t>(p.size() >> 8);
  p[3] = static_cast<uint8_t>(p.size());
  return p;
}

// Pins the exact frames of a minimal page: thirty equal black rows with ink in two bytes, few
// enough for one sweep. The Take after StartJob drops the job's opening frames, so item 0 is the
// page's first.
TEST_F(ScpDevicePage, APageOfOneSweepGoesOutAsThePageSequence) {
  ASSERT_EQ(device_->StartJob(), 0);
  Take();
  device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
  ASSERT_NE(device_->SetGraphicsMode({kRasterBlackOnly, 600, 600, 1, 0, 0, 0}), 0);
  std::vector<uint8_t> row(kTestBlackBytes, 0);
  row[3] = 0xF0;
  row[20] = 0x81;
  for (int i = 0; i < 30; ++i) {
    const RowSlot slot = SlotOf(row);
    device_->SendRow(std::span(&slot, 1), 0);
  }
  device_->EndPage();
  const auto items = Take();
  const auto codes = Codes(items);
  // Mode parameters; move (1, M, A); the sweep's data; its command; an
  // empty data frame; moves (2, M, A) and (5, M, B).
  ASSERT_GE(items.size(), 7u);
  EXPECT_EQ(Packet(items[0].command), Hex("0183 0020 05 00 0001 00000000 01040000 28 2D 00 41 29 2E 00 42 29 2E 00 42 "
                                          "29 2E 00 42"));
  EXPECT_EQ(Packet(items[1].command), Hex("0181 0014 07 00 0001 00000000 01040000 01 01 0960"));
  // The data may be spread over several frames. With n of them the loop stops at index 2 + n,
  // where the sweep command must stand, because a sweep's data goes out before its command.
  size_t i = 2;
  uint32_t data = 0;
  for (; items[i].type == FrameType::Data; ++i) data += static_cast<uint32_t>(items[i].data.size());
  EXPECT_GT(data, 0u);
  ASSERT_EQ(codes[i], 384u);
  const printer::ScpCommand& sweep = items[i].command;
  // The length is given twice, in the header and in the parameters, and both must match the bytes
  // counted.
  EXPECT_EQ(sweep.following_length, data);
  EXPECT_EQ(sweep.U32(4), data);
  EXPECT_EQ(sweep.U8(2), 2u);         // the first sweep after a move goes to higher positions
  EXPECT_EQ(sweep.U8(3), 1u);         // black only
  EXPECT_EQ(sweep.U32(8), 0u);        // no delay on a write-only link
  EXPECT_EQ(sweep.U32(12), 0u);       // no dry wait at quality 2
  for (size_t b = 32; b < 46; ++b) EXPECT_EQ(sweep.U8(b), 0u) << "preview byte " << b;
  EXPECT_EQ(sweep.U16(28), 2400u);
  EXPECT_EQ(sweep.U8(30), 1u);
  // From the sweep command on there are four frames. With the two before the data and at least one
  // data frame, that gives the seven asserted above.
  ASSERT_EQ(items.size(), i + 4);
  EXPECT_EQ(items[i + 1].type, FrameType::Data);
  EXPECT_TRUE(items[i + 1].data.empty());
  // The moves after the data carry channel 2, whereas the one before it carried channel 1. The
  // last two bytes are 2400 here and 900 in the move that follows.
  EXPECT_EQ(Packet(items[i + 2].command), Hex("0181 0014 07 00 0002 00000000 01040000 02 01 0960"));
  EXPECT_EQ(Packet(items[i + 3].command), Hex("0181 0014 07 00 0002 00000000 01040000 05 01 0384"));
}

// With no page open, the controller itself sends the whole sequence, ending in a move. Codes shows
// a data frame as 0, which is the four-byte frame checked below.
TEST_F(DeviceTest, AnAbortBetweenPagesCancelsDropsThePageAndEjects) {
  ASSERT_EQ(device_->StartJob(), 0);
  Take();
  device_->AbortPage();
  const auto items = Take();
  EXPECT_EQ(Codes(items), (std::vector<uint32_t>{398, 0, 399, 388, 385}));
  EXPECT_EQ(items[1].data, Hex("BE EF FE ED"));
  EXPECT_EQ(items[3].command.U8(0), 15u);
  EXPECT_EQ(Packet(items[4].command), Hex("0181 0014 07 00 0002 00000000 01040000 02 01 0960"));
  // Rows are ignored until the next job.
  EXPECT_TRUE(device_->controller()->aborted());
  // The aborted state outlasts the abort call and is cleared by the next job start.
  ASSERT_EQ(device_->StartJob(), 0);
  EXPECT_FALSE(device_->controller()->aborted());
}

// Inside a page, command 388 comes first and no move follows the cancel: the sheet stays in until
// EndPage.
TEST_F(DeviceTest, AnAbortInAPageStopsTheSenderAndTheControllerOnlyCancels) {
  ASSERT_EQ(device_->StartJob(), 0);
  device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
  ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
  SyntheticPage(100).Send(*device_);
  // Drops the frames of the page so far, so that the next Take holds the abort alone.
  Take();
  device_->AbortPage();
  EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{388, 398, 0, 399}));
  const RowSlot slot{};
  device_->SendRow(std::span(&slot, 1), 0);
  device_->BlankRows(20, 0);
  // Neither the row nor the blank rows may put a frame on the link after the abort.
  EXPECT_TRUE(Take().empty());
  // The page end still feeds the sheet out and frees the page.
  device_->EndPage();
  EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{385, 385}));
  EXPECT_EQ(device_->controller()->sweeper()->sweep_sender(), nullptr);
  EXPECT_EQ(device_->controller()->sweeper()->raster_store(), nullptr);
}

// Media 0 and 4 share one set of parameters, 3 and 5 the other. The command leaves with StartPage
// itself, before a graphics mode is chosen.
TEST_F(DeviceTest, ModeParametersFollowTheMediaClass) {
  ASSERT_EQ(device_->StartJob(), 0);
  for (auto [media, bytes] : {std::pair{0, "28 2D 00 41 29 2E 00 42 29 2E 00 42 29 2E 00 42"},
                              std::pair{5, "28 2D 00 37 38 3D 00 47 38 3D 00 47 38 3D 00 47"},
                              std::pair{3, "28 2D 00 37 38 3D 00 47 38 3D 00 47 38 3D 00 47"},
                              std::pair{4, "28 2D 00 41 29 2E 00 42 29 2E 00 42 29 2E 00 42"}}) {
    SCOPED_TRACE(media);
    Take();
    device_->StartPage(TestPageFormat(), media, 1, 0, kPageOptionNormal);
    const auto items = Take();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].command.code, 387u);
    EXPECT_EQ(items[0].command.params, Hex(bytes));
    // An open page would be ended by the next StartPage, whose frames would then come ahead of the
    // mode parameters.
    device_->EndPage();
  }
}

TEST_F(DeviceTest, ABannerPageKeepsItsFirstGraphicsMode) {
  ASSERT_EQ(device_->StartJob(), 0);
  device_->StartPage(TestPageFormat(15), 0, 2, 0, kPageOptionNormal);
  EXPECT_TRUE(device_->controller()->banner());
  ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
  RasterSweeper* sweeper = device_->controller()->sweeper();
  const SweepModeEntry* selected = sweeper->sweep_mode()->Selected();
  // The call reports 1 although the selection stays as it was, so the return value alone does not
  // show that the new format was passed over.
  EXPECT_EQ(device_->SetGraphicsMode({kRasterBlackOnly, 600, 600, 1, 0, 0, 0}), 1);
  EXPECT_EQ(sweeper->sweep_mode()->Selected(), selected);
  device_->EndPage();
  // An ordinary page takes every mode.
  device_->StartPage(TestPageFormat(0), 0, 2, 0, kPageOptionNormal);
  EXPECT_FALSE(device_->controller()->banner());
  ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
  device_->SetGraphicsMode({kRasterBlackOnly, 600, 600, 1, 0, 0, 0});
  // The sweeper outlives the page, so the pointer taken during the banner page still serves; the
  // mode and its selection are asked for again.
  EXPECT_EQ(sweeper->sweep_mode()->Selected()->format.type, kRasterBlackOnly);
  device_->EndPage();
}

TEST_F(DeviceTest, AlignmentMaintenanceAndBlockOptions) {
  Take();
  device_->SetAlignment(0, 24, -13);
  auto items = Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].command.code, 397u);
  EXPECT_EQ(items[0].command.params, Hex("FE 01 00 00"));
  // A write-only link keeps the black pen where it is.
  EXPECT_EQ(device_->controller()->sweeper()->pen_layout().black_vertical(), 0);
  // Parameters that come out as all zeros are still sent as a command.
  device_->SetAlignment(1, 0, 11);
  EXPECT_EQ(Take()[0].command.params, Hex("00 00 00 00"));

  device_->SetMaintenanceLevel(7);
  items = Take();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].command.params, Hex("07 00 00 00"));
  // The level is not passed through unchanged in every case: 7 goes out as 7, but 1 goes out as 3.
  device_->SetMaintenanceLevel(1);
  EXPECT_EQ(Take()[0].command.params, Hex("03 00 00 00"));

  // An option byte outside the four goes out as 0.
  EXPECT_EQ(device_->SetBlockOption(0x33), 0);
  items = Take();
  // One call makes 149 frames: eight 396 commands, 400, 419, 129 data frames, 399, eight more 396
  // commands and a closing 400. Index 8, used below, is therefore the first 400.
  std::vector<uint32_t> expected(8, 396);
  expected.push_back(400);
  expected.push_back(419);
  expected.insert(expected.end(), 129, 0);
  expected.push_back(399);
  expected.insert(expected.end(), 8, 396);
  expected.push_back(400);
  EXPECT_EQ(Codes(items), expected);
  // Each option has a pair of bytes, a flag and then its value, starting at byte 2; the pair of
  // option 2 is bytes 6 and 7.
  EXPECT_EQ(items[8].command.U8(2 + 2 * 2), 1u);  // option 2 set ...
  EXPECT_EQ(items[8].command.U8(3 + 2 * 2), 0u);  // ... to 0
  EXPECT_EQ(device_->SetBlockOption(0x40), 0);
  EXPECT_EQ(Take()[8].command.U8(3 + 2 * 2), 0x40u);
}

}  // namespace

#include "engine/device/tests/answering_link.h"

namespace {

// On a link that answers, the device picks the reply protocol, and the block option is turned down
// with a status before a byte is written.
TEST(ScpDeviceLinks, BlockOptionsOnlyGoToWriteOnlyLinks) {
  engine_test::AnsweringLink link;
  int32_t status = 0;
  SCPDevice device(&link, 0, 0, &status);
  ASSERT_EQ(status, 1);
  EXPECT_NE(dynamic_cast<SCPReplyProtocol*>(device.controller()->protocol()), nullptr);
  // Removes what building the device sent, so that an empty stream afterwards speaks for
  // SetBlockOption alone.
  link.stream.clear();
  EXPECT_EQ(device.SetBlockOption(0x20), kSCPBlockOptionNotWriteOnly);
  EXPECT_TRUE(link.stream.empty());
}

}  // namespace

namespace {

// The page's black rows are cleared because no black is sent; ExpectPrinted then demands an empty
// black plane as well as the three colours.
TEST_F(ScpDevicePage, AColourOnlyPagePrintsThroughTheColourEntryWithBlankBlackRows) {
  SyntheticPage page(300, 5);
  for (auto& row : page.black) std::fill(row.begin(), row.end(), 0);
  ASSERT_EQ(device_->StartJob(), 0);
  device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
  ASSERT_NE(device_->SetGraphicsMode({kRasterColourOnly, 0, 0, 0, 300, 300, 1}), 0);
  const SweepMode* mode = device_->controller()->sweeper()->sweep_mode();
  // List A names the planes that take the incoming slots, in slot order, and 7 closes a list row.
  // The planes of list B get blank rows, which keeps black in step with the colours.
  EXPECT_EQ(std::vector<uint8_t>(mode->ListA().begin(), mode->ListA().end()), (std::vector<uint8_t>{1, 2, 3, 7}));
  // The quick mode's first colour entry is the one for 300-dpi black rows.
  EXPECT_EQ(std::vector<uint8_t>(mode->ListB().begin(), mode->ListB().end()), (std::vector<uint8_t>{0, 7}));
  // One incoming 300-dpi row counts as two rows of the 600-dpi grid.
  EXPECT_EQ(mode->RowRatio(), 2);
  for (int32_t y = 0; y < page.rows; ++y) {
    const RowSlot slots[3] = {SlotOf(page.colour[0][y]), SlotOf(page.colour[1][y]),
                              SlotOf(page.colour[2][y])};
    device_->SendRow(slots, 0);
  }
  device_->EndPage();
  const printer::PrintRun run = Print(log_->stream);
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  page.ExpectPrinted(run.pages[0]);
}

// Works on the normal mode directly, without a device, and selects three colour-only formats in
// turn on the same mode.
TEST(ColourOnlyFormats, TakeTheListsOfTheMatchingColourEntry) {
  RasterStore store(nullptr);
  PenLayout layout;
  PageValues page;
  page.resolution = (2400u << 16) | 2400u;
  page.paper_width = 8 * 2400;
  auto mode = BuildNormalMode({600, 600, false, page, kLinkWithReplies, &store, &layout});
  ASSERT_TRUE(mode->SelectFormat({kRasterColourOnly, 0, 0, 0, 300, 300, 2}));
  EXPECT_EQ(mode->Selected()->machine, mode->entry(1).machine);
  EXPECT_EQ(std::vector<uint8_t>(mode->ListA().begin(), mode->ListA().end()),
            (std::vector<uint8_t>{1, 4, 2, 5, 3, 6, 7}));
  // Plane 0 stands twice, so each incoming row leaves two blank rows in the black ring: 600-dpi
  // black beside 300-dpi colour.
  EXPECT_EQ(std::vector<uint8_t>(mode->ListB().begin(), mode->ListB().end()), (std::vector<uint8_t>{0, 0, 7}));
  // 1-bit colour into the 2-bit mode: second-bit rings, the first-bit ones
  // and black blank.
  ASSERT_TRUE(mode->SelectFormat({kRasterColourOnly, 0, 0, 0, 300, 300, 1}));
  EXPECT_EQ(std::vector<uint8_t>(mode->ListA().begin(), mode->ListA().end()), (std::vector<uint8_t>{4, 5, 6, 7}));
  EXPECT_EQ(std::vector<uint8_t>(mode->ListB().begin(), mode->ListB().end()),
            (std::vector<uint8_t>{0, 0, 1, 2, 3, 7}));
  // A format that matches no entry also clears the earlier selection; the mode does not fall back
  // to the last good one.
  EXPECT_FALSE(mode->SelectFormat({kRasterColourOnly, 0, 0, 0, 600, 600, 1}));
  EXPECT_EQ(mode->Selected(), nullptr);
}

}  // namespace

namespace {

// The page start still sends the mode parameters and a move, but with no mode there is nothing to
// store rows in, so 500 rows produce no data frame or sweep command.
TEST_F(DeviceTest, APageWithoutAModeDropsItsRowsAndFeedsABlankSheet) {
  ASSERT_EQ(device_->StartJob(), 0);
  Take();
  device_->StartPage(TestPageFormat(), 0, 3, 0, kPageOptionNormal);  // no quality 3
  EXPECT_EQ(device_->controller()->sweeper()->sweep_mode(), nullptr);
  EXPECT_EQ(device_->SetGraphicsMode(kQuick600), 0);
  SyntheticPage(400).Send(*device_);
  device_->BlankRows(100, 0);
  device_->EndPage();
  EXPECT_EQ(Codes(Take()), (std::vector<uint32_t>{387, 385, 385, 385}));
}

}  // namespace

namespace {

// The first four calls come before a job and a page exist and must do nothing. The later part
// covers a page start inside a page and a repeated page end.
TEST_F(DeviceTest, CallsOutOfOrderAreHarmless) {
  const RowSlot slot{};
  device_->SendRow(std::span(&slot, 1), 0);
  device_->BlankRows(5, 0);
  EXPECT_EQ(device_->SetGraphicsMode(kQuick600), 0);
  device_->EndPage();
  ASSERT_EQ(device_->StartJob(), 0);
  device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
  ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
  SyntheticPage(50).Send(*device_);
  // A second page start ends the unfinished page first, so the printer
  // never sees a page start inside a page.
  device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
  ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
  const SyntheticPage page(120, 9);
  page.Send(*device_);
  device_->EndPage();
  device_->EndPage();
  device_->EndJob();
  const printer::PrintRun run = Print(log_->stream);
  ASSERT_TRUE(run.ok()) << run.error;
  // Two pages, not three: the second EndPage finds no open page and adds none. Only the second
  // page is compared dot by dot, because the first was cut short.
  ASSERT_EQ(run.pages.size(), 2u);
  page.ExpectPrinted(run.pages[1]);
}

}  // namespace

namespace {

// Blank rows count towards the ten just as sent rows do, and the count carries on from one call to
// the next.
TEST_F(DeviceTest, TheSweeperPollsEveryTenRowsAndAtThePageEnd) {
  ASSERT_EQ(device_->StartJob(), 0);
  device_->StartPage(TestPageFormat(), 0, 2, 0, kPageOptionNormal);
  ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
  const RasterSweeper& sweeper = *device_->controller()->sweeper();
  const SyntheticPage page(25);
  page.Send(*device_);
  // 25 rows give polls at rows 10 and 20; the three blank rows that follow reach only row 28.
  EXPECT_EQ(sweeper.polls(), 2u);
  device_->BlankRows(3, 0);
  EXPECT_EQ(sweeper.polls(), 2u);
  device_->BlankRows(2, 0);  // the 30th row
  EXPECT_EQ(sweeper.polls(), 3u);
  // 30 incoming rows at two grid rows each.
  EXPECT_EQ(device_->controller()->sweeper()->raster_store()->RowCount(), 60);
  device_->EndPage();
  // The last poll comes from the page end, although no row has arrived since the poll at row 30.
  EXPECT_EQ(sweeper.polls(), 4u);
}

}  // namespace
