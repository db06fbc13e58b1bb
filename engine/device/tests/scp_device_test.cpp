#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/device/raster_sweeper.h"
#include "engine/device/sweep_sender.h"
#include "engine/device/tests/device_fixture.h"
#include "platform/printer/page_builder.h"

namespace {

using engine_test::DeviceTest;
using printer::FrameType;
using printer::StreamItem;

constexpr RasterFormat kQuick600{kRasterBlackAndColour, 600, 600, 1, 300, 300, 1};

// Two inches of letter-high paper; margins of 1/8 inch at the sides and
// 1/4 inch at the top (units of 2400 dpi).
SCPPageFormat Format(uint32_t paper_code = 0) {
  SCPPageFormat f;
  f.paper_code = paper_code;
  f.paper_height = 11 * 2400;
  f.paper_width = 2 * 2400;
  f.left_margin = 300;
  f.right_margin = 300;
  f.top_margin = 600;
  f.bottom_margin = 600;
  return f;
}

constexpr int32_t kLeftDots = 300 / 4;
constexpr int32_t kTopRows = 600 / 4;
constexpr int32_t kBlackBytes = (4200 / 4 + 7) / 8;
constexpr int32_t kColourBytes = (4200 / 8 + 7) / 8;

uint32_t Next(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed >> 24;
}

// A synthetic quick-mode page: black at 600 x 600, three colour planes at
// 300 x 300, with blank bands, sparse and dense stretches.
struct SyntheticPage {
  int32_t rows;  // incoming rows, 300 dpi
  std::vector<std::vector<uint8_t>> black;
  std::array<std::vector<std::vector<uint8_t>>, 3> colour;

  explicit SyntheticPage(int32_t rows_in, uint32_t seed = 7) : rows(rows_in) {
    for (int32_t y = 0; y < 2 * rows; ++y) {
      std::vector<uint8_t> row(kBlackBytes, 0);
      const int32_t band = y / 64;
      if (band % 3 != 1)
        for (int32_t x = 0; x < kBlackBytes; ++x)
          if (band % 2 == 0 ? Next(&seed) % 7 == 0 : x > 10 && x < 40) row[x] = static_cast<uint8_t>(Next(&seed));
      black.push_back(row);
    }
    for (int c = 0; c < 3; ++c) {
      for (int32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t> row(kColourBytes, 0);
        if ((y / 40 + c) % 4 != 0)
          for (int32_t x = c * 5; x < kColourBytes - c; ++x)
            if (Next(&seed) % 3 == 0) row[x] = static_cast<uint8_t>(Next(&seed));
        colour[c].push_back(row);
      }
    }
  }

  static RowSlot Slot(const std::vector<uint8_t>& bytes) {
    RowSlot s;
    s.data = bytes.data();
    s.length = static_cast<uint16_t>(bytes.size());
    size_t first = 0;
    while (first < bytes.size() && bytes[first] == 0) ++first;
    size_t last = bytes.size();
    while (last > first && bytes[last - 1] == 0) --last;
    s.first = static_cast<uint16_t>(first < bytes.size() ? first : 0);
    s.count = static_cast<uint16_t>(last - first);
    return s;
  }

  void Send(SCPDevice& device) const {
    for (int32_t y = 0; y < rows; ++y) {
      const RowSlot slots[5] = {Slot(black[2 * y]), Slot(black[2 * y + 1]), Slot(colour[0][y]), Slot(colour[1][y]),
                                Slot(colour[2][y])};
      device.SendRow(slots, 0);
    }
  }

  static bool Bit(const std::vector<uint8_t>& row, int32_t x) {
    return x / 8 < static_cast<int32_t>(row.size()) && (row[x / 8] >> (7 - x % 8) & 1);
  }

  // Every dot of the page where the printer put it, and no other.
  void ExpectPrinted(const printer::PrintedPage& page) const {
    size_t black_dots = 0;
    for (int32_t y = 0; y < 2 * rows; ++y)
      for (int32_t x = 0; x < 8 * kBlackBytes; ++x) {
        const bool ink = Bit(black[y], x);
        black_dots += ink;
        ASSERT_EQ(page.planes[0].Dot(x, y), ink) << "black " << x << ", " << y;
      }
    EXPECT_EQ(page.planes[0].CountDots(), black_dots);
    for (int c = 0; c < 3; ++c) {
      size_t dots = 0;
      for (int32_t y = 0; y < 2 * rows; ++y)
        for (int32_t x = 0; x < 16 * kColourBytes; ++x) {
          const bool ink = Bit(colour[c][y / 2], x / 2);
          dots += ink;
          ASSERT_EQ(page.planes[c + 1].Dot(x, y), ink) << "colour " << c << " at " << x << ", " << y;
        }
      EXPECT_EQ(page.planes[c + 1].CountDots(), dots) << "colour " << c;
    }
    EXPECT_EQ(page.dots_off_page, 0u);
  }
};

printer::PrintRun Print(const std::vector<uint8_t>& stream) {
  printer::PrintSettings settings;
  settings.left_margin = kLeftDots;
  settings.top_margin = kTopRows;
  return printer::PrintStream(stream.data(), stream.size(), settings);
}

class ScpDevicePage : public DeviceTest {
 protected:
  void PrintPage(const SyntheticPage& page, uint32_t buffer_size = 0) {
    ASSERT_EQ(device_->StartJob(), 0);
    device_->StartPage(Format(), 0, 2, 0, kPageOptionNormal);
    ASSERT_NE(device_->SetGraphicsMode(kQuick600), 0);
    if (buffer_size != 0) device_->controller()->sweeper()->sweep_sender()->SetPrinterBufferSize(buffer_size);
    page.Send(*device_);
    device_->EndPage();
    device_->EndJob();
  }
};

TEST_F(ScpDevicePage, TheSimulatedPrinterRebuildsEveryInkPlane) {
  const SyntheticPage page(700);
  PrintPage(page);
  const printer::PrintRun run = Print(log_->stream);
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].ended);
  EXPECT_GT(run.pages[0].sweeps, 4u);
  page.ExpectPrinted(run.pages[0]);
}

TEST_F(ScpDevicePage, ASweepTooLargeForThePrinterBufferIsCancelledAndSentInHalves) {
  SyntheticPage page(160, 11);
  // Dense black: every sweep is far above the buffer.
  uint32_t seed = 3;
  for (auto& row : page.black)
    for (auto& b : row) b = static_cast<uint8_t>(Next(&seed));
  PrintPage(page, 20000);
  const std::vector<uint8_t> stream = log_->stream;
  const auto items = Take();
  // A marker with the bytes that went out before the check.
  size_t marker = 0;
  uint32_t data_before = 0;
  uint32_t data = 0;
  for (size_t i = 0; i < items.size() && marker == 0; ++i) {
    if (items[i].type == FrameType::Data) data += static_cast<uint32_t>(items[i].data.size());
    if (items[i].type != FrameType::Command) continue;
    if (items[i].command.code == 384 || items[i].command.code == 385) data = 0;
    if (items[i].command.code == 399 && items[i].command.U8(4) == 1) {
      marker = i;
      data_before = data;
    }
  }
  ASSERT_NE(marker, 0u);
  EXPECT_EQ(items[marker].command.U32(0), data_before);
  EXPECT_GT(data_before, 0u);
  EXPECT_LE(data_before, 20000u);
  // Every sweep command then describes at most the buffer's worth, and the
  // first half after the marker prints the earlier rows.
  std::vector<const printer::ScpCommand*> sweeps;
  for (size_t i = marker; i < items.size(); ++i)
    if (items[i].type == FrameType::Command && items[i].command.code == 384) sweeps.push_back(&items[i].command);
  ASSERT_GE(sweeps.size(), 2u);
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
