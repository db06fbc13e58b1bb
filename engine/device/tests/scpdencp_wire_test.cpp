// The values the SCP encapsulator fixes, each seen where it takes effect:
// on the wire (block options in 400, paper moves in 385), or in what the
// device is handed for the page (printer paper codes, blank-row counts,
// the raster format and the one-pass flag).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/device/raster_store.h"
#include "engine/device/raster_sweeper.h"
#include "engine/device/scp_device.h"
#include "engine/device/tests/printer_link.h"
#include "engine/device/tests/scp_model_fixture.h"
#include "engine/device/tests/tweaked_caps.h"
#include "platform/printer/command_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Wire : public scptest::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    tweaked = std::make_unique<engine_test::TweakedCaps>(caps);
    tweaked->encapsulator = [this](EncapsulatorData& d) {
      d.value[3] = advance_flags;
      d.value[4] = page_flags;
    };
    int32_t status = -1;
    enc = std::make_unique<engine_test::LinkedEncapsulator>(&far, tweaked.get(), u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
    MakeContext(1, 0x0C00);
    ASSERT_EQ(enc->OpenJob(&context), 0);
  }
  void TearDown() override {
    if (enc) enc->CloseJob(&context, 0);
    enc.reset();
    JobTest::TearDown();
  }

  RasterSweeper& Sweeper() { return *enc->Device()->controller()->sweeper(); }

  // A new back end that reads the flags as they are now, with the job open.
  void Renew() {
    enc->CloseJob(&context, 0);
    int32_t status = -1;
    enc = std::make_unique<engine_test::LinkedEncapsulator>(&far, tweaked.get(), u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(enc->OpenJob(&context), 0);
  }

  // Page set-up and graphics mode of a draft page.
  void SetUpPage(uint32_t page_value = 300) {
    ASSERT_GE(enc->StartPage(&context, &page, 1), 0);
    ASSERT_EQ(enc->SetPageFormat(&context, &page, 300, 300, page_value), 0);
    const Bytes mode = QuickMode();
    ASSERT_EQ(enc->SetGraphicsMode(&context, &page, mode.data(), 0), 0);
  }

  std::vector<printer::ScpCommand> Commands(uint16_t code) const {
    const auto r = printer::ReadCommandStream(far.log->stream.data(), far.log->stream.size());
    EXPECT_TRUE(r.ok()) << r.message;
    std::vector<printer::ScpCommand> out;
    for (const auto& item : r.items)
      if (item.type == printer::FrameType::Command && item.command.code == code) out.push_back(item.command);
    return out;
  }

  uint32_t advance_flags = 0x1;
  uint32_t page_flags = 0;
  engine_test::FarPrinter far;
  std::unique_ptr<engine_test::TweakedCaps> tweaked;
  std::unique_ptr<engine_test::LinkedEncapsulator> enc;
};

// The option byte of a block code goes out as option 2 of the 400 packet;
// the code's text is kept as block message.
TEST_F(Wire, BlockCodesSendTheirOptionByte) {
  const struct {
    uint32_t code;
    uint8_t option;
  } cases[] = {{0x20210080, 0xF0}, {0xC0100000, 0x20}, {0xC0200000, 0x80}, {0xC0300000, 0x40},
               {0xC0400000, 0x00}, {0xF01FFFFF, 0x20}, {0x10200000, 0x80}, {0x20210081, 0x80},
               {0x10000000, 0x00}, {0x0FF00000, 0x00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.code);
    far.log->stream.clear();
    ASSERT_EQ(enc->SendBlockCommand(&context, c.code, 0), 0);
    const auto options = Commands(400);
    ASSERT_EQ(options.size(), 2u);
    // The count 7, a 0, then pairs (set flag, value): option 2 carries the byte, and is
    // reset to 0 after the purge.
    EXPECT_EQ(options[0].U8(0), 7u);
    EXPECT_EQ(options[0].U8(2 + 2 * 2), 1u);
    EXPECT_EQ(options[0].U8(3 + 2 * 2), c.option);
    EXPECT_EQ(options[1].U8(3 + 2 * 2), 0u);
    EXPECT_EQ(Commands(419).size(), 1u);
    char message[20] = {};
    enc->GetBlockMessage(message);
    char want[20];
    std::snprintf(want, sizeof want, "%08x", c.code);
    EXPECT_STREQ(message, want);
  }
}

// Printer paper codes by the page's paper size code: the page-format
// record the device gets.
TEST_F(Wire, PaperSizesGiveThePrintersPaperCodes) {
  const struct {
    uint16_t size;
    uint32_t code;
  } cases[] = {{3, 20},   {5, 1},    {6, 27},   {7, 5},    {8, 21},   {9, 2},    {11, 3},   {12, 22},
               {13, 4},   {20, 6},   {27, 8},   {31, 9},   {263, 7},  {266, 10}, {267, 11}, {268, 12},
               {269, 13}, {270, 17}, {271, 18}, {272, 19}, {273, 14}, {274, 15}, {275, 16}, {282, 23},
               {283, 24}, {284, 25}, {285, 26}, {1, 0},    {4, 0},    {21, 0},   {264, 0},  {286, 0}};
  page.quality = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    page.paperSize = c.size;
    ASSERT_GE(enc->StartPage(&context, &page, 1), 0);
    ASSERT_EQ(enc->SetPageFormat(&context, &page, 300, 300, 300), 0);
    ASSERT_NE(Sweeper().sweep_mode(), nullptr);
    EXPECT_EQ(Sweeper().sweep_mode()->page().paper_code, c.code);
    ASSERT_EQ(enc->FinishPageData(&context), 0);
    ASSERT_EQ(enc->EndPage(&context), 0);
  }
}

// Blank rows: a distance in 1/2400 inch at the page's row resolution, which
// is the page value when the print mode's first used entry asks for it, the
// black x resolution when the sheet is turned by 90 or 270 degrees, else
// the black y resolution.
TEST_F(Wire, PaperMovesBecomeBlankRowsAtThePagesRowResolution) {
  advance_flags = 0x1 | 0x8;
  Renew();
  page.quality = 2;
  page.blackXRes = 400;
  page.blackYRes = 300;
  struct Case {
    const char* what;
    uint16_t portrait_angle, landscape_angle, orientation;
    bool entry;  // the print mode's first used entry has its fifth word set
    int32_t distance;
    uint16_t resolution;
    int32_t rows;
  };
  const Case cases[] = {
      {"y", 0, 90, 1, false, 2400, 300, 300},      {"portrait turned", 90, 0, 1, false, 2400, 400, 400},
      {"270", 270, 0, 1, false, 2400, 400, 400},   {"landscape", 0, 90, 2, false, 2400, 400, 400},
      {"180", 180, 180, 1, false, 2400, 300, 300}, {"page value", 90, 0, 1, true, 2400, 450, 450},
      {"a part", 0, 90, 1, false, 7, 300, 0},      {"eight", 0, 90, 1, false, 8, 300, 1},
      {"back", 0, 90, 1, false, -2400, 300, 0},    {"truncated", 0, 90, 1, false, 2407, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page.sheet.portraitAngle = c.portrait_angle;
    page.sheet.landscapeAngle = c.landscape_angle;
    page.orientation = c.orientation;
    std::memset(page.printMode.bytes + 46, 0, 4 + 20);
    if (c.entry) {
      page.printMode.bytes[46] = 2;   // two entries: the first unused, the second used
      page.printMode.bytes[58] = 1;   // its first value
      page.printMode.bytes[66] = 1;   // its fifth 16-bit value
    }
    SetUpPage(450);
    EXPECT_EQ(enc->RowResolution(), c.resolution);
    RasterStore* store = Sweeper().raster_store();
    ASSERT_NE(store, nullptr);
    const int32_t before = store->RowCount();
    EXPECT_EQ(enc->AdvanceRows(&context, 0, c.distance), 0);
    EXPECT_EQ((store->RowCount() - before) / store->RowRatio(), c.rows);
    ASSERT_EQ(enc->FinishPageData(&context), 0);
    ASSERT_EQ(enc->EndPage(&context), 0);
  }
}

// The colour resolution of the device's mode record is 600 when the print
// mode's flags have 0x400: no entry of the quick mode takes that.
TEST_F(Wire, TheColourFlagAsksFor600DpiColour) {
  page.quality = 2;
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    uint32_t flags = flag ? 0x400 : 0;
    std::memcpy(page.printMode.bytes + 110, &flags, 4);
    SetUpPage();
    ASSERT_NE(Sweeper().sweep_mode(), nullptr);
    EXPECT_EQ(Sweeper().sweep_mode()->Selected() != nullptr, !flag);
    ASSERT_EQ(enc->FinishPageData(&context), 0);
    ASSERT_EQ(enc->EndPage(&context), 0);
  }
}

// Quality 1 is one-pass when the model asks for it and the output is not
// mirrored: one black pass of 192 nozzles, else two of 128.
TEST_F(Wire, QualityOneIsOnePassUnlessMirrored) {
  page.quality = 1;
  const struct {
    uint32_t flags;
    uint32_t not_mirrored;
    uint8_t passes;
  } cases[] = {{0x1, 1, 1}, {0x1, 0, 2}, {0x0, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.flags << " " << c.not_mirrored);
    page_flags = c.flags;
    Renew();
    page.notMirrored = c.not_mirrored;
    ASSERT_GE(enc->StartPage(&context, &page, 1), 0);
    ASSERT_EQ(enc->SetPageFormat(&context, &page, 300, 300, 300), 0);
    SweepMode* mode = Sweeper().sweep_mode();
    ASSERT_NE(mode, nullptr);
    ASSERT_FALSE(mode->parameters().empty());
    EXPECT_EQ(mode->parameters()[0].p_k, c.passes);
    ASSERT_EQ(enc->FinishPageData(&context), 0);
    ASSERT_EQ(enc->EndPage(&context), 0);
  }
}

}  // namespace
