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
#include "engine/tests/draft_job.h"
#include "engine/devstate.h"
#include "engine/engine_status.h"
#include "engine/virtual_printer.h"
#include "engine/vp_api.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/spooler_types.h"

namespace {

class SharedPrinter : public scptest::ModelTest {
 protected:
  void TearDown() override {
    spl::ClearFaults();
    for (DeviceContext* c : {&a, &b})
      if (c->sizeMark == kDCStoredSize) DCDestroy(c, kDCRelease);
    ModelTest::TearDown();
  }

  void MakeContext(DeviceContext* c, PUBLICPAGEDATA* page, const char16_t* document) {
    ASSERT_EQ(draftjob::MakeContext(c, page, document), 0);
  }
  static int32_t PrintPage(DeviceContext* c, PUBLICPAGEDATA* pd, uint16_t number) {
    return draftjob::PrintPage(c, pd, number);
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
