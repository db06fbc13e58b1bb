// Jobs of several pages through the SCP back end, as the band renderer
// drives it, printed by the simulated printer; and the alignment pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/dev_cont.h"
#include "engine/device/scp_device.h"
#include "engine/device/scpdencp.h"
#include "engine/device/tests/scp_model_fixture.h"
#include "engine/devstate.h"
#include "platform/printer/page_builder.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Quick mode's rows: two black rows of 600 bytes (600 dpi) and cyan,
// magenta and yellow of 300 bytes (300 dpi).
constexpr uint32_t kBlackBytes = 600;
constexpr uint32_t kColourBytes = 300;

class Job : public scptest::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    int32_t status = -1;
    enc = std::make_unique<SCPEncapsulator>(caps, u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    enc.reset();
    JobTest::TearDown();
  }

  // One page: a black bar and a magenta bar of `rows` colour rows each,
  // after a blank gap.
  void Page(uint16_t number, uint32_t rows, uint32_t row_flags = 2) {
    ASSERT_GE(enc->StartPage(&context, &page, number), 0);
    ASSERT_GE(enc->SetPageFormat(&context, &page, 300, 300, 300), 0);
    ASSERT_EQ(enc->TopOfPage(&context, &page), 0);
    const Bytes mode = QuickMode();
    ASSERT_EQ(enc->SetGraphicsMode(&context, &page, mode.data(), 0), 0);
    ASSERT_EQ(enc->AdvanceRows(&context, 0, 8 * 60), 0);  // 60 rows at 300 dpi
    for (uint32_t r = 0; r < rows; ++r) {
      Bytes k0(kBlackBytes, 0), k1(kBlackBytes, 0), c(kColourBytes, 0), m(kColourBytes, 0), y(kColourBytes, 0);
      if (r < rows / 2) {
        std::fill(k0.begin() + 10, k0.begin() + 100, 0xFF);
        std::fill(k1.begin() + 10, k1.begin() + 100, 0xFF);
      } else {
        std::fill(m.begin() + 100, m.begin() + 150, 0xFF);
      }
      int16_t last = 4;
      ASSERT_EQ(enc->StartRasterRow(&context, 5, 2, &last, row_flags), 0);
      uint16_t plane = 0;
      for (Bytes* p : {&k0, &k1, &c, &m, &y})
        ASSERT_EQ(enc->SendRasterPlane(&context, p->data(), static_cast<uint32_t>(p->size()), 1, plane++), 0);
    }
    int16_t blank = -1;
    ASSERT_EQ(enc->StartRasterRow(&context, 5, 2, &blank, row_flags), 0);
    ASSERT_EQ(enc->FinishPageData(&context), 0);
    ASSERT_EQ(enc->EndPage(&context), 0);
  }

  printer::PrintRun Printed() {
    const auto jobs = Jobs();
    EXPECT_FALSE(jobs.empty());
    if (jobs.empty()) return {};
    return printer::PrintStream(jobs.back().data(), jobs.back().size(), printer::PrintSettings{});
  }

  std::unique_ptr<SCPEncapsulator> enc;
};

TEST_F(Job, ThreePagesPrintOneAfterTheOther) {
  MakeContext(1, 0x0C00);
  ASSERT_EQ(enc->PrepareOpenJob(), 0);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  enc->FinishOpenJob();
  for (uint16_t p = 1; p <= 3; ++p) Page(p, 40);
  EXPECT_EQ(enc->PendingPages(), 3);
  ASSERT_EQ(enc->CloseJob(&context, 0), 0);
  const auto run = Printed();
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 3u);
  for (const auto& printed : run.pages) {
    EXPECT_TRUE(printed.ended);
    EXPECT_GT(printed.planes[0].CountDots(), 0u);
    EXPECT_GT(printed.planes[2].CountDots(), 0u);  // magenta
  }
}

TEST_F(Job, MirroredRowsPrintAtTheOtherSide) {
  MakeContext(1, 0x0C00);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  Page(1, 20, 2);
  Page(2, 20, 2 | 4);
  ASSERT_EQ(enc->CloseJob(&context, 0), 0);
  const auto run = Printed();
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 2u);
  // The black bar of the first page lies left of the middle, the mirrored
  // one right of it.
  auto first_x = [](const printer::InkPlane& plane) {
    for (int32_t x = 0; x < plane.width; ++x)
      for (int32_t y = 0; y < plane.height; ++y)
        if (plane.Dot(x, y)) return x;
    return -1;
  };
  const int32_t plain = first_x(run.pages[0].planes[0]), mirrored = first_x(run.pages[1].planes[0]);
  EXPECT_GE(plain, 0);
  EXPECT_GT(mirrored, 4800 / 2);
  EXPECT_LT(plain, 4800 / 2);
}

TEST_F(Job, BookletSidesShareOneDevicePage) {
  MakeContext(32, 0x0C00);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  for (uint16_t p = 1; p <= 3; ++p) Page(p, 10);
  // The third page's front side is still open: closing the job ends it.
  ASSERT_EQ(enc->CloseJob(&context, 0), 0);
  const auto run = Printed();
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.pages.size(), 2u);
}

TEST_F(Job, BannerCopiesStayOnOnePage) {
  MakeContext(4, 0x0C00);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  // The back-end pass knows the document's pages: two, one copy.
  context.copyCount = 1;
  context.pageCount = 2;
  for (uint16_t p = 1; p <= 2; ++p) {
    Page(p, 10);
    EXPECT_EQ(enc->PendingPages(), 1);
    // The sheet ends with the last page, not before and not at the job's end.
    EXPECT_EQ(enc->Device()->controller()->page_open(), p < 2) << p;
  }
  ASSERT_EQ(enc->CloseJob(&context, 0), 0);
  const auto run = Printed();
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].ended);
}

TEST_F(Job, SpecialMediaOnTheFirstPageSendsTheBlockOption) {
  // Manual-feed media on a card: the model asks for the first-page block.
  MakeContext(1, 0x2C0B);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  Page(1, 10);
  char message[20] = {};
  EXPECT_NE(enc->GetBlockMessage(message), 0);
  EXPECT_STREQ(message, "20210080");
  ASSERT_EQ(enc->CloseJob(&context, 0), 0);
  const auto jobs = Jobs();
  ASSERT_FALSE(jobs.empty());
  const auto read = printer::ReadCommandStream(jobs.back().data(), jobs.back().size());
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_TRUE(Printed().ok());
}

TEST_F(Job, AnAbortedJobCountsItsPagesDone) {
  MakeContext(1, 0x0C00);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  Page(1, 10);
  Page(2, 10);
  EXPECT_EQ(enc->CloseJob(&context, 1), 0);
  _devstate state;
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(state.eventType, 5u);
  EXPECT_EQ(enc->PendingPages(), 1);
}

TEST_F(Job, PaperMovesCheckTheModelsAdvanceFlags) {
  MakeContext(1, 0x0C00);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  EXPECT_EQ(enc->AdvanceRows(&context, 0, -1), -1204);
  EXPECT_EQ(enc->AdvanceRows(&context, 1, 0), -1200);
  EXPECT_EQ(enc->AdvanceRows(&context, 0, 0), 0);
  page.quality = 7;
  EXPECT_EQ(enc->StartPage(&context, &page, 1), 0);
  EXPECT_EQ(enc->SetPageFormat(&context, &page, 300, 300, 300), -1208);
  enc->CloseJob(&context, 1);
}

TEST_F(Job, BlockCommandsByCode) {
  MakeContext(1, 0x0C00);
  ASSERT_EQ(enc->OpenJob(&context), 0);
  char message[20] = {};
  EXPECT_EQ(enc->SendBlockCommand(&context, 0xC0200000u, 0), 0);
  enc->GetBlockMessage(message);
  EXPECT_STREQ(message, "c0200000");
  page.pageWord24 = 4;  // a page that takes no block commands
  EXPECT_EQ(enc->SetBlockMessage(nullptr), 0);
  EXPECT_EQ(enc->SendBlockCommand(&context, 0xC0100000u, 0), 0);
  EXPECT_EQ(enc->GetBlockMessage(message), 0);
  ASSERT_EQ(enc->CloseJob(&context, 0), 0);
}

// --- Alignment pages -----------------------------------------------------

// The dots of one ink as (row, column) pairs, moved so that the first row
// and the leftmost column are 0; `halve` maps a 300-dpi ink's grid dots to
// its own dots.
using Dots = std::set<std::pair<int32_t, int32_t>>;
Dots Normalised(const Dots& dots, bool halve) {
  if (dots.empty()) return dots;
  int32_t top = dots.begin()->first, left = dots.begin()->second;
  for (const auto& d : dots) left = std::min(left, d.second);
  Dots out;
  for (const auto& d : dots) out.insert(halve ? std::pair{(d.first - top) / 2, (d.second - left) / 2}
                                              : std::pair{d.first - top, d.second - left});
  return out;
}
Dots InkDots(const printer::InkPlane& plane, bool halve) {
  Dots dots;
  for (size_t y = 0; y < plane.rows.size(); ++y)
    for (size_t i = 0; i < plane.rows[y].size(); ++i)
      for (int b = 0; plane.rows[y][i] && b < 8; ++b)
        if (plane.rows[y][i] & (0x80 >> b)) dots.insert({int32_t(y), int32_t(8 * i) + b});
  return Normalised(dots, halve);
}

// The first alignment page as its block table draws it: black bytes of
// planes 0 and 1 (two rows of the 600-dpi grid a sent row), magenta bytes
// of plane 3 at 300 dpi.
struct FirstAlignmentPage {
  Dots black, magenta;
  int32_t row = 0;
  void Black(uint32_t plane, uint32_t byte, uint8_t value) {
    for (int b = 0; b < 8; ++b)
      if (value & (0x80 >> b)) black.insert({2 * row + int32_t(plane), int32_t(8 * byte) + b});
  }
  void Magenta(uint32_t byte, uint8_t value) {
    for (int b = 0; b < 8; ++b)
      if (value & (0x80 >> b)) magenta.insert({row, int32_t(8 * byte) + b});
  }
  void Glyph(uint32_t byte, const uint8_t* rows, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) Black(0, byte + i, rows[i]), Black(1, byte + i, rows[width + i]);
  }

  FirstAlignmentPage(const std::vector<uint8_t>& digits, const std::vector<uint8_t>& symbols) {
    row = 800;
    for (int twice = 0; twice < 2; ++twice) {
      for (uint32_t at : {530u, 546u, 562u})
        for (uint32_t b = at; b <= at + 7; ++b) Black(1, b, 0xFF);
      ++row;
      for (uint32_t i = 0; i < 5; ++i, ++row)
        for (uint32_t j = 0; j < 3; ++j) {
          for (uint32_t b = 480 - 100 * i + 16 * j; b <= 487 - 100 * i + 16 * j; ++b) Black(0, b, 0xFF);
          for (uint32_t b = 430 - 100 * i + 16 * j; b <= 437 - 100 * i + 16 * j; ++b) Black(1, b, 0xFF);
          for (uint32_t m = 0; i == 2 && j == 0 && m <= 10; ++m)
            for (uint32_t b : {19u, 20u, 21u, 22u, 27u, 28u, 29u, 30u}) Magenta(b + 25 * m, 0xFF);
        }
      row += twice == 0 ? 20 : 100;
    }
    for (int32_t r = 0; r < 36; ++r, ++row)
      for (uint32_t k = 1; k <= 11; ++k) {
        auto digit = [&](uint32_t d) { return digits.data() + d * 504 + size_t(r) * 14; };
        if (k < 10) {
          Glyph(50 * k - 1, digit(k), 7);
        } else {
          Glyph(50 * k - 8, digit(k / 10), 7);
          Glyph(50 * k + 1, digit(k % 10), 7);
        }
      }
    row += 600;
    for (int r = 0; r < 2; ++r, ++row)
      for (uint32_t b = 0; b <= 597; b += 3) Black(0, b, 3), Black(1, b, 3);
    row += 500;
    const uint8_t pattern[11] = {4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16};
    for (int block = 0; block < 5; ++block)
      for (int r = 0; r < 32; ++r, ++row)
        for (uint32_t k = 0; k <= 10; ++k) {
          if (block % 2 == 0) {
            const uint32_t at = 50 * k + (k <= 5 ? 46 : 45);
            for (uint32_t p : {0u, 1u}) Black(p, at, pattern[k]), Black(p, at + 8, pattern[k]);
          } else {
            Magenta(23 + 25 * k, 0x80), Magenta(27 + 25 * k, 0x80);
          }
        }
    row += 100;
    for (int32_t r = 0; r < 36; ++r, ++row)
      for (uint32_t k = 0; k <= 10; ++k) Glyph(50 * k + 48, symbols.data() + k * 648 + size_t(r) * 18, 9);
    black = Normalised(black, false);
    magenta = Normalised(magenta, false);
  }
};

// A glyph table (resource type 277): the model's resource module's, else
// RESPACK's.
std::vector<uint8_t> GlyphTable(uint32_t id) {
  for (const char16_t* name : {u"cvb87res.res", u"respack.res"}) {
    std::unique_ptr<win::ResourceTable> table;
    const auto file = win::ResolveNoCase(win::DriversDir(), name);
    if (file.empty() || win::ResourceTable::Load(file, &table) != win::Status::Ok || !table) continue;
    if (const auto bytes = table->Find(277, id)) return std::vector<uint8_t>(bytes->begin(), bytes->end());
  }
  return {};
}

TEST_F(Job, TheFirstAlignmentPageDrawsItsBlocksWhereTheTableSays) {
  const std::vector<uint8_t> digits = GlyphTable(123), symbols = GlyphTable(124);
  ASSERT_GE(digits.size(), 10u * 504u);
  ASSERT_GE(symbols.size(), 11u * 648u);
  ASSERT_EQ(enc->ControlPrinter('v', '}', u"LPT1:", u"CVB87RES.DLL"), 0);
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const auto run = printer::PrintStream(jobs[0].data(), jobs[0].size(), printer::PrintSettings{});
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_EQ(run.pages[0].dots_off_page, 0u);
  const FirstAlignmentPage want(digits, symbols);
  const Dots black = InkDots(run.pages[0].planes[0], false);
  EXPECT_EQ(black.size(), want.black.size());
  EXPECT_TRUE(black == want.black) << "the black dots differ";
  const Dots magenta = InkDots(run.pages[0].planes[2], true);
  EXPECT_EQ(magenta.size(), want.magenta.size());
  EXPECT_TRUE(magenta == want.magenta) << "the magenta dots differ";
}

TEST_F(Job, BothAlignmentPagesPrint) {
  EXPECT_EQ(enc->ControlPrinter('v', '}', u"LPT1:", u"CVB87RES.DLL"), 0);
  EXPECT_EQ(enc->ControlPrinter('|', '~', u"LPT1:", u"CVB87RES.DLL"), 0);
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto run = printer::PrintStream(jobs[i].data(), jobs[i].size(), printer::PrintSettings{});
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_EQ(run.pages.size(), 1u);
    const printer::PrintedPage& p = run.pages[0];
    EXPECT_GT(p.planes[0].CountDots(), 0u) << "page " << i + 1;
    EXPECT_GT(p.planes[2].CountDots(), 0u) << "page " << i + 1;  // magenta
  }
  // Page 2: every one of its 723 pattern rows (two rows of the 600-dpi
  // grid, planes 0 and 1) carries black at bytes 200 and 400, 1600 dots
  // apart wherever the printable area begins; the rows follow each other.
  const auto run = printer::PrintStream(jobs[1].data(), jobs[1].size(), printer::PrintSettings{});
  const printer::InkPlane& black = run.pages[0].planes[0];
  int32_t left = -1, first = -1, last = -1, marks = 0, centre = 0, pairs = 0;
  for (int32_t y = 0; y < black.height; ++y) {
    for (int32_t x = 0; left < 0 && x < black.width; ++x)
      if (black.Dot(x, y)) left = x;
    if (left < 0) continue;
    if (black.Dot(left, y) && black.Dot(left + 1600, y) && black.Dot(left + 4, y) && !black.Dot(left + 5, y)) {
      ++marks;
      if (first < 0) first = y;
      last = y;
    }
    // Byte 300's first dot lies 797 dots right of byte 200's fourth; bytes
    // 270 and 330 lie 557 and 1037 dots right of it.
    if (black.Dot(left + 797, y)) ++centre;
    if (black.Dot(left + 557, y) && black.Dot(left + 1037, y)) ++pairs;
  }
  EXPECT_EQ(marks, 2 * 723);
  EXPECT_EQ(last - first + 1, 2 * 723);
  // The 216 rows with the centre dot, and the three bar rows' plane-0 halves.
  EXPECT_EQ(centre, 2 * 216 + 3);
  EXPECT_EQ(pairs, 2 * 144);
}

}  // namespace
