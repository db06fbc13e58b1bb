// One printer shared by several jobs and the status monitor: a job context
// released with its job still open frees the printer for the next job, and
// the status monitor's thread reads and changes the printer's events while
// a job prints on another, through the real back end and data path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "comsvc/cs_string.h"
#include "engine/cancel_state.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "engine/device/tests/scp_model_fixture.h"
#include "engine/devstate.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"
#include "engine/vp_api.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/spooler_types.h"

namespace {

constexpr uint32_t kBandRows = 16;

class SharedPrinter : public scptest::ModelTest {
 protected:
  void TearDown() override {
    spl::ClearFaults();
    for (DeviceContext* c : {&a, &b})
      if (c->sizeMark == kDCStoredSize) DCDestroy(c, kDCRelease);
    ModelTest::TearDown();
  }

  // A draft job on plain letter paper, played by the back end.
  void MakeContext(DeviceContext* c, PUBLICPAGEDATA* page, const char16_t* document) {
    DCSETUP s{};
    s.quality = 2;
    s.orientation = 1;
    s.media = 0x0C00;
    s.colourSelector = 22;
    s.paperSize1 = s.paperSize2 = 1;
    s.layoutMode = 1;
    s.duplexMode = 1;
    s.copyCount = 1;
    s.xRes = s.yRes = 300;
    ASSERT_EQ(DCCreate(kDCNew | kDCClear, kDCSkipSettings, c, u"Desk", u"LPT1:", nullptr, &s, page, 1, 0), 0);
    ASSERT_NE(c->printer, nullptr);
    c->driverMode = kBackEnd;
    c->pageData = page;
    CSiStrncpy(c->documentName, document, 64);
  }

  // One page of two bands, a black bar in each; the first failure.
  static int32_t PrintPage(DeviceContext* c, PUBLICPAGEDATA* pd, uint16_t number) {
    VirtualPrinter* vp = c->printer;
    const uint16_t cx = pd->colourXRes, cy = pd->colourYRes, bx = pd->blackXRes, by = pd->blackYRes;
    const uint32_t sx = cx ? bx / cx : 2, sy = cy ? by / cy : 2;
    const PAPERFORMAT& sheet = pd->colourSheet;
    const uint16_t width = static_cast<uint16_t>(sheet.width - sheet.left - sheet.right);
    const uint16_t format = static_cast<uint16_t>(pd->printMode.bytes[14] | pd->printMode.bytes[15] << 8);
    int32_t cs = 0, ks = 0;
    BITMAP_OBJ colour(c, width, kBandRows, 3, format == 1 ? 1 : 8, 0, &cs, 0xFF, 1);
    BITMAP_OBJ black(c, static_cast<uint16_t>(width * sx), static_cast<uint16_t>(kBandRows * sy), 1, 1, 0, &ks, 0xFF,
                     1);
    if (cs < 0 || ks < 0) return cs < 0 ? cs : ks;
    for (uint32_t y = 0; y < kBandRows * sy; ++y)
      std::memset(black.header->bits + size_t(y) * black.header->widthBytes + 4, 0x00, 16);
    int32_t st = VPStartPage(vp, c, pd, number, 1, cy, pd->xRes, pd->yRes);
    if (st >= 0) st = VPTopOfPage(vp, c, pd);
    if (st >= 0) st = VPSetGraphicsMode(vp, c, pd, &colour, cx, cy, &black, bx, by);
    for (uint32_t top = 0; st >= 0 && top < 2 * kBandRows; top += kBandRows) {
      uint16_t next = 0, next2 = 0;
      colour.SetRow(0), black.SetRow(0);
      st = VPReceiveBitmaps(vp, c, pd, 0, static_cast<uint16_t>(top), &colour, cx, cy, nullptr, 0,
                            static_cast<uint16_t>(top * sy), &black, bx, by, &next, &next2);
      if (st >= 0) st = TlxYield(c, 0, 0);
    }
    int32_t kept = 0, kept2 = 0;
    if (st >= 0) st = VPEndPage(vp, c, &kept, &kept2);
    return st;
  }

  DeviceContext a, b;
  PUBLICPAGEDATA pageA{}, pageB{};
};

// A front end that gives up leaves its job open (its abort acts only for
// the back end); releasing its context ends that job, so the job of the
// other context on the same printer can open.
TEST_F(SharedPrinter, ReleasingTheContextOfAnOpenJobFreesThePrinter) {
  MakeContext(&a, &pageA, u"First");
  MakeContext(&b, &pageB, u"Second");
  ASSERT_EQ(a.printer, b.printer);
  VirtualPrinter* vp = a.printer;
  a.driverMode = kFrontEnd;
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &a, &handle), 0);
  EXPECT_EQ(VPAbortJob(vp, &a, kCancelled, kFrontEnd), 0);
  EXPECT_TRUE(vp->JobOpen()) << "a front-end abort leaves the job";
  uint32_t other = 7;
  EXPECT_EQ(VPOpenJob(vp, &b, &other), kVPErrJobOpen);
  EXPECT_EQ(other, 0u);

  ASSERT_EQ(DCDestroy(&a, kDCRelease), 0);
  EXPECT_FALSE(vp->JobOpen());
  EXPECT_EQ(a.jobHandle, 0u);
  ASSERT_EQ(VPOpenJob(vp, &b, &other), 0) << "the printer takes the next job";
  EXPECT_EQ(other, VirtualPrinter::kJobHandle);

  // Releasing a context that holds no job leaves the other's job alone.
  MakeContext(&a, &pageA, u"Third");
  ASSERT_EQ(a.printer, vp);
  ASSERT_EQ(DCDestroy(&a, kDCRelease), 0);
  EXPECT_TRUE(vp->JobOpen());
  EXPECT_EQ(PrintPage(&b, &pageB, 1), 0);
  EXPECT_EQ(VPCloseJob(vp, &b, other), 0);
  EXPECT_FALSE(vp->JobOpen());
}

// The status monitor polls and changes the printer's events from its own
// thread while jobs print, some of them failing in the spooler (the data
// path raises its event then). Nothing is lost or torn: under the
// sanitizers a change outside the event lock shows.
TEST_F(SharedPrinter, TheMonitorsThreadMeetsRunningJobs) {
  MakeContext(&a, &pageA, u"Quarterly report");
  VirtualPrinter* vp = a.printer;
  constexpr int kJobs = 6;
  std::atomic<bool> done{false};
  std::atomic<int> failed{0}, printed{0};

  std::thread job([&] {
    for (int j = 0; j < kJobs; ++j) {
      uint32_t handle = 0;
      int32_t st = VPOpenJob(vp, &a, &handle);
      if (st < 0) {
        ADD_FAILURE() << "job " << j << " did not open: " << st;
        break;
      }
      for (uint16_t p = 1; st >= 0 && p <= 2; ++p) st = PrintPage(&a, &pageA, p);
      if (st >= 0) {
        EXPECT_EQ(VPCloseJob(vp, &a, handle), 0);
        ++printed;
      } else {
        VPAbortJob(vp, &a, kCancelled, kBackEnd);
        ++failed;
      }
      TlxSetCancelState(a.modelName, a.portName, kBackEnd, kRunning);
    }
    done = true;
  });

  int polls = 0;
  while (!done.load()) {
    _devstate state;
    for (uint32_t query : {2u, 1u, 2u}) EXPECT_GE(vp->FindState(&state, 0, query), 0);
    if (state.documentName) {
      EXPECT_EQ(std::u16string(state.documentName), u"Quarterly report");
    }
    EXPECT_GE(vp->AddEvent(18), 0);
    if (polls % 3 == 0) {
      EXPECT_GE(vp->DeleteEvent(18), 0);
    }
    if (polls % 7 == 0) {
      EXPECT_GE(vp->ClearEventList(), 0);
    }
    if (polls % 40 == 20) spl::InjectFault("WritePrinter", spl::ERROR_WRITE_FAULT, 1);
    ++polls;
    std::this_thread::yield();
  }
  job.join();
  EXPECT_EQ(printed + failed, kJobs);
  EXPECT_GT(polls, 0);
  EXPECT_FALSE(vp->JobOpen());
  // The printer serves on after it all.
  spl::ClearFaults();
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &a, &handle), 0);
  EXPECT_EQ(PrintPage(&a, &pageA, 1), 0);
  EXPECT_EQ(VPCloseJob(vp, &a, handle), 0);
}

}  // namespace
