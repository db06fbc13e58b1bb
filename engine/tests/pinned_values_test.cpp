// Failure codes of the engine that the error table of the monitor services
// maps to what the user sees, checked as the numbers themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/document.h"
#include "engine/kf_black.h"
#include "engine/spoolfil.h"
#include "engine/tests/vp_fixture.h"
#include "platform/testing/root_fixture.h"

namespace {

class PinnedEngineStatus : public testing_support::RootTest {};

TEST_F(PinnedEngineStatus, EachRefusalAnswersItsNumber) {
  EXPECT_EQ(KFInit(nullptr, 4, 0, nullptr, 4, 4, nullptr), -1410) << "black planes of an unknown raster kind";

  SpoolFile* fe = nullptr;
  char16_t name[kSFNameChars] = {};
  ASSERT_EQ(SFCreateFrontEndSpoolFile(nullptr, &fe, 1, u"Printer", u"LPT1:", u"Report", 0, 1, name), 0);
  ASSERT_EQ(SFDestroySpoolFileObject(fe), 0);
  SpoolFile* be = nullptr;
  ASSERT_EQ(SFCreateBackEndSpoolFile(&be, name), 0);
  uint8_t buf[4] = {};
  EXPECT_EQ(SFReadBytes(be, 0, 1, buf), -521) << "a read past the end of the spool file";
  EXPECT_EQ(SFDeleteSpoolFile(be), 0);
  EXPECT_EQ(SFDeleteSpoolFile(be), -511) << "a spool file deleted twice";
  EXPECT_EQ(SFDestroySpoolFileObject(be), 0);
}

// A page that only answers its plays.
class QuietPage : public Page {
 public:
  int32_t Render(DeviceContext*, uint16_t, int32_t, PreviewPageImage*, int32_t) override { return 0; }
  int32_t Close(DeviceContext*, int32_t) override { return 0; }
};

using PinnedTwoSided = vptest::VPTest;

// Between the two passes of two-sided printing the printer gets the block
// command that flips the sheets (0xC0200000) or the one that turns them
// (0xC0300000), as the document's output flags ask.
TEST_F(PinnedTwoSided, TheBlockBetweenThePassesIsFlipOrTurn) {
  const struct {
    uint16_t output;
    uint32_t block;
  } cases[] = {{kDocTwoSided | kDocFlipBlock, 0xC0200000u}, {kDocTwoSided, 0xC0300000u}};
  for (const auto& c : cases) {
    job.layoutMode = 1;
    job.secondPass = 1;
    Document* doc = nullptr;
    ASSERT_EQ(DocCreate(&doc, &job, 0, c.output), 0);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(DocRegisterPage(doc, &job, new QuietPage), 0);
    log.Take();
    ASSERT_EQ(DocDocumentComplete(doc, &job), 0);
    const auto calls = log.Take();
    const std::string block = "enc.SendBlockCommand(" + std::to_string(c.block) + ",0)";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), block), 1) << c.output;
    DocDestroy(doc);
  }
}

}  // namespace
