// The job context against a model's real capability file, read by DLGSVC.
#include <gtest/gtest.h>

#include "engine/dev_cont.h"
#include "engine/vp.h"
#include "monitor/vp_cap.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"

namespace {

class ModelContext : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    VPCapCacheEnd();
    VPRegistryEnd();
    const std::u16string model = u"CV Brevant B87 Printer";
    std::vector<uint8_t> data;
    for (char16_t ch : model + u'\0') data.push_back(static_cast<uint8_t>(ch)), data.push_back(uint8_t(ch >> 8));
    ASSERT_EQ(spl::AddPrinter({u"Desk", u"LPT1:", u"Brevant", {}, {{u"Printer Model Name", spl::REG_SZ, data}}}), 0u);
  }
  void TearDown() override {
    VPRegistryEnd();
    VPCapCacheEnd();
    RootTest::TearDown();
  }
};

DCSETUP LetterSetup(uint16_t media, uint16_t quality) {
  DCSETUP s{};
  s.quality = quality;
  s.orientation = 1;
  s.media = media;
  s.colourSelector = 21;
  s.paperSize1 = s.paperSize2 = 1;  // Letter
  s.layoutMode = 1;
  s.duplexMode = 1;
  s.copyCount = 1;
  s.xRes = s.yRes = 300;
  return s;
}

// Draft on bright white paper, which the model's halftoning has no draft
// tables for, prints in the media's default quality (normal): the page's
// quality and the print mode it reads (content 12, pen set 21) say so.
// Draft on plain paper stays draft.
TEST_F(ModelContext, DraftOnAMediaThatReplacesItPrintsInItsDefault) {
  for (auto [media, printed] : {std::pair<uint16_t, uint16_t>{0x0001, 1}, {0x0C00, 2}}) {
    const DCSETUP s = LetterSetup(media, 2);
    DeviceContext c;
    PUBLICPAGEDATA pd{};
    ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &c, u"Desk", u"LPT1:", nullptr, &s, &pd, 1, 0), 0);
    EXPECT_EQ(pd.quality, printed) << media;
    EXPECT_EQ(pd.printMode.bytes[2] | pd.printMode.bytes[3] << 8, 1200 + 10 * printed + 1) << media;
    EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  }
}

TEST_F(ModelContext, LetterOnPlainPaperAtThreeHundredDpi) {
  const DCSETUP s = LetterSetup(0x0C00, 1);
  DeviceContext c;
  PUBLICPAGEDATA pd{};
  ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &c, u"Desk", u"LPT1:", nullptr, &s, &pd, 1, 0), 0);
  EXPECT_EQ(std::u16string(c.modelName), u"CV Brevant B87 Printer");
  ASSERT_NE(c.printer, nullptr);
  ASSERT_NE(c.capabilities, nullptr);
  EXPECT_EQ(c.dotwellIndex, 8u);
  const uint16_t width = pd.sheet.width, height = pd.sheet.height, effective = pd.effectiveRes;
  EXPECT_EQ(width, 2550);  // 8.5 inches
  EXPECT_EQ(height, 3300);
  EXPECT_EQ(effective, 300);  // the page fits its own sheet
  // Each layer's sheet is the letter sheet at the print mode's resolution.
  const uint16_t black = pd.blackXRes, black_width = pd.blackSheet.width;
  const uint16_t colour = pd.colourXRes, colour_width = pd.colourSheet.width;
  EXPECT_EQ(black_width, black * 85 / 10);
  EXPECT_EQ(colour_width, colour * 85 / 10);
  EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
}

// The capability slot holds DLGSVC's shared object of the printer, in a job
// context and a capability-only one alike, so the driver's parts call it
// directly; a context read back has none until DCGetVP.
TEST_F(ModelContext, TheCapabilitySlotHoldsTheSharedCapabilityObject) {
  VPCapabilities* shared = nullptr;
  ASSERT_EQ(VPCapabilities::VPCapGetPointer(shared, u"Desk", u"LPT1:"), 0);
  DCSETUP s{};
  s.quality = 1, s.orientation = 1, s.media = 0x0C00, s.colourSelector = 21;
  s.paperSize1 = s.paperSize2 = 1, s.layoutMode = 1, s.duplexMode = 1, s.copyCount = 1, s.xRes = s.yRes = 300;
  for (uint32_t flags : {uint32_t{kDCNew}, uint32_t{kDCNew | kDCCapsOnly}}) {
    SCOPED_TRACE(flags);
    DeviceContext c;
    ASSERT_EQ(DCCreate(flags, kDCSkipSettings, &c, u"Desk", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
    EXPECT_EQ(c.capabilities, shared);
    char16_t model[64] = {};
    ASSERT_EQ(c.capabilities->GetRealName(model, 64), 0);
    EXPECT_EQ(std::u16string(model), u"CV Brevant B87 Printer");
    uint16_t dotwell = 0;
    ASSERT_EQ(c.capabilities->GetDotwellIndex(&dotwell), 0);
    EXPECT_EQ(c.dotwellIndex, dotwell);

    uint8_t stored[kDCStoredSize];
    DCEncode(c, stored);
    DeviceContext back;
    DCDecode(stored, &back);
    EXPECT_EQ(back.capabilities, nullptr);
    ASSERT_EQ(DCGetVP(&back), 0);
    EXPECT_EQ(back.capabilities, shared);
    EXPECT_EQ(DCDestroy(&back, kDCRelease), 0);
    EXPECT_EQ(DCDestroy(&c, kDCRelease), 0);
  }
}

}  // namespace
