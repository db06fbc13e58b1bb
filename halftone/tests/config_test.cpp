// Applying configurations: what is refused with which status, what the
// caller's record and the world hold afterwards, and the sizing.
#include <gtest/gtest.h>

#include <functional>

#include "halftone/ht_config.h"
#include "halftone/ht_random.h"
#include "halftone/tests/ht_fixture.h"

namespace {

using ht_test::Config;
using ht_test::FourDyes;
using ht_test::OneDye;
using ht_test::SixDyes;

class Configure : public ht_test::WorldTest {};

// One row of the table below. The check runs only when the expected answer is kHTOk, and it
// receives the caller's record as the call left it along with the world.
struct Case {
  const char* what;
  Config config;
  int32_t answer;
  std::function<void(const THTConfiguration&, const THTWorld&)> check = nullptr;
};

// The configuration is taken by value, so one base such as the four-ink page can serve many rows
// without their changes adding up. The callback gets the whole Config because it may alter the dye
// array as well as the record.
Config With(Config f, const std::function<void(Config&)>& change) {
  change(f);
  return f;
}

TEST_F(Configure, EdgeCasesAnswerAsTabled) {
  const Config four = FourDyes(600, 600, 600, 600);
  // Gives each dye 600 x 300. Rows using it expect a missing table for some products and success
  // for product 5, which separates a lack of tables from an invalid geometry.
  auto aniso = [](Config f) {
    for (int i = 0; i < f->dyeCount; ++i) f.dyes[i].resY = 300;
    return f;
  };
  // The rows fall into three groups by status: kHTOk with checks on the outcome, kHTError for a
  // combination that is refused, and kHTTableMissing for a valid one without tables. Keeping the
  // last two apart is the point of many neighbouring rows.
  const Case cases[] = {
      {"a plain four-ink page", four, kHTOk,
       [](const THTConfiguration&, const THTWorld& w) {
         EXPECT_EQ(w.inkSet, kHTInkFour);
         // 600 dpi dots over 300 dpi input give a scale of 2.
         EXPECT_EQ(w.kScaleX, 2);
         EXPECT_EQ(w.cScaleY, 2);
         EXPECT_EQ(w.pixelGenerator, kHTGenChunkyDirect);
         EXPECT_EQ(w.configurationApplied, 1);
       }},
      {"product 12 with four dyes is product 10", With(four, [](Config& f) { f->productType = kHTZephra; }), kHTOk,
       [](const THTConfiguration& c, const THTWorld& w) {
         // The substitution must show in both places, the caller's record and the world's copy.
         // The unary plus makes a temporary value, so the macro's reference parameter does not
         // bind to the struct's field itself.
         EXPECT_EQ(+c.productType, kHTVantry);
         EXPECT_EQ(+w.configuration.productType, kHTVantry);
         EXPECT_EQ(w.colorMapId, 350);
       }},
      {"one dye prints grey", OneDye(600, 600), kHTOk,
       [](const THTConfiguration& c, const THTWorld& w) {
         EXPECT_EQ(+c.grayscale, 1);
         EXPECT_EQ(+w.configuration.grayscale, 1);
         EXPECT_EQ(w.inkSet, kHTInkBlack);
         // Without coloured dyes the colour scale is 0, yet the level count still reads 2, so code
         // must not take cLevels as a sign that colour is present.
         EXPECT_EQ(w.cScaleX, 0);
         EXPECT_EQ(w.cLevels, 2);
       }},
      {"plane-dependent with a 300 dpi 3-level dye is error diffusion",
       With(FourDyes(300, 300, 300, 300),
            [](Config& f) {
              f->algorithm = kHTPlaneDependentFED;
              f.dyes[1].levels = 3;
            }),
       kHTOk,
       [](const THTConfiguration& c, const THTWorld& w) {
         EXPECT_EQ(+c.algorithm, kHTErrorDiffusion);
         EXPECT_EQ(+w.configuration.algorithm, kHTErrorDiffusion);
         // The handles show which algorithm was really set up: error diffusion loads the noise
         // table but allocates none of the diffusion rows that kHTSpringsFED gets.
         EXPECT_NE(w.work.handles.noiseTable, nullptr);
         EXPECT_EQ(w.work.handles.diffusionRows[0], nullptr);
       }},
      {"plane-dependent with one dye", With(OneDye(600, 600), [](Config& f) { f->algorithm = 7; }), kHTError},
      {"FDAC", With(four, [](Config& f) { f->algorithm = kHTFDAC; }), kHTError},
      {"Springs", With(four, [](Config& f) { f->algorithm = kHTSprings; }), kHTError},
      {"cluster cannot be sized", With(four, [](Config& f) { f->algorithm = kHTCluster; }), kHTError},
      {"colour finer than black", FourDyes(300, 300, 600, 600), kHTError},
      {"six dyes with black at 1200", With(SixDyes(1200, 600, 600, 600), [](Config& f) { f->productType = 12; }),
       kHTError},
      {"cyan and magenta at different widths", With(four, [](Config& f) { f.dyes[2].resX = 300; }), kHTError},
      {"a resolution that is no multiple of the input", With(four, [](Config& f) { f->inputResX = 400; }), kHTError},
      {"input resolution 0", With(four, [](Config& f) { f->inputResY = 0; }), kHTError},
      {"three dyes", With(four, [](Config& f) { f->dyeCount = 3; }), kHTError},
      {"an unknown input format", With(four, [](Config& f) { f->inputFormat = 3; }), kHTError},
      {"black 600 x 300 over 300 x 300 input", With(OneDye(600, 300), [](Config& f) { f->productType = 0; }), kHTOk,
       [](const THTConfiguration&, const THTWorld& w) {
         // 600 / 300 gives 2 across and 300 / 300 gives 1 down. The unequal scales are what set
         // kAniso.
         EXPECT_EQ(w.kScaleX, 2);
         EXPECT_EQ(w.kScaleY, 1);
         EXPECT_EQ(w.kAniso, 1);
         EXPECT_EQ(w.work.handles.colorMap, nullptr);  // product 0 has no colour map
       }},
      {"an algorithm above 8 applies without a matrix", With(four, [](Config& f) { f->algorithm = 9; }), kHTOk,
       [](const THTConfiguration&, const THTWorld& w) { EXPECT_EQ(w.work.handles.thresholdMatrix, nullptr); }},
      {"product 9", With(four, [](Config& f) { f->productType = kHTQuenby; }), kHTTableMissing},
      {"product 12, six dyes", With(SixDyes(600, 600, 600, 600), [](Config& f) { f->productType = 12; }),
       kHTTableMissing},
      {"product 13", With(four, [](Config& f) { f->productType = kHTHalvorn; }), kHTTableMissing},
      {"product 16", With(four, [](Config& f) { f->productType = kHTOstrel; }), kHTTableMissing},
      {"product 17", With(four, [](Config& f) { f->productType = kHTOstrelPlus; }), kHTTableMissing},
      {"product 18", With(four, [](Config& f) { f->productType = kHTSablewick; }), kHTTableMissing},
      {"product 1, black 600 x 300", With(aniso(four), [](Config& f) { f->productType = 1; }), kHTTableMissing},
      {"product 2, black 600 x 300", With(aniso(four), [](Config& f) { f->productType = 2; }), kHTTableMissing},
      {"product 5, one dye 600 x 300", With(OneDye(600, 300), [](Config& f) { f->productType = 5; }), kHTTableMissing},
      {"product 6, colour 600 x 300", With(aniso(four), [](Config& f) { f->productType = 6; }), kHTTableMissing},
      {"product 7, black 600 x 300", With(aniso(four), [](Config& f) { f->productType = 7; }), kHTTableMissing},
      {"product 10, black 600 x 300", With(aniso(four), [](Config& f) { f->productType = 10; }), kHTTableMissing},
      {"product 5, four dyes 600 x 300 need no tables", With(aniso(four), [](Config& f) { f->productType = 5; }),
       kHTOk},
      {"product 5, media 9", With(aniso(four), [](Config& f) { f->productType = 5, f->mediaType = 9; }), kHTOk},
      {"product 5, media 10", With(aniso(four), [](Config& f) { f->productType = 5, f->mediaType = 10; }), kHTError},
      {"product 1, old special media", With(four, [](Config& f) { f->productType = 1, f->mediaType = 1; }), kHTError},
      {"product 2, old special media", With(four, [](Config& f) { f->productType = 2, f->mediaType = 1; }), kHTError},
      {"product 5, old special media", With(four, [](Config& f) { f->productType = 5, f->mediaType = 1; }), kHTError},
      {"product 6, old special media", With(four, [](Config& f) { f->productType = 6, f->mediaType = 1; }), kHTError},
      {"product 7, old special media", With(four, [](Config& f) { f->productType = 7, f->mediaType = 1; }), kHTError},
      {"product 10, old special media", With(four, [](Config& f) { f->productType = 10, f->mediaType = 1; }), kHTError},
      {"product 8, draft on glossy", With(four, [](Config& f) { f->printQuality = kHTDraft, f->mediaType = 4; }),
       kHTError},
      {"product 8, best on Ferrow", With(four, [](Config& f) { f->printQuality = kHTBest, f->mediaType = 7; }),
       kHTError},
      {"product 14", With(four, [](Config& f) { f->productType = 14; }), kHTError},
      {"product 15", With(four, [](Config& f) { f->productType = 15; }), kHTError},
      {"product 19", With(four, [](Config& f) { f->productType = 19; }), kHTError},
      {"slider above 4", With(four, [](Config& f) { f->intensitySlider = 5; }), kHTError},
      {"black-free record with one dye", With(OneDye(600, 600), [](Config& f) { f->mediaType = kHTMediaWendle; }),
       kHTError},
      {"products 0, 3 and 4 load no tables", With(four, [](Config& f) { f->productType = kHTTwoPenBV; }), kHTOk,
       [](const THTConfiguration&, const THTWorld& w) { EXPECT_EQ(w.work.handles.colorMap, nullptr); }},
      {"product 8 with 4-level dyes loads level tables", FourDyes(600, 600, 600, 600, 4), kHTOk,
       [](const THTConfiguration&, const THTWorld& w) {
         for (int n = 0; n < 3; ++n) {
           EXPECT_NE(w.work.handles.kLevels[n], nullptr);
           EXPECT_NE(w.work.handles.cLevels[n], nullptr);
         }
       }},
      {"product 11 best on glossy",
       With(four,
            [](Config& f) { f->productType = kHTDunmere, f->printQuality = kHTBest, f->mediaType = kHTMediaGlossy; }),
       kHTOk, [](const THTConfiguration&, const THTWorld& w) { EXPECT_EQ(w.colorMapId, 357); }},
  };
  for (const Case& c : cases) {
    // The rows share the same assertion lines, so the trace is what tells which row failed.
    SCOPED_TRACE(c.what);
    // Each case starts from an applied configuration, which a refusal
    // must release.
    Config base = FourDyes(600, 600, 600, 600);
    ASSERT_EQ(HTSetConfiguration(world_, base.get(), nullptr), kHTOk);
    // The table is const, while the call may write corrections such as a new productType into the
    // record. The check below then looks at this altered copy.
    Config config = c.config;
    EXPECT_EQ(HTSetConfiguration(world_, config.get(), nullptr), c.answer);
    // A refusal must not leave the base configuration half in force: the applied flag is cleared,
    // and the colour map, matrix and plane rows it had allocated are gone.
    if (c.answer != kHTOk) {
      EXPECT_EQ(world_->configurationApplied, 0);
      EXPECT_EQ(handles().colorMap, nullptr);
      EXPECT_EQ(handles().thresholdMatrix, nullptr);
      EXPECT_EQ(handles().planeRows[0], nullptr);
    } else if (c.check) {
      c.check(config.c, *world_);
    }
  }
}

// The same record again costs nothing: no work and no reseeding.
TEST_F(Configure, AnUnchangedRecordIsAcceptedAtOnce) {
  Config f = FourDyes(600, 600, 600, 600);
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  // 41 is the first number after seeding with 1, so drawing it here proves that the configuration
  // seeded the generator and took no numbers itself. It also moves the sequence on, which the
  // later checks depend on.
  EXPECT_EQ(dotscrn::NextRandom(), 41);  // freshly seeded with 1
  CSMemObject map = handles().colorMap;
  Config same = f;  // another array with equal dyes; kinds are not compared
  // Only the kind differs from the applied record, so the call below must still count as
  // unchanged.
  same.dyes[3].kind = kHTDyeYLow;
  EXPECT_EQ(HTSetConfiguration(world_, same.get(), nullptr), kHTOk);
  // The same handle as before shows that the map was neither freed nor loaded again.
  EXPECT_EQ(handles().colorMap, map);
  // A second seeding would have produced 41 once more.
  EXPECT_EQ(dotscrn::NextRandom(), 18467);  // the sequence runs on

  // A change made in place to the same array is a change.
  f.dyes[1].levels = 4;
  f.dyes[2].levels = 4;
  f.dyes[3].levels = 4;
  EXPECT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  EXPECT_EQ(world_->cLevels, 4);
  EXPECT_NE(handles().cLevels[0], nullptr);
  // Back to 41: a record that really changed is applied in full, and that includes seeding the
  // generator.
  EXPECT_EQ(dotscrn::NextRandom(), 41);
}

TEST_F(Configure, RandomGeneratorIsTheRunTimesSequence) {
  dotscrn::SeedRandom(1);
  // These are the numbers rand gives in the Microsoft C run-time after srand(1). Its recurrence
  // starts with 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41. A different generator
  // would change the output that depends on this sequence.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int32_t v : expected) EXPECT_EQ(dotscrn::NextRandom(), v);
  // Seeding again in mid-sequence must restart it, so no state other than the seed may carry over.
  dotscrn::SeedRandom(1);
  EXPECT_EQ(dotscrn::NextRandom(), 41);
}

TEST_F(Configure, WorkBuffersAreAllocatedBySize) {
  Config f = FourDyes(600, 600, 600, 600);
  f->algorithm = kHTSpringsFED;
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  // One byte per dot: 100 input pixels at a scale of 2 give rows of 200 bytes.
  EXPECT_EQ(handles().kRowBytes, 200u);
  EXPECT_EQ(handles().cRowBytes, 200u);
  for (int p = 0; p < 4; ++p) {
    // Plane rows start zeroed, so a dot that is never written stays without ink.
    EXPECT_EQ(Block(handles().planeRows[p], 200), std::vector<uint8_t>(200, 0));
    EXPECT_NE(handles().errorRows[p], nullptr);
    EXPECT_NE(handles().diffusionRows[p], nullptr);
  }
  // Four dyes fill the slots 0 to 3; the slots for further dyes must stay null.
  EXPECT_EQ(handles().planeRows[4], nullptr);
  EXPECT_EQ(handles().errorRows[4], nullptr);
  // This algorithm needs both the threshold matrix and the noise table, so dropping either load
  // would break it.
  EXPECT_NE(handles().thresholdMatrix, nullptr);
  EXPECT_NE(handles().noiseTable, nullptr);

  // Ending the job releases it all.
  EXPECT_EQ(HTEndJob(world_, nullptr), kHTOk);
  EXPECT_EQ(world_->configurationApplied, 0);
  EXPECT_EQ(handles().planeRows[0], nullptr);
  EXPECT_EQ(handles().noiseTable, nullptr);
}

TEST_F(Configure, SkippingWhiteSpaceResetsTheDiffusionState) {
  Config f = FourDyes(600, 600, 600, 600);
  f->algorithm = kHTSpringsFED;
  ASSERT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  // A configuration alone is not enough: before HTStartPage there is no page to move on, and the
  // call is refused.
  EXPECT_EQ(HTSkipWhiteSpace(world_, 5, nullptr), kHTError);  // no page
  ASSERT_EQ(HTStartPage(world_, nullptr), kHTOk);
  // Plane 1 stands in for the others. The sizes are those of its rows at 200 dots: 404 bytes of
  // error and 201 of diffusion state.
  for (auto [row, size] : {std::pair{handles().errorRows[1], 404}, {handles().diffusionRows[1], 201}}) {
    void* p = nullptr;
    ASSERT_EQ(CSLockMemory(row, &p), kCSOk);
    // The pattern 0x55 differs from both reset values, 0 and 72. Without it, rows that already
    // held those values would pass even if the skip did nothing.
    std::memset(p, 0x55, size);
    // The lock is released before the library is called again, since it has to reach the same
    // memory itself.
    CSUnlockMemory(row);
  }
  EXPECT_EQ(HTSkipWhiteSpace(world_, 5, nullptr), kHTOk);
  EXPECT_EQ(world_->work.pageRow, 5u);
  // The whole rows, not only as many bytes as the input is wide.
  EXPECT_EQ(Block(handles().errorRows[1], 404), std::vector<uint8_t>(404, 0));
  auto distance = Block(handles().diffusionRows[1], 201);
  // The diffusion row resets to 72, not to 0 as the error row does. The row is 201 bytes long, and
  // the comparison covers the 200 that belong to dots, leaving out the last one.
  EXPECT_EQ(std::vector<uint8_t>(distance.begin(), distance.begin() + 200), std::vector<uint8_t>(200, 72));
}

TEST_F(Configure, ZephraStepRunsOnItsOwn) {
  Config f = SixDyes(600, 600, 600, 600);
  f->productType = kHTZephra;
  // HTSetConfiguration is bypassed here, so the ink set has to be validated by hand before the
  // step is called alone.
  ASSERT_TRUE(dotscrn::ValidateInkSet(world_, f.c));
  EXPECT_EQ(HTSetConfigurationZephra(world_, f.get(), nullptr), kHTTableMissing);
  // Unsupported media gives kHTError where plain media gives kHTTableMissing, although neither has
  // tables at this point. The media check must therefore not be reported as a missing table.
  f->mediaType = kHTMediaOldSpecial;
  EXPECT_EQ(HTSetConfigurationZephra(world_, f.get(), nullptr), kHTError);
  // With media tables of its own the step loads both.
  UseChangedTables({{172, std::vector<uint8_t>(2916, 1)}, {173, std::vector<uint8_t>(2916, 2)}});
  f->mediaType = kHTMediaPlain;
  EXPECT_EQ(HTSetConfigurationZephra(world_, f.get(), nullptr), kHTOk);
  EXPECT_NE(handles().mediaTables[0], nullptr);
  EXPECT_NE(handles().mediaTables[1], nullptr);
  // A full configuration frees what the step alone left behind.
  EXPECT_EQ(HTSetConfiguration(world_, f.get(), nullptr), kHTOk);
  // Six dyes select the six-ink generator, where the four-ink page above gets the direct one.
  EXPECT_EQ(world_->pixelGenerator, kHTGenSixInk);
}

TEST_F(Configure, MemoryRequirementAddsUpTheWorkBuffers) {
  // Four dyes at 600 over 300 dpi input of 100 pixels: rows of 200 bytes.
  struct Req {
    const char* what;
    Config config;
    uint32_t bytes;
  };
  const Config four = FourDyes(600, 600, 600, 600);
  // One row of 200 bytes per dye, 800 in total, is the base to which most rows add their
  // algorithm's buffers.
  const uint32_t planes = 4 * 200;
  // The sums are spelled out so that a wrong buffer can be found from the difference. Error
  // diffusion comes to 800 + 17924 + 404 + 1212 = 20340 bytes. Where no sum can be made, as for
  // cluster or invalid dyes, the answer is a flat 65536 and the status is still kHTOk. FDAC does
  // get a real sum, although HTSetConfiguration refuses it.
  const Req reqs[] = {
      {"Bayer", four, planes + 68},
      {"error diffusion", With(four, [](Config& f) { f->algorithm = 2; }), planes + 17924 + 404 + 6 * 202},
      {"FDAC", With(four, [](Config& f) { f->algorithm = 4; }), planes + 16388},
      {"Springs", With(four, [](Config& f) { f->algorithm = 5; }), planes + 17924 + 605 + 9 * 200 + 15},
      {"Springs with FED", With(four, [](Config& f) { f->algorithm = 6; }), planes + 17924 + 605 + 1815},
      {"indexed input", With(four, [](Config& f) { f->inputFormat = 2; }), planes + 68 + 1024},
      {"above 8", With(four, [](Config& f) { f->algorithm = 12; }), planes},
      {"cluster", With(four, [](Config& f) { f->algorithm = 1; }), 65536},
      {"IMED", With(four, [](Config& f) { f->algorithm = 3; }), 65536},
      {"algorithm 8", With(four, [](Config& f) { f->algorithm = 8; }), 65536},
      {"invalid dyes", FourDyes(300, 300, 600, 600), 65536},
      {"one dye", OneDye(600, 600), 200 + 68},
      {"six dyes, product 12, error diffusion",
       With(SixDyes(600, 600, 600, 600), [](Config& f) { f->productType = 12, f->algorithm = 2; }),
       6 * 200 + 17924 + 404 + 6 * 202 + 4 * 200 + 8},
      {"six dyes, plane-dependent", With(SixDyes(600, 600, 600, 600), [](Config& f) { f->algorithm = 7; }),
       6 * 200 + 17924 + 605 + 15 * 200 + 25},
  };
  for (const Req& r : reqs) {
    Config c = r.config;
    // Reset for each row, so that a call which stored nothing could not pass on the previous row's
    // figure.
    uint32_t bytes = 0;
    EXPECT_EQ(HTMemoryReq(&bytes, c.get(), nullptr), kHTOk) << r.what;
    EXPECT_EQ(bytes, r.bytes) << r.what;
  }
  // HTMemoryReq is given no world, and asking for a size must leave this one unconfigured.
  EXPECT_EQ(world_->configurationApplied, 0);  // nothing was applied
}

}  // namespace
