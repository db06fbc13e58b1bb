// Failure codes of the engine that the error table of the monitor services
// maps to what the user sees, checked as the numbers themselves.
#include <gtest/gtest.h>

#include "engine/kf_black.h"
#include "engine/spoolfil.h"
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

}  // namespace
