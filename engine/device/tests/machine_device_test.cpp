#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/device/scp_device.h"
#include "engine/device/tests/answering_link.h"
#include "engine/device/tests/device_fixture.h"
#include "platform/printer/command_stream.h"
#include "platform/printer/page_builder.h"

// The normal-mode and multi-pass machines end to end: rows into the SCP
// device, the command stream through the simulated printer, and every dot
// of the page back where it was, on both kinds of link.

namespace {

using engine_test::kTestBlackBytes;
using engine_test::kTestColourBytes;
using engine_test::kTestLeftDots;
using engine_test::kTestTopRows;
using engine_test::SlotOf;
using engine_test::TestPageFormat;

constexpr RasterFormat kTwoBitColour{kRasterBlackAndColour, 600, 600, 1, 300, 300, 2};

bool Bit(const std::vector<uint8_t>& row, int32_t x) {
  return x / 8 < static_cast<int32_t>(row.size()) && (row[x / 8] >> (7 - x % 8) & 1) != 0;
}

// 600-dpi black rows and 300-dpi 2-bit colour: colour at the top and in
// the middle of the page, black throughout with a blank band.
struct Page {
  int32_t rows;  // 300-dpi rows
  std::vector<std::vector<uint8_t>> black;
  std::array<std::vector<std::vector<uint8_t>>, 3> first;
  std::array<std::vector<std::vector<uint8_t>>, 3> second;

  explicit Page(int32_t rows_in, bool colour) : rows(rows_in) {
    uint32_t seed = 11;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 24;
    };
    for (int32_t y = 0; y < 2 * rows; ++y) {
      std::vector<uint8_t> row(kTestBlackBytes, 0);
      if (y < 500 || y >= 700) {
        for (int32_t x = 5; x < kTestBlackBytes - 5; ++x) {
          if (next() % 3 == 0) row[x] = static_cast<uint8_t>(next());
        }
      }
      black.push_back(std::move(row));
    }
    for (int c = 0; c < 3; ++c) {
      for (int32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t> f(kTestColourBytes, 0);
        std::vector<uint8_t> s(kTestColourBytes, 0);
        if (colour && (y < 60 || (y >= 300 && y < 450))) {
          for (int32_t x = 2 + c; x < kTestColourBytes - 2; ++x) {
            if (next() % 2 == 0) f[x] = static_cast<uint8_t>(next());
            if (next() % 2 == 0) s[x] = static_cast<uint8_t>(next());
          }
        }
        first[c].push_back(std::move(f));
        second[c].push_back(std::move(s));
      }
    }
  }

  void Send(SCPDevice& device, int32_t one_pass) const {
    for (int32_t y = 0; y < rows; ++y) {
      const RowSlot slots[8] = {SlotOf(black[2 * y]), SlotOf(black[2 * y + 1]), SlotOf(first[0][y]), SlotOf(second[0][y]),
                                SlotOf(first[1][y]),  SlotOf(second[1][y]),     SlotOf(first[2][y]), SlotOf(second[2][y])};
      device.SendRow(slots, one_pass);
    }
  }

  // Every dot where the page put it and none elsewhere; a colour dot of any
  // level prints, since each colour set's masks together set every bit.
  // The multi-pass modes interleave their colour sweeps: some stand one
  // grid row lower (the D + 1 and D - 1 advances) and some shift their ink
  // edges one grid dot right (the offset cycles). There a colour pixel's
  // two-by-two grid dots may move one dot right and one row down: the dot
  // common to every placement always prints, and nothing prints that no
  // pixel so placed covers.
  void ExpectPrinted(const printer::PrintedPage& page, bool interleaved_colour) const {
    size_t black_dots = 0;
    for (int32_t y = 0; y < 2 * rows; ++y) {
      for (int32_t x = 0; x < 8 * kTestBlackBytes; ++x) {
        const bool ink = Bit(black[y], x);
        black_dots += ink ? 1 : 0;
        ASSERT_EQ(page.planes[0].Dot(x, y), ink) << "black " << x << ", " << y;
      }
    }
    EXPECT_EQ(page.planes[0].CountDots(), black_dots);
    for (int c = 0; c < 3; ++c) {
      auto inked = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || y >= 2 * rows) return false;
        return Bit(first[c][y / 2], x / 2) || Bit(second[c][y / 2], x / 2);
      };
      size_t dots = 0;
      for (int32_t y = 0; y < 2 * rows; ++y) {
        for (int32_t x = 0; x < 16 * kTestColourBytes; ++x) {
          const bool ink = inked(x, y);
          dots += ink ? 1 : 0;
          const bool dot = page.planes[c + 1].Dot(x, y);
          if (!interleaved_colour) {
            ASSERT_EQ(dot, ink) << "colour " << c + 1 << " at " << x << ", " << y;
            continue;
          }
          if (x % 2 == 1 && y % 2 == 1 && ink) {
            ASSERT_TRUE(dot) << "colour " << c + 1 << " at " << x << ", " << y;
          }
          if (dot) {
            ASSERT_TRUE(ink || inked(x - 1, y) || inked(x, y - 1) || inked(x - 1, y - 1))
                << "colour " << c + 1 << " at " << x << ", " << y;
          }
        }
      }
      if (!interleaved_colour) {
        EXPECT_EQ(page.planes[c + 1].CountDots(), dots) << "colour " << c + 1;
      }
    }
    EXPECT_EQ(page.dots_off_page, 0u);
  }
};

// A link with replies that also carries the sweep data the sender streams.
class ReplyLink : public engine_test::AnsweringLink {
 public:
  int32_t WriteFromProducer(IOProducer producer, void* context) override {
    std::vector<uint8_t> buffer(kIOProducerBufferSize);
    for (;;) {
      uint32_t count = 0;
      int32_t done = 0;
      producer(context, buffer.data(), kIOProducerBufferSize, &count, nullptr, &done);
      if (count > kIOProducerBufferSize) return kIOBadCount;
      WriteData(buffer.data(), count);
      if (done == 1) return 0;
    }
  }
};

struct ModeCase {
  const char* name;
  int32_t media_class;
  int32_t quality;
  int32_t one_pass;
  bool interleaved_colour;  // odd colour advances and offset cycles
};

const ModeCase kModes[] = {
    {"normal", 0, 1, 0, false}, {"normal one-pass", 0, 1, 1, false}, {"three-pass", 0, 0, 0, true},
    {"fine", 2, 0, 0, true},    {"four-pass", 3, 0, 0, true},
};

printer::PrintRun PrintPage(SCPDevice& device, const ModeCase& m, const Page& page,
                            const std::vector<uint8_t>& stream) {
  EXPECT_EQ(device.StartJob(), 0);
  device.StartPage(TestPageFormat(), m.media_class, m.quality, m.one_pass, kPageOptionNormal);
  EXPECT_NE(device.SetGraphicsMode(kTwoBitColour), 0);
  page.Send(device, m.one_pass);
  device.EndPage();
  device.EndJob();
  printer::PrintSettings settings;
  settings.left_margin = kTestLeftDots;
  settings.top_margin = kTestTopRows;
  return printer::PrintStream(stream.data(), stream.size(), settings);
}

void ExpectOnePage(const printer::PrintRun& run, const Page& page, bool interleaved_colour) {
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].ended);
  EXPECT_GT(run.pages[0].sweeps, 4u);
  page.ExpectPrinted(run.pages[0], interleaved_colour);
}

class MachinesThroughThePrinter : public engine_test::DeviceTest {};

TEST_F(MachinesThroughThePrinter, EveryModePrintsThePageOnAWriteOnlyLink) {
  for (bool colour : {true, false}) {
    const Page page(600, colour);
    for (const ModeCase& m : kModes) {
      SCOPED_TRACE(::testing::Message() << m.name << (colour ? ", colour" : ", black only"));
      log_->stream.clear();
      ExpectOnePage(PrintPage(*device_, m, page, log_->stream), page, m.interleaved_colour);
    }
  }
}

TEST(MachinesThroughThePrinterWithReplies, EveryModePrintsThePage) {
  const Page page(600, true);
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.name);
    ReplyLink link;
    int32_t status = 0;
    SCPDevice device(&link, 0, 0, &status);
    ASSERT_EQ(status, 1);
    ExpectOnePage(PrintPage(device, m, page, link.stream), page, m.interleaved_colour);
  }
}

// Media classes 5 to 8 let every sweep dry for two minutes: the wait is the
// printer's, carried in each print-sweep command; the host does not wait.
TEST_F(MachinesThroughThePrinter, MediaClassFiveAsksTwoMinutesAfterEverySweep) {
  const Page page(300, true);
  const ModeCase four_pass_class_5{"four-pass, class 5", 5, 0, 0, true};
  ExpectOnePage(PrintPage(*device_, four_pass_class_5, page, log_->stream), page, true);
  size_t sweeps = 0;
  for (const printer::StreamItem& item : Take()) {
    if (item.type != printer::FrameType::Command || item.command.code != 384) continue;
    ++sweeps;
    EXPECT_EQ(item.command.U32(12), 120000u);
  }
  EXPECT_GT(sweeps, 4u);
}

}  // namespace
