// The stamp as the engine calls it: once per page while the header fits the
// first band, again on the next band when it runs past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/common/bitmap_obj.h"
#include "engine/tests/vp_fixture.h"
#include "engine/vp_api.h"

namespace {

class HeaderJob : public vptest::VPTest {
 protected:
  // A page whose black band (1 bit, 1 white) has `rows` rows at 300 dpi.
  void StartPage(uint16_t number, uint16_t rows) {
    int32_t st = 0;
    colour = std::make_unique<BITMAP_OBJ>(&job, 64, 100, 3, 1, 0, &st, 0xFF, 1);
    ASSERT_EQ(st, 0);
    black = std::make_unique<BITMAP_OBJ>(&job, 4800, rows, 1, 1, 0, &st, 0xFF, 1);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VPStartPage(vp, &job, &page, number, 0, 7, 600, 600), 0);
    ASSERT_EQ(VPTopOfPage(vp, &job, &page), 0);
    ASSERT_EQ(VPSetGraphicsMode(vp, &job, &page, colour.get(), 300, 300, black.get(), 300, 300), 0);
  }
  // Plays one band of white and tells whether the header was stamped into it.
  bool BandStamped(uint16_t row) {
    black->FillBits(0xFF);
    uint16_t next = 0, next2 = 0;
    EXPECT_EQ(VPReceiveBitmaps(vp, &job, &page, 0, row, colour.get(), 300, 300, nullptr, 0, row, black.get(), 300,
                               300, &next, &next2),
              0);
    const DEVBITMAP* h = black->header;
    return std::any_of(h->bits, h->bits + h->planeSize, [](uint8_t b) { return b != 0xFF; });
  }
  void SetUp() override {
    VPTest::SetUp();
    job.pageData = &page;
    // The engine's own capability object leaves the context's slot empty;
    // the stamp only asks that there is one.
    job.capabilities = reinterpret_cast<decltype(job.capabilities)>(&page);
  }
  void TearDown() override {
    job.capabilities = nullptr;
    colour.reset();
    black.reset();
    VPTest::TearDown();
  }

  PUBLICPAGEDATA page{};
  std::unique_ptr<BITMAP_OBJ> colour, black;
};

TEST_F(HeaderJob, OncePerPageWhenTheHeaderFitsTheFirstBand) {
  auto printer = vptest::PrinterWithTestHeader(1);
  vp = printer.get();
  uint32_t handle = 0;
  ASSERT_EQ(vp->OpenJob(&job, &handle), 0);
  for (uint16_t number = 1; number <= 2; ++number) {
    StartPage(number, 64);
    EXPECT_TRUE(BandStamped(0)) << number;
    EXPECT_FALSE(BandStamped(64)) << number;
    int32_t kept = 0, kept2 = 0;
    ASSERT_EQ(VPEndPage(vp, &job, &kept, &kept2), 0);
  }
  ASSERT_EQ(vp->CloseJob(&job, handle), 0);
}

TEST_F(HeaderJob, AgainOnTheNextBandWhenItRunsPastTheFirst) {
  auto printer = vptest::PrinterWithTestHeader(2);
  vp = printer.get();
  uint32_t handle = 0;
  ASSERT_EQ(vp->OpenJob(&job, &handle), 0);
  // One text line takes rows 1 to 12 and 4 rows after it: past a band of 14.
  StartPage(1, 14);
  EXPECT_TRUE(BandStamped(0));
  EXPECT_TRUE(BandStamped(14));
  int32_t kept = 0, kept2 = 0;
  ASSERT_EQ(VPEndPage(vp, &job, &kept, &kept2), 0);
  ASSERT_EQ(vp->CloseJob(&job, handle), 0);
}

}  // namespace
