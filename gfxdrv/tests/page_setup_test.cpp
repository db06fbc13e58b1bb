// A page's layers set up from its print mode and paper formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "comsvc/cis_store.h"
#include "engine/page_scan.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/tests/job_fixture.h"
#include "monitor/vp_cap.h"
#include "platform/win/root.h"

namespace {

using namespace gfxtest;

// Reads a word from the shared "Common" settings. `present` is true only when the store reports no
// error, which lets a test tell a stored 0 from a setting that is not there.
uint16_t CommonWord(const char16_t* key, bool* present) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"Common", kCISMain);
  CISErr found = 0;
  const uint16_t v = store.RetrieveWord(key, &found);
  *present = found == 0;
  return v;
}

// Jobs here are started on a printer but have no document begun; the page comes from
// GiveDrawingState, and each test fills in the print mode or the sheets it needs by hand.
class PageSetUp : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    AddPrinter(u"Desk", u"LPT1:");
    dc = Start(u"Desk");
    page = GiveDrawingState(dc);
  }
  // Writes the words by byte offset into the raw print-mode record: black resolution at 4 and 6,
  // black kind at 8, colour kind at 14. The kinds and resolutions are the ones the layer format
  // tables take.
  void Kinds(uint16_t black, uint16_t black_x, uint16_t black_y, uint16_t colour) {
    uint8_t* pm = page->PageData.printMode.bytes;
    StoreField<uint16_t>(pm + 4, black_x);
    StoreField<uint16_t>(pm + 6, black_y);
    StoreField<uint16_t>(pm + 8, black);
    StoreField<uint16_t>(pm + 14, colour);
  }
  DeviceContext* dc = nullptr;
  DDIPage* page = nullptr;
};

TEST_F(PageSetUp, TwentyFourBitColourGoesToTheExternalModuleUnlessTheSettingSaysNo) {
  Kinds(1, 300, 300, 64);
  ASSERT_EQ(page->SetUpLayers(dc), 0);
  bool present = false;
  // The setting is read after SetUpLayers has run, since it is that call which stores the default
  // of 1.
  EXPECT_EQ(CommonWord(u"External24", &present), 1);
  EXPECT_TRUE(present) << "the default is stored";
  EXPECT_EQ(page->ColourLayer, 3);
  // Colour kind 64 always gives three planes of eight bits; the setting changes only the render
  // kind, 0xFFFF0001 for the external module and 15 without it.
  EXPECT_EQ(page->ColourRenderKind, 0xFFFF0001u);
  EXPECT_EQ(page->ColourBitsPerPixel, 8);
  EXPECT_EQ(page->ColourPlanes, 3);
  EXPECT_EQ(JobDataOf(dc)->ColourModel, 4u);
  EXPECT_EQ(page->BlackLayer, 0);
  EXPECT_EQ(JobDataOf(dc)->BlackModel, 1u);

  CISErr err = 0;
  CrossInstanceStore(&err, u"Common", kCISMain).StoreWord(u"External24", 0);
  // The same page is set up again without restarting the job, so the setting must be read on each
  // call for the change to show.
  ASSERT_EQ(page->SetUpLayers(dc), 0);
  EXPECT_EQ(page->ColourRenderKind, 15u);
}

TEST_F(PageSetUp, KindsNoLayerServesAreRefused) {
  // Black kind 1 needs equal resolutions, so 600 x 300 is refused while colour kind 1 is accepted.
  // A caller that gets -1600 may therefore find the page half set up.
  Kinds(1, 600, 300, 1);
  EXPECT_EQ(page->SetUpLayers(dc), -1600);
  EXPECT_EQ(page->BlackLayer, kNoLayer);
  EXPECT_EQ(page->ColourLayer, 1) << "the colour layer was set first";
  EXPECT_EQ(JobDataOf(dc)->BlackModel, 0u);

  // Zero is a real layer number, unlike the kNoLayer left by the refusal above, so finding it
  // again shows that the black layer was never reached.
  page->BlackLayer = 0;
  Kinds(1, 300, 300, 7);
  EXPECT_EQ(page->SetUpLayers(dc), -1600);
  EXPECT_EQ(page->BlackLayer, 0) << "an unknown colour kind leaves the black layer alone";
}

TEST_F(PageSetUp, BlackBandsCoverWhatTheColourBandsCover) {
  PUBLICPAGEDATA& pd = page->PageData;
  pd.orientation = 1;
  pd.xRes = pd.yRes = 300;
  pd.colourXRes = pd.colourYRes = 300;
  pd.blackXRes = pd.blackYRes = 600;
  // The black sheet is the colour sheet at twice the resolution, margins included, so both layers
  // describe the same paper and their bands can be compared directly.
  pd.colourSheet = PAPERFORMAT{2550, 3300, 0, 0, 0, 0, 75, 75, 0, 0, 0, 90};
  pd.blackSheet = PAPERFORMAT{5100, 6600, 0, 0, 0, 0, 150, 150, 0, 0, 0, 90};
  page->ColourLayer = 3;
  page->BandCount = 12;
  dc->copyCount = 2;
  // The colour layer has to be set up first, because the black layer takes its bands from it. At
  // 600 over 300 dpi the 280 and 220 rows double to 560 and 440, and 11 * 560 + 440 covers the
  // 6600 rows exactly.
  ASSERT_EQ(page->SetUpColourStuff(dc, true), 0);
  ASSERT_EQ(page->SetUpBlackStuff(dc, true), 0);
  EXPECT_EQ(page->BandCount, 12);
  EXPECT_EQ(page->ColourStuff.bandHeight, 280);
  EXPECT_EQ(page->ColourStuff.lastBandHeight, 220);
  EXPECT_EQ(page->ColourStuff.layer, 2);
  EXPECT_EQ(page->ColourStuff.rotated, 0);
  EXPECT_EQ(page->ColourStuff.cellMultX, 2);
  EXPECT_EQ(page->ColourStuff.flags, kLayerKeepLists) << "two copies keep the lists";
  EXPECT_EQ(page->BlackStuff.bandHeight, 560);
  EXPECT_EQ(page->BlackStuff.lastBandHeight, 440);
  EXPECT_EQ(page->BlackStuff.bandCount, 12);
  EXPECT_EQ(page->BlackStuff.layer, 1);
  EXPECT_EQ(page->BlackStuff.cellMultY, 4);
  EXPECT_EQ(page->BlackStuff.pageLength, 6600);

  // Without a colour layer the black layer cuts its own bands; a turned
  // page is cut along its width.
  page->ColourLayer = kNoLayer;
  // The black sheet is 5100 - 150 - 150 = 4800 columns wide between its margins. Cut in seven that
  // is 685.7, rounded up to 688, which leaves 672 for the last band.
  page->BandCount = 7;
  pd.sheet.portraitAngle = 90;
  // Saving pages adds the spooled flag; the two copies asked for earlier still keep the lists, so
  // both flags are expected from here on.
  dc->savePages = 1;
  ASSERT_EQ(page->SetUpBlackStuff(dc, false), 0);
  EXPECT_EQ(page->BlackStuff.rotated, 1);
  EXPECT_EQ(page->BlackStuff.bandHeight, 688) << "4,800 columns in seven bands of whole units";
  EXPECT_EQ(page->BandCount, 7);
  EXPECT_EQ(page->BlackStuff.lastBandHeight, 4800 - 6 * 688);
  EXPECT_EQ(page->BlackStuff.flags, kLayerSpooled | kLayerKeepLists);

  // Set-up flag 0x10 (and no other bit) reduces the layer's images (0x04).
  for (uint32_t flags : {0x10u, 0x08u, 0x20u, 0xFFEFu}) {
    dc->setupFlags = flags;
    ASSERT_EQ(page->SetUpBlackStuff(dc, false), 0);
    EXPECT_EQ(page->BlackStuff.flags, flags == 0x10 ? 0x07 : 0x03) << std::hex << flags;
  }
}

}  // namespace

namespace {

// The set-up steps on a job's first page with the model's capability file.
class PageSetUpOfAJob : public StartedJobTest {
 protected:
  // Selector 22 is the one a colour page is expected to end up with; a page without colour is
  // switched to 20 whatever is set here.
  void SetUp() override {
    StartedJobTest::SetUp();
    page = CurrentPageOf(dc);
    page->PageData.colourSelector = 22;
  }
  DDIPage* page = nullptr;
};

TEST_F(PageSetUpOfAJob, AnEmptyPageIsMonochromeOfClassTenAndAColourPageTakesTheColourModes) {
  bool blank = true, colour = true;
  // Both results start as true, so finding them false proves that ClassifyPage wrote them.
  ASSERT_EQ(page->ClassifyPage(dc, &blank, &colour), 0);
  EXPECT_FALSE(blank) << "the page scan calls a page without marks monochrome";
  EXPECT_FALSE(colour);
  EXPECT_EQ(page->PageData.pageFlags & 1, 1);
  ASSERT_EQ(page->ChooseContentClass(dc, blank, colour), 0);
  EXPECT_EQ(page->PageData.contentClass, 10);
  ASSERT_EQ(page->SetUpPrintMode(dc, colour), 0);
  EXPECT_EQ(page->PageData.modeSelector, 20) << "black pen set for a page without colour";
  EXPECT_GT(page->BandCount, 0);
  const uint16_t bx = page->PageData.blackXRes, by = page->PageData.blackYRes;
  EXPECT_NE(bx, 0);
  EXPECT_NE(by, 0);
  const PAPERFORMAT black = page->PageData.blackSheet;
  EXPECT_GT(black.width, 0);

  // One registered mark is enough to turn the page scan's answer from monochrome to colour.
  PSIOBJECT mark{10, 10, 20, 20, {0, 1, 0, 1, 0, 0}};
  ASSERT_EQ(PSIRegisterObject(page->ScanInfo, &mark, dc, &page->PageData), 0);
  // The first classification left bit 0 set. Clearing the flags lets the check below show that a
  // colour page does not get that bit.
  page->PageData.pageFlags = 0;
  ASSERT_EQ(page->ClassifyPage(dc, &blank, &colour), 0);
  EXPECT_FALSE(blank);
  EXPECT_TRUE(colour);
  EXPECT_EQ(page->PageData.pageFlags, 0);
  // With colour on the page the palette count decides the class: 60 gives 12, and 11 gives 11.
  JobDataOf(dc)->PaletteCount = 60;
  ASSERT_EQ(page->ChooseContentClass(dc, blank, colour), 0);
  EXPECT_EQ(page->PageData.contentClass, 12) << "sixty palette colours";
  JobDataOf(dc)->PaletteCount = 11;
  ASSERT_EQ(page->ChooseContentClass(dc, blank, colour), 0);
  EXPECT_EQ(page->PageData.contentClass, 11);
  ASSERT_EQ(page->SetUpPrintMode(dc, colour), 0);
  EXPECT_EQ(page->PageData.modeSelector, 22);
  ASSERT_EQ(page->SetUpLayers(dc), 0);
  EXPECT_NE(page->ColourLayer, kNoLayer) << "the colour mode has a colour layer";
  // Which layers exist depends on the print mode in the model's file, so each is set up only if it
  // is there. Colour comes first because the black layer follows its bands.
  if (page->ColourLayer != kNoLayer) {
    ASSERT_EQ(page->SetUpColourStuff(dc, true), 0);
  }
  if (page->BlackLayer != kNoLayer) {
    ASSERT_EQ(page->SetUpBlackStuff(dc, true), 0);
  }
  EXPECT_GT(page->BandCount, 0);
}

TEST_F(PageSetUpOfAJob, ABlankPageStaysClassTenUnlessThePrinterAsksForEleven) {
  // This model's page flags are 0x200: bits beside the 0x400 that asks a
  // blank page of few colours to take class 11.
  EncapsulatorData data{};
  // The flags are the fifth encapsulation value and so have index 4. Checking them first ties the
  // result to the 0x200 bit and not to empty flags.
  ASSERT_GE(dc->capabilities->GetEncapsulatorData(&data), 0);
  ASSERT_EQ(data.value[4], 0x200u);
  JobDataOf(dc)->PaletteCount = 0;
  ASSERT_EQ(page->ChooseContentClass(dc, true, false), 0);
  EXPECT_EQ(page->PageData.contentClass, 10);
}

// Jobs on "Desk" whose model's capability file is the real one changed by
// the test.
class PageClassOfAModel : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    AddPrinter(u"Desk", u"LPT1:");
    // The model's bytes are read once and kept, so each job changes the model's own file and not
    // the one left by the job before.
    std::ifstream in(File(), std::ios::binary);
    model_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::filesystem::path File() { return win::DriversDir() / "MODCAP1.CVC"; }
  // The model's file with `change` made, and a started job that reads it.
  template <class Change>
  DeviceContext* JobWithModelFile(Change change) {
    // The change is made on a copy, which leaves `model_` as it was for the next call.
    Bytes changed = model_;
    change(changed);
    std::filesystem::remove(File());
    // The stream is a temporary that is closed at the end of this statement, so the whole file is
    // on disk before the job starts and reads it.
    std::ofstream(File(), std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
    // Ending the capability cache has to come between writing the file and starting the job, so
    // that the job reads the changed file and not capabilities held from an earlier one.
    VPCapCacheEnd();
    DeviceContext* job = Start(u"Desk");
    EXPECT_EQ(StartDoc(job, DevMode(u"Desk")), 1);
    return job;
  }
  Bytes model_;
};

// The page flags are encapsulation value 5, the dword at byte 306: only
// 0x400 asks a blank page of few colours to take class 11.
TEST_F(PageClassOfAModel, OnlyTheBlankPageHintBitGivesABlankPageClassEleven) {
  // The dword at 306 takes bytes 306 to 309, so the file must reach that far before it is read or
  // patched.
  ASSERT_GT(model_.size(), 310u);
  ASSERT_EQ(Get32(model_, 306), 0x200u) << "the model's own flags";
  struct Case {
    uint32_t flags;
    bool blank;
    uint16_t content;
  };
  // 0x600 shows that other bits do not hinder the hint, and 0xFBFF, the low word without 0x400,
  // that they cannot replace it. The last case has the bit set on a page that is not blank and
  // stays in class 10.
  const Case cases[] = {{0x400, true, 11},  {0x600, true, 11},   {0x200, true, 10}, {0x800, true, 10},
                        {0x100, true, 10},  {0xFBFF, true, 10},  {0, true, 10},     {0x400, false, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DeviceContext* job = JobWithModelFile([&](Bytes& b) { Put32(b, 306, c.flags); });
    EncapsulatorData data{};
    ASSERT_GE(job->capabilities->GetEncapsulatorData(&data), 0);
    ASSERT_EQ(data.value[4], c.flags) << "the changed file is read";
    JobDataOf(job)->PaletteCount = 0;
    DDIPage* first = CurrentPageOf(job);
    ASSERT_EQ(first->ChooseContentClass(job, c.blank, false), 0);
    EXPECT_EQ(first->PageData.contentClass, c.content);
    // Each case starts a new job from a newly written file, so the old job is closed before the
    // next one is made.
    Close(job);
  }
}

// Every print mode of the file made the same, with each field its own value:
// black 600 x 300 dpi (bytes 4, 6), colour 300 x 600 (10, 12), 7 bands
// (16), halftoning 0x00020001 (18) and black fill (22) 3, which takes the
// "TreatBlack" setting, or 2, which does not.
TEST_F(PageClassOfAModel, ThePrintModeGivesResolutionsBandsHalftoningAndTheBlackFill) {
  // The words at bytes 4 and 8, low byte first, give the start and the length in bytes of the
  // print-mode area. Its records are 134 bytes each, which the next check confirms before they are
  // overwritten.
  const uint16_t area = uint16_t(model_[4] | model_[5] << 8), size = uint16_t(model_[8] | model_[9] << 8);
  ASSERT_EQ(size % 134, 0);
  ASSERT_LE(size_t{area} + size, model_.size());
  for (uint32_t fill : {3u, 2u}) {
    SCOPED_TRACE(fill);
    DeviceContext* job = JobWithModelFile([&](Bytes& b) {
      // All the records are overwritten alike, so the values checked below do not depend on which
      // one the job's paper, class and selector pick.
      for (size_t at = area; at < size_t{area} + size; at += 134) {
        // The black and colour resolutions are mirror images of each other, so an exchange of x
        // and y, or of the two layers, would show up below.
        Put16(b, at + 4, 600), Put16(b, at + 6, 300), Put16(b, at + 10, 300), Put16(b, at + 12, 600);
        Put16(b, at + 16, 7), Put32(b, at + 18, 0x00020001), Put32(b, at + 22, fill);
      }
    });
    DDIPage* first = CurrentPageOf(job);
    PUBLICPAGEDATA& pd = first->PageData;
    pd.pageWord2 = 0;
    pd.contentClass = 10;
    pd.colourSelector = 22;
    // The resolutions are checked direction by direction, which holds only for a page that is not
    // turned.
    ASSERT_EQ(pd.orientation, 1) << "portrait: nothing turned";
    ASSERT_EQ(first->SetUpPrintMode(job, true), 0);
    EXPECT_EQ(pd.blackXRes, 600);
    EXPECT_EQ(pd.blackYRes, 300);
    EXPECT_EQ(pd.colourXRes, 300);
    EXPECT_EQ(pd.colourYRes, 600);
    EXPECT_EQ(first->BandCount, 7);
    EXPECT_EQ(uint32_t{pd.halftoning}, 0x00020001u);  // a packed field: compared by value
    EXPECT_EQ(pd.treatBlack, fill == 3 ? 1 : 0);
    Close(job);
  }
}

TEST_F(PageSetUpOfAJob, AColourPageTakesItsClassFromItsPaletteCount) {
  struct Case {
    int16_t colours;
    uint16_t content;
  };
  // The counts sit on both sides of each limit: 10 and 11 around the step to class 11, 59 and 60
  // around the step to class 12.
  for (const Case& c : {Case{0, 10}, Case{10, 10}, Case{11, 11}, Case{59, 11}, Case{60, 12}}) {
    JobDataOf(dc)->PaletteCount = c.colours;
    ASSERT_EQ(page->ChooseContentClass(dc, false, true), 0);
    EXPECT_EQ(page->PageData.contentClass, c.content) << c.colours << " colours";
  }
}

// A page without colour prints with the black pen set (selector 20) unless
// its media's high byte holds 0x40.
TEST_F(PageSetUpOfAJob, APageWithoutColourTakesTheColourSelectorOnlyForMediaFlag0x40) {
  PUBLICPAGEDATA& pd = page->PageData;
  pd.contentClass = 10;
  // Only the low byte of the media word is kept, so each case can put its own value in the high
  // byte.
  const uint16_t media = pd.media & 0xFF;
  struct Case {
    uint16_t media;
    bool colour;
    uint16_t selector;
  };
  // 0x20 and 0x80 are the bits on either side of 0x40 and must not count. The last case shows that
  // a colour page takes selector 22 without any media flag.
  const Case cases[] = {{uint16_t(media | 0x4000), false, 22}, {uint16_t(media | 0x2000), false, 20},
                        {uint16_t(media | 0x8000), false, 20}, {media, false, 20},
                        {media, true, 22}};
  for (const Case& c : cases) {
    pd.media = c.media;
    ASSERT_EQ(page->SetUpPrintMode(dc, c.colour), 0) << std::hex << c.media;
    EXPECT_EQ(pd.modeSelector, c.selector) << std::hex << c.media;
  }
}

// Several pages on a sheet with one or three pages a side take the layers'
// sheets from the page's own sheet scaled to the layers' resolutions; two
// pages a side take the model's paper formats.
TEST_F(PageSetUpOfAJob, NUpChoicesOneAndThreeScaleThePagesSheet) {
  PUBLICPAGEDATA& pd = page->PageData;
  pd.contentClass = 10;
  dc->layoutMode = 16;
  // The width, height and margins are uneven numbers that all differ, so a sheet taken from the
  // model's paper formats is not mistaken for this one scaled.
  pd.sheet = PAPERFORMAT{1001, 1403, 0, 0, 0, 0, 11, 13, 17, 19, 0, 90};
  for (uint16_t choice : {1, 2, 3}) {
    dc->nUpChoice = choice;
    ASSERT_EQ(page->SetUpPrintMode(dc, true), 0);
    // The factors are whole numbers and at least 1. A black layer at 600 over a page at 300 gives
    // 2, so the sheet must come out as 2002 by 2806 with a left margin of 22.
    const int x = std::max(1, pd.blackXRes / pd.xRes), y = std::max(1, pd.blackYRes / pd.yRes);
    const bool scaled = pd.blackSheet.width == 1001 * x && pd.blackSheet.height == 1403 * y &&
                        pd.blackSheet.left == 11 * x && pd.blackSheet.bottom == 19 * y;
    EXPECT_EQ(scaled, choice != 2) << choice;
  }
}

TEST_F(PageSetUpOfAJob, ACombiningLayoutCountsAsColourUnlessGreyIsAsked) {
  dc->layoutMode = 16;
  bool blank = true, colour = false;
  // Nothing was drawn on the page, and yet it must count as colour: the layout alone decides,
  // since layout 16 combines it with other pages.
  ASSERT_EQ(page->ClassifyPage(dc, &blank, &colour), 0);
  EXPECT_TRUE(colour);
  EXPECT_FALSE(blank);
  EXPECT_EQ(JobDataOf(dc)->CombinesDestination, 1u);
  ASSERT_EQ(page->ChooseContentClass(dc, blank, colour), 0);
  EXPECT_EQ(page->PageData.contentClass, 12);
  // Bit 1 is the request for grey. It takes precedence over the layout, and the flags end as 3
  // because classifying adds the monochrome bit 0 to it.
  page->PageData.pageFlags = 2;
  ASSERT_EQ(page->ClassifyPage(dc, &blank, &colour), 0);
  EXPECT_FALSE(colour) << "grey asked";
  EXPECT_FALSE(blank);
  EXPECT_EQ(page->PageData.pageFlags, 3);
}

// Layout modes one bit at a time: which combine pages on a sheet (the page
// counts as colour, the job as combining) and which scale the layers'
// sheets from the page's own sheet (so they follow it) rather than taking
// the capability file's paper.
TEST_F(PageSetUpOfAJob, LayoutBitsThatCombineAndThatScaleThePagesSheet) {
  struct Case {
    uint16_t mode;
    bool combines, scales;
  } cases[] = {
      {1, false, true},    {2, false, true},    {4, true, false},    {8, true, false},
      {16, true, false},   {32, true, true},    {64, false, false},  {128, false, false},
      {256, true, true},   {512, true, true},   {1024, false, false}, {2048, false, false},
  };
  // Choice 0 keeps the rule for choices 1 and 3 out of the way, so only the layout bit decides
  // whether the sheet is scaled.
  dc->nUpChoice = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.mode);
    dc->layoutMode = c.mode;
    // ClassifyPage's marks are cleared for each mode, so that one found set was set by the mode
    // being tried and not by an earlier one.
    JobDataOf(dc)->CombinesDestination = 0;
    page->PageData.pageFlags = 0;
    bool blank = true, colour = false;
    ASSERT_EQ(page->ClassifyPage(dc, &blank, &colour), 0);
    EXPECT_EQ(colour, c.combines);
    EXPECT_EQ(JobDataOf(dc)->CombinesDestination, c.combines ? 1u : 0u);

    uint16_t widths[2];
    page->PageData.contentClass = 10;
    // The print mode is set up twice with page widths of 2000 and 2400. If the black sheet is
    // scaled from the page the two results differ; if it comes from the capability file they are
    // equal.
    for (int k = 0; k < 2; ++k) {
      page->PageData.sheet.width = uint16_t(2000 + 400 * k);
      ASSERT_EQ(page->SetUpPrintMode(dc, false), 0);
      widths[k] = page->PageData.blackSheet.width;
    }
    EXPECT_EQ(widths[0] != widths[1], c.scales) << widths[0] << " then " << widths[1];
  }
}

}  // namespace

#include <filesystem>

#include "engine/spoolfil.h"
#include "platform/win/root.h"

namespace {

using namespace gfxtest;

TEST_F(PageSetUpOfAJob, TheWholeSetUpOpensARecorderAndAStorePerLayer) {
  // The fixture's selector is cleared so that the 22 expected below must come from SetUpPage
  // itself.
  page->PageData.colourSelector = 0;
  ASSERT_EQ(page->SetUpPage(dc), 0);
  EXPECT_EQ(page->PageData.colourSelector, 22);
  EXPECT_EQ(page->PageData.contentClass, 10);
  ASSERT_NE(page->BlackLayer, kNoLayer) << "a monochrome page has its black layer";
  // The number of layers depends on the model's print mode, so the expected count of recorders is
  // worked out from the page and not written as a number.
  const int layers = (page->BlackLayer != kNoLayer) + (page->ColourLayer != kNoLayer);
  EXPECT_EQ(page->RecorderCount, layers);
  EXPECT_TRUE(page->blackRecorder);
  EXPECT_TRUE(page->blackList);
  EXPECT_EQ(bool(page->colourList), page->ColourLayer != kNoLayer);
  EXPECT_GT(dc->spillHandle, 0) << "lists in memory spill into the job's spill file";
  EXPECT_EQ(page->BlackStuff.bandCount, page->BandCount);
  EXPECT_EQ(dc->largestPageWidth, 0u) << "the largest page is noted for the preview only";
}

TEST_F(PageSetUpOfAJob, ASavedPageStartsItsRecordAndTheJobNotesItsLargestPaperForThePreview) {
  char16_t name[kSFNameChars] = {};
  ASSERT_EQ(SFCreateFrontEndSpoolFile(dc, &dc->spoolFile, 1, nullptr, nullptr, nullptr, 0, 1, name), 0);
  const uint8_t leading[2] = {1, 0};
  // Two bytes go into the spool file before the page, so the record start of 2 shows that the page
  // begins at the file's current end and not at 0.
  ASSERT_EQ(SFWriteData(dc, dc->spoolFile, 2, leading, nullptr), 2);
  // With savePages the page's blocks are written to the spool file, so the recorder is opened but
  // no list in memory. The test before sets neither this nor the option bit below, and there the
  // largest size stays 0.
  dc->savePages = 1;
  dc->options |= 0x10000;
  page->PageNumber = 1;
  ASSERT_EQ(page->SetUpPage(dc), 0);
  EXPECT_EQ(page->RecordStart, 2);
  EXPECT_EQ(page->RecordLength, 1519u) << "the header";
  EXPECT_FALSE(page->blackList) << "the blocks go to the spool file";
  EXPECT_TRUE(page->blackRecorder);
  EXPECT_EQ(page->BlackStuff.flags & kLayerSpooled, kLayerSpooled);
  // Letter at 2,400 dpi.
  EXPECT_EQ(dc->largestPageWidth, 20400u);
  EXPECT_EQ(dc->largestPageHeight, 11u * 2400);
  // A width above letter size is put in by hand; noting the same paper again must leave it alone.
  dc->largestPageWidth = 30000;
  page->NoteLargestPaper(dc);
  EXPECT_EQ(dc->largestPageWidth, 30000u) << "only raised";
  EXPECT_EQ(dc->largestPageHeight, 11u * 2400);
}

TEST_F(PageSetUpOfAJob, TheTestLibraryIsCalledOnlyWhenAskedAndOnlyFromTheDriverDirectory) {
  CISErr err = 0;
  // The port text is kept under "TestAutomation", while the word that switches the hook on is
  // stored under "Common".
  CrossInstanceStore(&err, u"TestAutomation", kCISMain).StoreStr(u"TestAutoPort", u"LPT9:");
  page->PageData.word1308 = 0;
  ASSERT_EQ(page->RunTestHook(dc), 0);
  // word1308 is where the test library leaves its mark, so it serves throughout as the sign of
  // whether the library was called.
  EXPECT_EQ(page->PageData.word1308, 0u) << "TestAutomation is 0 unless set";
  bool present = false;
  CommonWord(u"TestAutomation", &present);
  EXPECT_TRUE(present) << "the default is stored";

  CrossInstanceStore(&err, u"Common", kCISMain).StoreWord(u"TestAutomation", 1);
  ASSERT_EQ(page->RunTestHook(dc), 0) << "no library: nothing happens";
  // The library is copied in only now, after the call without it has returned 0, and under the
  // name the driver looks for in its own directory.
  std::filesystem::copy_file(testing_support::TestBinDir() / "libgfxdrv_test_hook.so",
                             win::DriversDir() / "libcvvtest.so");
  ASSERT_EQ(page->RunTestHook(dc), 0);
  // The library puts the length of the port text in the high word and its first character in the
  // low word: "LPT9:" has 5 characters and starts with L.
  EXPECT_EQ(page->PageData.word1308, 5u << 16 | u'L') << "handed the port text and the page description";

  page->PageData.word1308 = 0;
  // The library is still in place here, so the mark staying 0 is due to the setting alone.
  CrossInstanceStore(&err, u"Common", kCISMain).StoreWord(u"TestAutomation", 2);
  ASSERT_EQ(page->RunTestHook(dc), 0);
  EXPECT_EQ(page->PageData.word1308, 0u) << "only 1 calls it";
}

}  // namespace
