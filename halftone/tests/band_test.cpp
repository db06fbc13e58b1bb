// Whole bands through HTHalfToneBand with the engine's side played by a
// test: rows pulled, white rows and margins skipped, output rows asked for
// and handed back, the diffusion state kept across rows, bands and gaps.
#include <gtest/gtest.h>

#include <algorithm>

#include "halftone/ht_config.h"
#include "halftone/tests/ht_engine.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using ht_test::Config;
using ht_test::Engine;
using ht_test::FourDyes;
using ht_test::OneDye;
using ht_test::SixDyes;

class Band : public ht_test::WorldTest {
 protected:
  // Applies the configuration, installs the engine's callbacks and opens a
  // page; the engine's raster has the configuration's dyes at the given
  // vertical resolution, each plane row as long as its dye needs.
  void Open(Config& f, Engine& e, uint16_t raster_res) {
    ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
    const HTCBTABLE table = e.Table();
    ASSERT_EQ(HTSetHTCB(world_, &table, nullptr), kHTOk);
    ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
    std::vector<THTDye> dyes(f.dyes, f.dyes + f->dyeCount);
    std::vector<uint16_t> bytes;
    for (const THTDye& d : dyes) bytes.push_back(uint16_t((f->maxInputWidth * (d.resX / f->inputResX) + 7) / 8));
    e.Raster(dyes, raster_res, bytes);
  }
  int32_t Halftone(Engine& e, uint32_t rows) { return HTHalfToneBand(world_, rows, &e); }
  // A configuration change applied, then this one: the generator starts
  // again from seed 1, as for a new job.
  void Reapply(Config& f) {
    Config other = f;
    other->intensitySlider = f->intensitySlider == kHTMiddle ? kHTDark : kHTMiddle;
    ASSERT_EQ(HTSetConfiguration(world_, other.get(), nullptr), kHTOk);
    ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
    ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
    ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
  }
};

Config WithAlgorithm(Config f, int32_t algorithm, int32_t quality = kHTNormal) {
  f->algorithm = algorithm;
  f->printQuality = quality;
  f->maxInputWidth = 96;
  return f;
}

// Every algorithm with one and four dyes: a block of colour in the middle
// of white rows and margins. Blank rows still get their output rows, but
// nothing in them is written; printed rows carry dots only inside the span
// (started 8 pixels early by the diffusing algorithms).
TEST_F(Band, EveryAlgorithmHalftonesABand) {
  struct Case {
    const char* what;
    Config config;
  };
  const Case cases[] = {
      {"Bayer, one dye", WithAlgorithm(OneDye(300, 300), kHTBayer)},
      {"Bayer, four dyes", WithAlgorithm(FourDyes(300, 300, 300, 300), kHTBayer)},
      {"Bayer, four dyes of 4 levels", WithAlgorithm(FourDyes(300, 300, 300, 300, 4), kHTBayer)},
      {"error diffusion, one dye", WithAlgorithm(OneDye(300, 300), kHTErrorDiffusion)},
      {"error diffusion, four dyes at 600", WithAlgorithm(FourDyes(600, 600, 600, 600), kHTErrorDiffusion)},
      {"dot spacing, one dye at 600", WithAlgorithm(OneDye(600, 600), kHTSpringsFED)},
      {"dot spacing, four dyes", WithAlgorithm(FourDyes(300, 300, 300, 300), kHTSpringsFED)},
      {"dot spacing, four dyes of 4 levels", WithAlgorithm(FourDyes(300, 300, 300, 300, 4), kHTSpringsFED)},
      {"dot spacing, wider than tall", WithAlgorithm(FourDyes(600, 300, 600, 300), kHTSpringsFED)},
      {"plane pair, 600 with 4 levels", WithAlgorithm(FourDyes(600, 600, 600, 600, 4), kHTPlaneDependentFED)},
      {"plane pair, 8 levels, best", WithAlgorithm(FourDyes(600, 600, 600, 600, 8), kHTPlaneDependentFED, kHTBest)},
  };
  constexpr size_t kRows = 40, kTop = 8, kBottom = 32, kLeft = 20, kRight = 70;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Config f = t.config;
    Engine e(kHTInputChunky, 96);
    Open(f, e, f.dyes[f->dyeCount == 1 ? 0 : 1].resY);
    e.Rows(kRows);
    e.ChunkyRect(kTop, kBottom, kLeft, kRight, 150, 110, 80);
    ASSERT_EQ(Halftone(e, kRows), kHTOk);

    const uint32_t per_row = world_->inkSet == kHTInkBlack ? world_->kScaleY : world_->cScaleY;
    EXPECT_EQ(e.inputs, kRows);
    EXPECT_EQ(e.rasters, kRows * per_row);
    ASSERT_EQ(e.sent.size(), kRows * per_row);
    EXPECT_EQ(world_->work.pageRow, kRows * per_row);
    EXPECT_EQ(e.yields, e.sent.size());
    EXPECT_FALSE(e.wrong_raster);

    const bool diffusing = f->algorithm != kHTBayer;
    const size_t span_start = diffusing ? (kLeft & ~7u) - 8 : kLeft;
    const size_t span_end = diffusing ? (kRight | 7u) + 1 : kRight;
    std::vector<size_t> dots(e.sent[0].planes.size());
    for (size_t row = 0; row < e.sent.size(); ++row) {
      const auto& out = e.sent[row];
      const size_t y = row / per_row;
      const bool blank = y < kTop || y >= kBottom;
      if (blank) {
        EXPECT_TRUE(out.Untouched()) << row;
      }
      size_t plane = 0;
      for (int i = 0; i < f->dyeCount; ++i) {
        const THTDye& d = f.dyes[i];
        const size_t sx = d.resX / f->inputResX;
        const int bits = d.levels > 2 ? (d.levels == 8 ? 3 : 2) : 1;
        for (int b = 0; b < bits; ++b, ++plane) {
          dots[plane] += out.Dots(plane);
          for (size_t x = 0; x < out.planes[plane].size() * 8; ++x) {
            if (out.Dot(plane, x)) {
              ASSERT_TRUE(!blank && x >= span_start * sx && x < span_end * sx)
                  << "row " << row << " plane " << plane << " x " << x;
            }
          }
        }
      }
    }
    // The block has every ink of its colour: each colour plane printed, and
    // black for the one-dye set.
    const int first_colour = f->dyeCount == 1 ? 0 : 1;
    size_t plane = 0;
    for (int i = 0; i < f->dyeCount; ++i) {
      const int bits = f.dyes[i].levels > 2 ? (f.dyes[i].levels == 8 ? 3 : 2) : 1;
      if (i >= first_colour) {
        EXPECT_GT(dots[plane], 0u) << "dye " << i;
      }
      plane += size_t(bits);
    }
    // Every table went back unlocked: the configuration releases cleanly.
    EXPECT_EQ(HTEndPage(world_, nullptr), kHTOk);
    EXPECT_EQ(dotscrn::ReleaseConfiguration(world_), kHTOk);
  }
}

// A lone dark pixel at x = 13 gives the span 8 to 16; the diffusing
// algorithms (2, 6 and 7) keep it untrimmed, from 8 pixels early, at 0;
// ordered dither (0) trims it. The others take no configuration here.
TEST_F(Band, ALonePixelsSpanIsWholeBytes) {
  for (auto [algorithm, start, count] :
       {std::tuple{kHTBayer, 1, 1}, {kHTErrorDiffusion, 0, 2}, {kHTSpringsFED, 0, 2}, {kHTPlaneDependentFED, 0, 2}}) {
    SCOPED_TRACE(algorithm);
    Config f = WithAlgorithm(FourDyes(300, 300, 300, 300), algorithm);
    Engine e(kHTInputChunky, 96);
    Open(f, e, 300);
    e.Rows(1);
    e.Chunky(0, 13, 0, 0, 0);
    ASSERT_EQ(Halftone(e, 1), kHTOk);
    ASSERT_EQ(e.sent.size(), 1u);
    for (size_t plane = 1; plane < 4; ++plane) {
      EXPECT_EQ(e.sent[0].records[plane].dirtyStart, start) << algorithm << " " << plane;
      EXPECT_EQ(e.sent[0].records[plane].dirtyCount, count) << algorithm << " " << plane;
    }
    EXPECT_EQ(HTEndPage(world_, nullptr), kHTOk);
  }
}

// What the engine answers ends the band: a refusal at once with its own
// status, a failure to give a row with -1400; a non-zero answer for the last
// row is the band's answer.
TEST_F(Band, EngineAnswersEndTheBand) {
  Config f = WithAlgorithm(FourDyes(300, 300, 300, 300), kHTErrorDiffusion);
  Engine base(kHTInputChunky, 96);
  Open(f, base, 300);
  struct Case {
    const char* what;
    std::function<void(Engine&)> set;
    int32_t answer;
    size_t inputs, sent;
  };
  const Case cases[] = {
      {"last row answered 1", [](Engine& e) { e.send_answers[5] = 1; }, 1, 6, 6},
      {"an earlier row answered 1", [](Engine& e) { e.send_answers[2] = 1; }, kHTOk, 6, 6},
      {"a row refused", [](Engine& e) { e.send_answers[2] = -5; }, -5, 3, 3},
      {"an input row not given", [](Engine& e) { e.input_answers[3] = -5; }, kHTError, 4, 3},
      {"an input row answered 1", [](Engine& e) { e.input_answers[3] = 1; }, kHTError, 4, 3},
      {"a raster not lent", [](Engine& e) { e.raster_answers[1] = -7; }, kHTError, 2, 1},
      {"a positive answer, then a failure", [](Engine& e) { e.send_answers[0] = 1, e.input_answers[1] = -5; }, kHTError,
       2, 1},
  };
  for (const Case& t : cases) {
    Engine e = base;
    e.Rows(6);
    e.ChunkyRect(0, 6, 10, 50, 90, 90, 90);
    t.set(e);
    EXPECT_EQ(Halftone(e, 6), t.answer) << t.what;
    EXPECT_EQ(e.inputs, t.inputs) << t.what;
    EXPECT_EQ(e.sent.size(), t.sent) << t.what;
  }
  // Callbacks the band needs that are missing fail it.
  Engine e = base;
  e.Rows(2);
  HTCBTABLE table = e.Table();
  table.SendCVRaster = nullptr;
  ASSERT_EQ(HTSetHTCB(world_, &table, nullptr), kHTOk);
  EXPECT_EQ(Halftone(e, 2), kHTError);
  table = e.Table();
  table.SendRasterMayYield = nullptr;  // a table without the query: never yields
  ASSERT_EQ(HTSetHTCB(world_, &table, nullptr), kHTOk);
  e.Restart();
  EXPECT_EQ(Halftone(e, 2), kHTOk);
  EXPECT_EQ(HTEndPage(world_, nullptr), kHTOk);
  EXPECT_EQ(dotscrn::ReleaseConfiguration(world_), kHTOk);
}

// Without an open page and without a configuration the band fails at once;
// with either one alone it goes on (and fails at the tables without a
// configuration).
TEST_F(Band, PageAndConfigurationBeforeTheBand) {
  Engine e(kHTInputChunky, 96);
  e.Rows(2);
  const HTCBTABLE table = e.Table();
  ASSERT_EQ(HTSetHTCB(world_, &table, nullptr), kHTOk);
  EXPECT_EQ(Halftone(e, 2), kHTError);
  ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
  EXPECT_EQ(Halftone(e, 2), kHTError);  // no tables to lock
  EXPECT_EQ(e.inputs, 0u);
  EXPECT_EQ(world_->firstBandOfPage, 1);
  ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);

  Config f = WithAlgorithm(FourDyes(300, 300, 300, 300), kHTBayer);
  Open(f, e, 300);
  ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
  e.Rows(2);
  e.Chunky(1, 40, 0, 0, 0);
  EXPECT_EQ(Halftone(e, 2), kHTOk);
  ASSERT_EQ(e.sent.size(), 2u);
  EXPECT_GT(e.sent[1].Dots(0) + e.sent[1].Dots(1) + e.sent[1].Dots(2) + e.sent[1].Dots(3), 0u);
}

// When the engine may yield during a row, the band lets go of its tables
// around it and takes them again after; the prints are the same.
TEST_F(Band, YieldingUnlocksTheTablesAroundTheRow) {
  for (int32_t algorithm : {kHTErrorDiffusion, kHTSpringsFED}) {
    Config f = WithAlgorithm(FourDyes(600, 600, 600, 600), algorithm);
    std::vector<Engine::Sent> prints[2];
    for (bool yield : {false, true}) {
      Engine e(kHTInputChunky, 96);
      Open(f, e, 600);
      Reapply(f);
      e.Rows(12);
      e.ChunkyRect(2, 10, 4, 90, 200, 120, 60);
      e.yield = yield;
      bool locked_in_send = false, unlocked_in_send = false;
      e.on_send = [&] {
        (world_->bandTables.colorMap && world_->planes[0].row && world_->bandTables.errorBase[1] ? locked_in_send
                                                                                                 : unlocked_in_send) =
            true;
      };
      ASSERT_EQ(Halftone(e, 12), kHTOk);
      EXPECT_EQ(locked_in_send, !yield);
      EXPECT_EQ(unlocked_in_send, yield);
      prints[yield] = e.sent;
      ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
    }
    ASSERT_EQ(prints[0].size(), prints[1].size());
    for (size_t row = 0; row < prints[0].size(); ++row)
      EXPECT_EQ(prints[0][row].planes, prints[1][row].planes) << algorithm << " row " << row;
    EXPECT_EQ(dotscrn::ReleaseConfiguration(world_), kHTOk);
  }
}

// The diffusion state and the threshold rows run on from band to band: a
// page cut into bands prints as one band of all its rows.
TEST_F(Band, BandsOfAPageContinueEachOther) {
  for (int32_t algorithm : {kHTBayer, kHTErrorDiffusion, kHTSpringsFED, kHTPlaneDependentFED}) {
    Config f = WithAlgorithm(FourDyes(600, 600, 600, 600, algorithm == kHTPlaneDependentFED ? 4 : 2), algorithm);
    std::vector<Engine::Sent> prints[2];
    for (int cut : {0, 1}) {
      Engine e(kHTInputChunky, 96);
      Open(f, e, 600);
      Reapply(f);
      e.Rows(30);
      e.ChunkyRect(0, 12, 0, 96, 220, 200, 180);
      e.ChunkyRect(14, 30, 30, 70, 60, 140, 230);  // a white gap, a narrower block
      if (cut) {
        ASSERT_EQ(Halftone(e, 13), kHTOk);
        ASSERT_EQ(Halftone(e, 17), kHTOk);
      } else {
        ASSERT_EQ(Halftone(e, 30), kHTOk);
      }
      prints[cut] = e.sent;
      ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
    }
    ASSERT_EQ(prints[0].size(), 60u);
    ASSERT_EQ(prints[1].size(), 60u);
    for (size_t row = 0; row < 60; ++row)
      EXPECT_EQ(prints[0][row].planes, prints[1][row].planes) << algorithm << " row " << row;
    EXPECT_EQ(dotscrn::ReleaseConfiguration(world_), kHTOk);
  }
}

// Indexed input: the palette is fetched once per page; an index is white
// when its palette entry holds no ink, and leading and trailing runs of a
// white index are no part of the span.
TEST_F(Band, IndexedRowsAndThePagesPalette) {
  Config f = WithAlgorithm(FourDyes(300, 300, 300, 300), kHTErrorDiffusion);
  f->inputFormat = kHTInputIndex8;
  Engine e(kHTInputIndex8, 96);
  for (uint32_t i = 0; i < 256; ++i) e.colours[i] = 0xFFFFFF00;  // white, components in bytes 1 to 3
  e.colours[5] = 0x20406000;
  e.colours[9] = 0xFFFFFFAB;  // white too: byte 0 is not read
  Open(f, e, 300);
  e.Rows(3);
  e.Row(0)[30] = 5;
  std::fill(e.Row(1).begin() + 8, e.Row(1).begin() + 16, 9);  // a run of another white index leads
  e.Row(1)[30] = 5;
  std::fill(e.Row(2).begin(), e.Row(2).end(), 9);  // white throughout
  ASSERT_EQ(Halftone(e, 3), kHTOk);
  EXPECT_EQ(e.index_colours, 256u);
  EXPECT_EQ(world_->paletteState, 2);
  EXPECT_EQ(world_->palette[0], 0u);
  EXPECT_NE(world_->palette[5], 0u);
  ASSERT_EQ(e.sent.size(), 3u);
  EXPECT_EQ(e.sent[0].records[1].dirtyStart, 2);  // span 24 to 32, from 16
  EXPECT_EQ(e.sent[0].records[1].dirtyCount, 2);
  EXPECT_EQ(e.sent[1].records[1].dirtyStart, 0);  // span 8 to 32, from 0
  EXPECT_EQ(e.sent[1].records[1].dirtyCount, 4);
  EXPECT_TRUE(e.sent[2].Untouched());

  e.Restart();
  ASSERT_EQ(Halftone(e, 1), kHTOk);
  EXPECT_EQ(e.index_colours, 256u);  // the page keeps its palette
  ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
  ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
  e.Restart();
  ASSERT_EQ(Halftone(e, 1), kHTOk);
  EXPECT_EQ(e.index_colours, 512u);  // a new page fetches it again
}

// 32-bit pixels are white on the bytes the colour is read from, 1 to 3.
TEST_F(Band, Rgb32WhiteIsReadFromTheColourBytes) {
  Config f = WithAlgorithm(FourDyes(300, 300, 300, 300), kHTErrorDiffusion);
  f->inputFormat = kHTInputRGB32;
  Engine e(kHTInputRGB32, 96);
  Open(f, e, 300);
  e.Rows(2);
  for (auto& row : {&e.Row(0), &e.Row(1)})
    for (size_t x = 0; x < 96; ++x)
      (*row)[4 * x] = 0x12, (*row)[4 * x + 1] = (*row)[4 * x + 2] = (*row)[4 * x + 3] = 0xFF;
  e.Row(1)[4 * 50 + 1] = 0x40;  // one coloured pixel
  ASSERT_EQ(Halftone(e, 2), kHTOk);
  ASSERT_EQ(e.sent.size(), 2u);
  EXPECT_TRUE(e.sent[0].Untouched());
  EXPECT_EQ(e.sent[1].records[1].dirtyStart, 5);  // span 48 to 56, from 40
  EXPECT_EQ(e.sent[1].records[1].dirtyCount, 2);
}

// Six dyes: without media tables only blank bands go through; with them
// every ink prints under every algorithm, the light ones too.
TEST_F(Band, SixDyes) {
  const int32_t algorithms[] = {kHTBayer, kHTErrorDiffusion, kHTSpringsFED, kHTPlaneDependentFED};
  for (int32_t algorithm : algorithms) {
    Config f = WithAlgorithm(SixDyes(300, 300, 300, 300), algorithm);
    Engine e(kHTInputChunky, 96);
    Open(f, e, 300);
    e.Rows(2);
    EXPECT_EQ(Halftone(e, 2), kHTOk) << algorithm;
    e.Restart();
    e.Chunky(1, 40, 30, 60, 90);
    EXPECT_EQ(Halftone(e, 2), kHTError) << algorithm;
    ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
  }
  // Media tables whose every entry asks for some of each ink.
  std::vector<uint8_t> table(9 * 9 * 9 * 4);
  for (size_t n = 0; n < table.size(); n += 4) {
    const uint32_t v = 6u << 20 | 6u << 10 | 6u;  // 96 of each after the four halvings
    std::memcpy(table.data() + n, &v, 4);
  }
  UseChangedTables({{172, table}, {173, table}});
  for (int32_t algorithm : algorithms) {
    Config f = WithAlgorithm(SixDyes(300, 300, 300, 300), algorithm);
    f->productType = kHTZephra;
    Engine e(kHTInputChunky, 96);
    Open(f, e, 300);
    e.Rows(16);
    e.ChunkyRect(0, 16, 0, 96, 100, 100, 100);
    ASSERT_EQ(Halftone(e, 16), kHTOk) << algorithm;
    for (size_t plane = 0; plane < 6; ++plane) {
      size_t dots = 0;
      for (const auto& row : e.sent) dots += row.Dots(plane);
      EXPECT_GT(dots, 0u) << algorithm << " plane " << plane;
    }
    ASSERT_EQ(HTEndPage(world_, nullptr), kHTOk);
  }
}

// An engine may fill one buffer for every row: each row is then converted
// afresh, never taken for a repeat of the row before.
TEST_F(Band, RowsInOneBufferAreEachConverted) {
  Config f = WithAlgorithm(OneDye(300, 300), kHTBayer);
  Engine e(kHTInputChunky, 96);
  e.one_buffer = true;
  Open(f, e, 300);
  e.Rows(8);
  for (size_t y = 0; y < 8; ++y) e.ChunkyRect(y, y + 1, 0, 96, y % 2 ? 250 : 0, y % 2 ? 250 : 0, y % 2 ? 250 : 0);
  ASSERT_EQ(Halftone(e, 8), kHTOk);
  ASSERT_EQ(e.sent.size(), 8u);
  for (size_t y = 0; y < 8; ++y)
    if (y % 2)
      EXPECT_LT(e.sent[y].Dots(0), 10u) << y;
    else
      EXPECT_GT(e.sent[y].Dots(0), 80u) << y;
}

// Black at twice the colour's vertical resolution prints two rows per
// output row, each with its bit planes: the first row's, then the second's.
TEST_F(Band, TallerBlackPrintsBothItsRows) {
  Config f = WithAlgorithm(FourDyes(600, 600, 300, 300, 4), kHTBayer);
  Engine e(kHTInputChunky, 96);
  Open(f, e, 300);
  e.Rows(4);
  e.ChunkyRect(0, 4, 0, 96, 0, 0, 0);
  ASSERT_EQ(Halftone(e, 4), kHTOk);
  ASSERT_EQ(e.sent.size(), 4u);  // one output row per input row
  ASSERT_EQ(e.sent[0].planes.size(), 4u + 3 * 2);
  for (const auto& row : e.sent)
    for (size_t plane = 0; plane < 4; ++plane) EXPECT_GT(row.Dots(plane), 0u) << plane;
}

}  // namespace
