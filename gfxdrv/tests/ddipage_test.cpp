// The page's life outside its render: open, the previous page's
// description, its page-scan information and what its close releases.
#include <gtest/gtest.h>

#include "comsvc/cs_handles.h"
#include "engine/common/bitmap_obj.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/tests/job_fixture.h"

namespace {

using namespace gfxtest;

// An internal kind comes back unchanged, while 0xFFFF0001 is swapped for the handle of the module
// RASTX.DLL. Asking twice must give the same handle, or one module would count as two render
// types.
TEST(RenderType, InternalKindsStayAndTheExternalKindNamesItsModule) {
  for (uint32_t kind : {0u, 4u, 10u, 15u, 7u}) EXPECT_EQ(RenderTypeOf(kind), kind);
  const uint32_t external = RenderTypeOf(0xFFFF0001);
  EXPECT_NE(external, 0u);
  EXPECT_NE(external, 0xFFFF0001);
  EXPECT_EQ(external, RLModuleRenderType(u"RASTX.DLL"));
  EXPECT_EQ(external, RenderTypeOf(0xFFFF0001)) << "one handle for the module";
}

using PageLife = StartedJobTest;

TEST_F(PageLife, ANewPageTakesThePreviousDescriptionAndItsOwnScanInformation) {
  DDIPage* first = CurrentPageOf(dc);
  // These three values tell copying from resetting: quality must carry over, while listsUnloaded
  // must turn to 1 and RecordLength to 0 on the new page.
  first->PageData.quality = 2;
  first->PageData.listsUnloaded = 0;
  first->RecordLength = 99;
  // Starts at a value that is not success, so the 0 checked below must have been written by the
  // constructor.
  int32_t st = -1;
  DDIPage next(dc, 2, first, &st);
  EXPECT_EQ(st, 0);
  const uint16_t quality = next.PageData.quality;
  EXPECT_EQ(quality, 2) << "the previous page's description";
  EXPECT_EQ(next.PageData.listsUnloaded, 1u) << "lists wait to be read back until rendered";
  EXPECT_EQ(next.PageNumber, 2);
  EXPECT_EQ(next.KeepRequest, 1);
  EXPECT_EQ(next.RecordLength, 0u);
  EXPECT_EQ(next.BlackLayer, kNoLayer);
  EXPECT_EQ(next.ColourLayer, kNoLayer);
  EXPECT_EQ(next.BackEndFile, nullptr);
  ASSERT_NE(next.ScanInfo, nullptr);
  EXPECT_NE(next.ScanInfo, first->ScanInfo);
  EXPECT_EQ(CSHandleGet(next.PageData.pageScan, kPageScanHandleKind), static_cast<void*>(next.ScanInfo))
      << "the description's page-scan slot names the page's own";

  DDIPage zero(dc, 0, nullptr, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(zero.ScanInfo, nullptr) << "page 0 only carries the job's description";
  EXPECT_EQ(zero.PageData.pageScan, 0u);
  EXPECT_EQ(zero.Close(dc, 0), 0);
  EXPECT_EQ(next.Close(dc, 0), 0);
  // Close makes the page it closes the current one, so the job is pointed back at its first page
  // before the two local pages go out of scope.
  SetCurrentPage(dc, first);
}

TEST_F(PageLife, CloseReleasesWhatThePageAndTheBandsHeldAndCanForgetThePage) {
  DDIPage* page = CurrentPageOf(dc);
  // Saved now because Close zeroes the slot, and the test still has to look the handle up
  // afterwards.
  const uint32_t handle = page->PageData.pageScan;
  int32_t st = -1;
  dc->blackBand = new BITMAP_OBJ(dc, 64, 8, 1, 1, 0, &st, 0xFF, 1);
  ASSERT_EQ(st, 0);
  page->PageData.listsUnloaded = 0;
  page->BlackLayer = 0;
  page->RecorderCount = 2;
  // With no current page set, the checks below show that Close itself puts the page in place.
  SetCurrentPage(dc, nullptr);

  EXPECT_EQ(page->Close(dc, 0), 0);
  EXPECT_EQ(dc->pageData, &page->PageData) << "made current while it closes";
  EXPECT_EQ(CurrentPageOf(dc), page);
  EXPECT_EQ(page->ScanInfo, nullptr);
  EXPECT_EQ(page->PageData.pageScan, 0u);
  EXPECT_EQ(CSHandleGet(handle, kPageScanHandleKind), nullptr) << "its handle is freed";
  EXPECT_EQ(dc->blackBand, nullptr);
  EXPECT_EQ(page->PageData.listsUnloaded, 1u);
  EXPECT_EQ(page->BlackLayer, kNoLayer);
  EXPECT_EQ(page->RecorderCount, 0);

  // The second argument decides whether the job forgets the page: 0 above left it current, 1
  // clears it.
  EXPECT_EQ(page->Close(dc, 1), 0) << "a second close finds nothing to release";
  EXPECT_EQ(CurrentPageOf(dc), nullptr);
  EXPECT_EQ(dc->currentPage, nullptr);
  // Close empties the page but does not free it, and the job no longer points to it, so the test
  // deletes it.
  delete page;
}

}  // namespace
