// The recorder's and the store's failure codes reach the playback driver,
// which maps them to the error shown to the user, so they are checked here
// as the numbers themselves.
#include <gtest/gtest.h>

#include "render/page_recorder.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_renderer.h"
#include "render/rl_store.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

class PinnedRenderStatus : public RenderTest {
 protected:
  // Returns only the open's status. The device is local, so a page that did open is closed here
  // before it goes out of scope.
  int32_t Open(PAGESTUFFtag layer, uint32_t type = kRenderMono) {
    RLDEVICE s{};
    const int32_t st = RLOpenPage(&s, &layer, type, nullptr, &dc);
    if (st == 0) RLClosePage(&s, &dc);
    return st;
  }
};

TEST_F(PinnedRenderStatus, EachRefusalAnswersItsNumber) {
  PAGESTUFFtag short_page = Layer(3, 100, 50);
  short_page.pageLength = 251;
  EXPECT_EQ(Open(short_page), -1618) << "band geometry against the page";
  EXPECT_EQ(Open(Layer(3, 100, 50, 800, 0)), -1616) << "no layer";
  EXPECT_EQ(Open(Layer(3, 100, 50), RLModuleRenderType(u"ABSENT.DLL")), -1623) << "renderer module";
  RBDEVICE recorder{};
  PAGESTUFFtag page = Layer(3, 100, 50);
  EXPECT_EQ(RBOpenPage(&recorder, &page, 13, nullptr, &dc), -1611) << "a render type the recorder refuses";
  RBClosePage(&recorder, &dc);

  RLDEVICE* s = OpenStore(Layer(3, 100, 50));
  // This first write must succeed, or the repeat of id 2 below would not be a duplicate.
  ASSERT_EQ(Feed(s, BrushBlock(2, 3, 2, 0)), 0);
  EXPECT_EQ(Feed(s, BrushBlock(2, 3, 2, 0)), -1619) << "an id written twice";
  // The payload is 0xFFFC - 12 = 0xFFF0 bytes; with 12 bytes of header the block comes to 0xFFFC,
  // one past the limit.
  EXPECT_EQ(Feed(s, ObjectBlock(1, kBlockBitmap, 1, Bytes(0xFFFC - 12))), -1621) << "a block past 0xFFFB bytes";
  // Bands are numbered from 1 in this call, so 0 lies just below the range.
  EXPECT_EQ(RLRenderRPL(s, 0, Band(), 0, 99), -1617) << "band 0";
  const Bytes a = BrushBlock(4, 3, 2, 1);
  EXPECT_EQ(RBPAWriteRecord(3, &dc, a.data(), static_cast<uint16_t>(a.size()), nullptr), -1614) << "layer 3";
}

TEST_F(PinnedRenderStatus, ASavedPageOfAFailedContextAnswersTheWriteFailure) {
  // The spool file has to be open first, so that the planted error is what makes the write fail.
  ASSERT_NE(OpenSpoolFile(), nullptr);
  const Bytes a = BrushBlock(2, 3, 2, 1);
  uint32_t at = 0;
  // The planted code differs from the expected one, which shows that the write answers -1613
  // instead of passing on the context's -1612.
  dc.lastError = -1612;
  EXPECT_EQ(RBPAWriteRecord(1, &dc, a.data(), static_cast<uint16_t>(a.size()), &at), -1613);
}

}  // namespace
