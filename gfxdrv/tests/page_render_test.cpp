// Pages played band by band to the virtual printer.
#include <gtest/gtest.h>


#include "engine/cancel_state.h"
#include "gfxdrv/preview_page_image.h"
#include "gfxdrv/tests/page_fixture.h"
#include "platform/win/lfile.h"
#include "platform/win/text.h"

namespace {

using namespace gfxtest;
using Calls = std::vector<std::string>;

class PagePlay : public PagePlayTest {};

TEST_F(PagePlay, APageWithoutLayersStillStartsAndEndsWithNoBand) {
  DDIPage* page = NewPage(1, 60, 4, true, false);
  // NewPage was told not to open the layers and has already set a black layer, so taking it away
  // here leaves nothing for Render to play. The keep value and resolution value in StartPage are
  // then 0.
  page->BlackLayer = kNoLayer;
  ASSERT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
  EXPECT_EQ(Played().calls, (Calls{"StartPage 1 keep 0 0 300x300", "TopOfPage", "SetGraphicsMode - -", "EndPage"}));
  EXPECT_EQ(page->ListsUnloaded(), 0u);
}

TEST_F(PagePlay, EmptyBandsGoAsHeightsAndTheLastBandTakesItsOwnHeight) {
  // 60 rows in bands of 16: the last band has 12.
  DDIPage* page = NewPage();
  // Bands start at rows 0, 16, 32 and 48. This mark falls in the second band and the next one,
  // from row 50, in the fourth, so the third band is the one that goes as a blank height.
  Rect(page, false, 0, 20, 8, 24, 0);
  Rect(page, true, 40, 50, 48, 58, 0x0000FF);
  ASSERT_EQ(page->CloseRecorders(dc), 0);
  // The third argument is 0 because this is not the last pass; that is why StartPage asks for a
  // keep and the band bitmaps are still there afterwards.
  ASSERT_EQ(page->Render(dc, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(Played().calls, (Calls{"StartPage 1 keep 1 300 300x300", "TopOfPage", "SetGraphicsMode colour black",
                                   "Bitmaps 0+16@300 0+16@300", "Bitmaps 16+16@300 16+16@300", "Blank 128",
                                   "Bitmaps 48+12@300 48+12@300", "EndPage"}))
      << "band 1 always goes as bitmaps; 16 rows at 300 dpi are 128/2400 inch";
  ASSERT_NE(dc->colourBand, nullptr) << "the bands stay for the next copy";
  EXPECT_EQ(dc->colourBand->header->height, 16) << "the full height back after the last band";
  EXPECT_EQ(dc->blackBand->header->height, 16);

  // The pixels: black at rows 20..23 of the black layer, red (blue plane
  // clear) at rows 50..57 of the colour layer.
  const PlayedLayer& k = Played().black;
  // In the one-bit layer a set bit is white and a clear bit is ink. The mark covers columns 0 to
  // 7, which is exactly the first byte of the row.
  EXPECT_EQ(k.rows[20 * k.widthBytes], 0x00);
  EXPECT_EQ(k.rows[19 * k.widthBytes], 0xFF);
  const PlayedLayer& c = Played().colour;
  // Each colour row holds its three planes one after another, red first, so a step of one row is
  // three plane widths and column 40 of the green plane lies at widthBytes + 40.
  const size_t stride = size_t{c.widthBytes} * 3;
  EXPECT_EQ(c.rows[50 * stride + 40], 0xFF) << "red plane";
  EXPECT_EQ(c.rows[50 * stride + c.widthBytes + 40], 0x00) << "green plane";
  EXPECT_EQ(c.rows[49 * stride + c.widthBytes + 40], 0xFF);
}

// A blank band's height goes in 2400ths of an inch: 900 rows in three
// bands are bands of 304 rows (whole units of 16), 304/300 inch.
TEST_F(PagePlay, ABlankBandGoesIn2400thsOfAnInch) {
  // The height is 900 / 3 = 300 rounded up to 304, which leaves 292 rows for the last band. The
  // blank one in the middle is 304 * 2400 / 300 = 2432.
  DDIPage* page = NewPage(1, 900, 3);
  Rect(page, false, 0, 10, 8, 14, 0);
  // Row 610 lies past 2 * 304 = 608, so this mark is in the third band and the second stays empty.
  Rect(page, false, 0, 610, 8, 614, 0);
  PlayPage(page);
  EXPECT_EQ(Played().calls, (Calls{"StartPage 1 keep 0 300 300x300", "TopOfPage", "SetGraphicsMode colour black",
                                   "Bitmaps 0+304@300 0+304@300", "Blank 2432", "Bitmaps 608+292@300 608+292@300",
                                   "EndPage"}));
}

TEST_F(PagePlay, CopiesKeepTheListsAndTheLastPassFreesListsBandsAndSpillFile) {
  DDIPage* page = NewPage();
  Rect(page, false, 2, 2, 60, 58, 0);
  Rect(page, true, 10, 30, 20, 40, 0x00FF00);
  ASSERT_EQ(page->CloseRecorders(dc), 0);
  const std::string spill = win::ToUtf8(dc->spillFileName);
  // OF_EXIST only tests for the file and leaves no handle open, so asking does not disturb the
  // job's own spill handle.
  const auto exists = [&] { return win::OpenFile(spill.c_str(), win::OF_EXIST) == 1; };
  ASSERT_TRUE(exists());

  ASSERT_EQ(page->Render(dc, 1, 0, nullptr, 0), 0);
  // This has to be a copy: Played() returns the one shared log, which is emptied on the next line.
  const PlayLog first = Played();
  Played() = {};
  ASSERT_EQ(page->Render(dc, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(first.calls[0], "StartPage 1 keep 1 300 300x300");
  EXPECT_EQ(Played().calls[0], "StartPage 1 keep 0 300 300x300") << "the printer did not keep the first copy";
  // The first call is left out of the comparison because its keep value differs between the two
  // passes; everything after it must be the same.
  EXPECT_EQ(Calls(Played().calls.begin() + 1, Played().calls.end()), Calls(first.calls.begin() + 1, first.calls.end()));
  EXPECT_EQ(Played().black, first.black) << "the second copy plays the same lists";
  EXPECT_EQ(Played().colour, first.colour);
  EXPECT_TRUE(exists());

  Played() = {};
  // Passing 1 as the third argument makes this the last pass, after which the lists, both band
  // bitmaps and the spill file are given up.
  ASSERT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
  EXPECT_EQ(Played().black, first.black);
  EXPECT_EQ(Played().calls[0], "StartPage 1 keep 0 300 300x300") << "no keep asked on the last pass";
  EXPECT_EQ(dc->blackBand, nullptr);
  EXPECT_EQ(dc->colourBand, nullptr);
  // Zero and negative handles both count as no open file.
  EXPECT_LE(dc->spillHandle, 0);
  EXPECT_FALSE(exists());
  EXPECT_EQ(win::ToUtf8(dc->spillFileName), spill) << "the name stays for the next page";

  // Played again, the freed lists hold nothing: only band 1 goes as bitmaps.
  Played() = {};
  ASSERT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
  // The last band has 12 rows, and 12 * 2400 / 300 gives the 96.
  EXPECT_EQ(Played().calls, (Calls{"StartPage 1 keep 0 300 300x300", "TopOfPage", "SetGraphicsMode colour black",
                                   "Bitmaps 0+16@300 0+16@300", "Blank 128", "Blank 128", "Blank 96", "EndPage"}));
}

TEST_F(PagePlay, ATurnedLandscapePagePlaysBackwardEachBandTurned) {
  // A square page turned: once played forward (portrait angle 90) and once
  // from the last band up (landscape angle 270), which is the same page
  // turned by 180 degrees.
  const auto play = [&](uint16_t orientation, uint16_t angle) {
    Played() = {};
    // The layers are left unopened here, since the orientation and the angle must be in place
    // before OpenLayers works out whether the page is turned.
    DDIPage* page = NewPage(1, 64, 4, true, false);
    page->PageData.orientation = orientation;
    page->PageData.sheet.portraitAngle = page->PageData.sheet.landscapeAngle = angle;
    EXPECT_EQ(page->OpenLayers(dc), 0);
    // The two marks do not map onto each other under a half turn, so playing the page without
    // turning it would fail the comparison below. After a quarter turn their columns 0 to 23 and
    // 40 to 63 become rows that touch all four bands, which is why no blank band is expected.
    Rect(page, false, 0, 0, 24, 8, 0);
    Rect(page, false, 40, 50, 64, 52, 0);
    EXPECT_EQ(page->CloseRecorders(dc), 0);
    EXPECT_EQ(page->BlackStuff.rotated, 1);
    EXPECT_EQ(page->Render(dc, 1, 1, nullptr, 0), 0);
    return Played();
  };
  const PlayLog forward = play(1, 90);
  const PlayLog backward = play(2, 270);
  // The bands arrive from top 0 downwards in this case too; the printer cannot tell that the page
  // was played from its last band up.
  EXPECT_EQ(backward.calls, (Calls{"StartPage 1 keep 0 300 300x300", "TopOfPage", "SetGraphicsMode - black",
                                   "Bitmaps - 0+16@300", "Bitmaps - 16+16@300", "Bitmaps - 32+16@300",
                                   "Bitmaps - 48+16@300", "EndPage"}));
  const PlayedLayer& f = forward.black;
  const PlayedLayer& b = backward.black;
  ASSERT_EQ(f.rows.size(), b.rows.size());
  const size_t w = f.widthBytes;
  bool some_ink = false;
  for (size_t row = 0; row < 64; ++row)
    for (size_t x = 0; x < 64; ++x) {
      const bool ink_f = !((f.rows[row * w + x / 8] >> (7 - x % 8)) & 1);
      // A half turn sends row and column to 63 minus themselves, so the pixel at row 0, column 0
      // is matched with the one at row 63, column 63. A clear bit is ink, and the leftmost pixel
      // is the high bit of its byte.
      const size_t r2 = 63 - row, x2 = 63 - x;
      const bool ink_b = !((b.rows[r2 * w + x2 / 8] >> (7 - x2 % 8)) & 1);
      some_ink |= ink_f;
      ASSERT_EQ(ink_f, ink_b) << row << "," << x;
    }
  // Without this, two pages that both came out white would pass as equal.
  EXPECT_TRUE(some_ink);
}

TEST_F(PagePlay, ACancelMidPageStopsAfterTheCleanUp) {
  DDIPage* page = NewPage();
  Rect(page, false, 2, 2, 60, 58, 0);
  ASSERT_EQ(page->CloseRecorders(dc), 0);
  // The hook is a plain function pointer, so the lambda can capture nothing and takes the job from
  // its argument. It runs inside ReceiveBitmaps once the band has been noted, so band 2 is still
  // in the log when the cancel takes effect.
  Played().afterBand = [](DeviceContext* c, int band) {
    if (band == 2) TlxSetCancelState(c->printerName, c->portName, 0, kCancelled);
  };
  EXPECT_EQ(page->Render(dc, 1, 1, nullptr, 0), -6);
  // The cancel state is set by printer and port name and not on the page, so it is put back to
  // running before the fixture closes the page and the job.
  TlxSetCancelState(dc->printerName, dc->portName, 0, kRunning);
  EXPECT_EQ(Played().calls.back(), "Bitmaps 16+16@300 16+16@300") << "no band and no page end after the cancel";
  EXPECT_EQ(dc->blackBand, nullptr) << "the last pass's clean-up ran";
  EXPECT_LE(dc->spillHandle, 0);
  EXPECT_EQ(page->ListsUnloaded(), 0u);
}

// The printer's own "cancelled" (-1400) ends the page as a cancelled job;
// its other failures pass through as they are.
TEST_F(PagePlay, ThePrintersCancelEndsThePageAsACancelledJob) {
  // Each pair is the printer's answer and what Render must return. Only -1400 is translated; its
  // neighbour -1401 shows that the test is for that one value, and -6 is already the cancelled
  // result.
  const std::pair<int32_t, int32_t> cases[] = {{-1400, -6}, {-1401, -1401}, {-6, -6}};
  for (const auto& [answer, expected] : cases) {
    DDIPage* page = NewPage();
    Rect(page, false, 2, 2, 60, 58, 0);
    ASSERT_EQ(page->CloseRecorders(dc), 0);
    // The answer is given for the first band handed over as bitmaps, and the first band is handed
    // over that way whatever it holds.
    Played().bandAnswer = answer;
    EXPECT_EQ(page->Render(dc, 1, 1, nullptr, 0), expected) << "the printer answers " << answer;
  }
}

// A preview image that notes the bands it is given.
class NotedImage : public PreviewPageImage {
 public:
  void BeginPage(uint16_t bands, bool colour, uint16_t colour_bits, uint16_t colour_height, uint16_t colour_last,
                 uint16_t colour_width, bool black, uint16_t black_bits, uint16_t black_height, uint16_t black_last,
                 uint16_t black_width, bool, const uint32_t* palette) override {
    // The text reads: band count, then for each layer a present flag, bits per pixel, band height,
    // last band height and width. The three eight-bit planes of the colour layer are reported as
    // 24 bits.
    calls.push_back("Begin " + std::to_string(bands) + " " + std::to_string(colour) + ":" +
                    std::to_string(colour_bits) + "/" + std::to_string(colour_height) + "/" +
                    std::to_string(colour_last) + "/" + std::to_string(colour_width) + " " + std::to_string(black) +
                    ":" + std::to_string(black_bits) + "/" + std::to_string(black_height) + "/" +
                    std::to_string(black_last) + "/" + std::to_string(black_width));
    EXPECT_NE(palette, nullptr);
  }
  // A layer that is not handed over is noted as height 0, which no real band has.
  void AddBand(BITMAP_OBJ* colour, BITMAP_OBJ* black) override {
    calls.push_back("Band " + std::to_string(colour ? colour->header->height : 0) + " " +
                    std::to_string(black ? black->header->height : 0));
  }
  void AddBlankBand() override { calls.push_back("Blank"); }
  void EndPage() override { calls.push_back("End"); }
  std::vector<std::string> calls;
};

TEST_F(PagePlay, IntoAnImageNothingReachesThePrinter) {
  DDIPage* page = NewPage();
  // Rows 40 to 43 lie in the third band (32 to 47). The first band goes as bitmaps although it is
  // empty, and the second and fourth are reported blank. Unlike the printer, the image gets no
  // height for a blank band.
  Rect(page, true, 0, 40, 8, 44, 0);
  ASSERT_EQ(page->CloseRecorders(dc), 0);
  NotedImage image;
  ASSERT_EQ(page->Render(dc, 1, 1, &image, 1), 0);
  EXPECT_TRUE(Played().calls.empty());
  EXPECT_EQ(image.calls,
            (Calls{"Begin 4 1:24/16/12/64 1:1/16/12/64", "Band 16 16", "Blank", "Band 16 16", "Blank", "End"}));
}

}  // namespace

namespace {

using namespace gfxtest;

class SpilledPages : public PagePlayTest {
 protected:
  // Many small marks in both layers: some 80 KB of render lists in each.
  void Draw(DDIPage* page) {
    // Even numbers go to the colour layer and odd ones to the black, 7,000 marks each. The volume
    // matters more than the picture: it must overflow the small memory budget of the test below.
    for (int i = 0; i < 14000; ++i) {
      // The corners reach at most column 59 and row 55, so with 3 added each mark stays inside the
      // page of 64 by 60.
      const auto x = static_cast<int16_t>(i * 7 % 60), y = static_cast<int16_t>(i * 13 % 56);
      Rect(page, i % 2 == 0, x, y, static_cast<int16_t>(x + 3), static_cast<int16_t>(y + 3),
           i % 3 ? 0x0000FFu : 0x00FF00u);
    }
  }
};

TEST_F(SpilledPages, TwoDirectPagesSpilledUnderASmallBudgetPrintWhole) {
  // The reference page is drawn with the job's ordinary memory, so its lists stay there; the
  // spilled pages are compared with its pixels.
  DDIPage* reference = NewPage(1);
  Draw(reference);
  ASSERT_EQ(reference->CloseRecorders(dc), 0);
  ASSERT_EQ(reference->Render(dc, 1, 1, nullptr, 0), 0);
  const PlayLog expected = Played();
  ASSERT_EQ(dc->spillLength, 0u) << "the reference page fits its memory";

  // Under 192 KB left, each layer packs its blocks into one 64 KB arena
  // that goes to the spill file whenever it fills.
  CSMemCollection* own = dc->pool2;
  // 0x28000 is 163,840 bytes, or 160 KB, which is below the 192 KB at which a layer falls back to
  // one arena.
  CSMemCollection small(0x28000);
  dc->pool2 = &small;
  // Two pages in a row show that the spill file and the budget can be used again after the first
  // page's last pass.
  for (uint16_t n : {2, 3}) {
    Played() = {};
    DDIPage* page = NewPage(n);
    Draw(page);
    ASSERT_EQ(page->CloseRecorders(dc), 0);
    // This check is what gives the comparison its meaning: if the lists had fitted in memory,
    // equal pixels would say nothing about reading them back from the file.
    EXPECT_GT(dc->spillLength, 0u) << "page " << n << " spilled";
    ASSERT_EQ(page->Render(dc, n, 1, nullptr, 0), 0);
    EXPECT_EQ(Played().black, expected.black) << "page " << n;
    EXPECT_EQ(Played().colour, expected.colour) << "page " << n;
  }
  // The pages give their lists back to the small budget.
  for (DDIPage* p : pages_) p->Close(dc, 0);
  // The pool goes back only after the pages have been closed, because their lists came from
  // `small`, which is destroyed when the test returns. TearDown closes the same pages once more
  // and must find the job's own pool in place.
  dc->pool2 = own;
}

}  // namespace
