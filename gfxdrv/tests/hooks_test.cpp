// The spooler hooks and the dispatch of complete groups in a job.
#include <gtest/gtest.h>

#include "comsvc/cis_store.h"
#include "engine/ddi_profiler.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/tests/job_fixture.h"
#include "platform/win/module.h"

namespace {

using namespace gfxtest;

// Drives the spooler hooks as the spooler would and checks what they answer and what they leave in
// the job. Start opens the printer and calls the start hook, StreamBuilder makes the blocks, and
// WriteAll passes them one by one to the write hook. The effects are read back from the playback
// state, the device context, the page's call counters and the recorded reports. Tests that need
// something to draw on call GiveDrawingState first, because no StartDoc packet has been played for
// them. A job the test does not close itself is closed by the base TearDown.
class Hooks : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Forgotten before and after each test, so that a short circuit stored by one test does not
    // reach the calls of another.
    DDIProfiler::ForgetSettings();
    AddPrinter(u"Desk", u"LPT1:");
  }
  void TearDown() override {
    DDIProfiler::ForgetSettings();
    JobTest::TearDown();
  }
};

TEST_F(Hooks, StartDocHandsOutTheContextWithItsPlaybackState) {
  DeviceContext* dc = Start(u"Desk");
  ASSERT_NE(dc, nullptr);
  PLAYBACKSTATE& ps = State(dc);
  EXPECT_NE(ps.head.printer, nullptr);
  // 7 is the job id that Start passes to DrvSplStartDoc.
  EXPECT_EQ(ps.head.jobId, 7u);
  EXPECT_EQ(ps.Flags, kJobOpen);
  // The state and its head must share one address, so no member may be put before the head.
  EXPECT_EQ(static_cast<void*>(&ps), static_cast<void*>(&ps.head)) << "the engine reads the head first";

  EXPECT_EQ(DrvSplStartPage(dc), 1);
  EXPECT_EQ(ps.Flags, kJobOpen | kPageOpen);
  EXPECT_EQ(DrvSplEndPage(dc), 1);
  EXPECT_EQ(ps.Flags, kJobOpen);
  EXPECT_EQ(DrvSplEndPage(dc), 1) << "an end without a start";
  EXPECT_EQ(ps.Flags, kJobOpen | kPageOpen) << "toggles the mark on";
  EXPECT_NE(DrvSplAbort(dc), 0);
  // Tested by mask, because the unmatched page end above has left the page mark in the flags.
  EXPECT_EQ(ps.Flags & kJobAborted, kJobAborted);
  DrvSplEndDoc(dc);
  EXPECT_EQ(ps.Flags & kDocumentEnded, kDocumentEnded);

  EXPECT_EQ(DrvSplStartPage(nullptr), 0);
  EXPECT_EQ(DrvSplEndPage(nullptr), 0);
  EXPECT_EQ(DrvSplAbort(nullptr), 0);
  // Starts at a value other than 0, so the 0 expected below must have been written by the failing
  // call.
  uint32_t written = 9;
  EXPECT_EQ(DrvSplWritePrinter(nullptr, "x", 1, &written), 0);
  EXPECT_EQ(written, 0u);
  DrvSplEndDoc(nullptr);
  DrvSplClose(nullptr);
  DeviceContext bare;  // a context without playback state
  EXPECT_EQ(DrvSplStartPage(&bare), 0);
  EXPECT_EQ(DrvSplEndPage(&bare), 0);
}

// The end of the document runs the end-of-job pass (seen here by the busy
// mark it clears) for a job without error, and for a failed one only in
// the ways of printing that save or combine its pages.
TEST_F(Hooks, EndDocEndsFailedJobsOnlyWhenTheyCombinePages) {
  struct Case {
    int32_t last_error;
    uint16_t multi_copy, duplex, layout;
    bool ends;
  };
  // With error -5, one of these is enough to run the pass: a nonzero multiCopy, duplex 2, or
  // layout 4, 16 or 32. So {-5, 0, 2, 0} ends by its duplex alone, while {-5, 0, 1, 8} keeps its
  // busy mark.
  const Case cases[] = {
      {0, 0, 1, 0, true},     {-5, 0, 1, 0, false},  {-5, 1, 1, 0, true},   {-5, 0, 2, 0, true},
      {-5, 0, 1, 4, true},    {-5, 0, 1, 16, true},  {-5, 0, 1, 32, true},  {-5, 0, 1, 8, false},
      {-5, 0, 1, 256, false}, {-5, 0, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last_error << " copies " << c.multi_copy << " duplex " << c.duplex
                                    << " layout " << c.layout);
    DeviceContext* dc = Start(u"Desk");
    GiveDrawingState(dc);
    dc->lastError = c.last_error, dc->multiCopy = c.multi_copy, dc->duplexMode = c.duplex;
    dc->layoutMode = c.layout;
    // Set by hand as a witness: still 1 after the end hook means the pass did not run.
    State(dc).busyMarked = 1;
    DrvSplEndDoc(dc);
    EXPECT_EQ(State(dc).busyMarked, c.ends ? 0u : 1u);
    // In the rows where the pass did not run the mark is still on, so it is taken off before the
    // job closes.
    State(dc).busyMarked = 0;
    Close(dc);
  }
}

TEST_F(Hooks, CloseRightAfterStartDocCallsNothingOfTheEngine) {
  // Taken before the job starts, so that only loads made by this job could change the count.
  const int loads = win::Module::LoadCount(u"PRNCORE.DLL");
  DeviceContext* dc = Start(u"Desk");
  EXPECT_EQ(Disable(dc), 0) << "nothing was started";
  Close(dc);
  EXPECT_EQ(win::Module::LoadCount(u"PRNCORE.DLL"), loads);
  VirtualPrinter* vp = nullptr;
  EXPECT_EQ(VPFindPointer(kModel, u"LPT1", &vp), -903);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Hooks, AGroupBeforeTheJobHasItsContextFailsWithNotAvailable) {
  DeviceContext* dc = Start(u"Desk");
  StreamBuilder b;
  // Two blocks, each completing a group, so two answers of 0 and two reports are expected.
  b.Packet(PaintPacket(false, 1, 0, 13)).EndGroup().Single(SimplePacket(kStartBanding));
  EXPECT_EQ(WriteAll(dc, b.blocks()), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Reports(), (std::vector<Report>{{-16, u"", -1}, {-16, u"", -1}}));
  EXPECT_EQ(StartDoc(dc, DevMode(u"Desk"), 8), 0) << "a device-mode change has no context to rebuild";
  EXPECT_EQ(Reports().back(), (Report{-16, u"", -1}));
  EXPECT_EQ(dc->jobData, nullptr);
  // Blocks that only join a group still succeed; an error packet is shown.
  StreamBuilder c;
  // The break ends the block but not the group. The first write therefore only queues the paint,
  // which is the one entry counted below.
  c.Packet(PaintPacket(false, 1, 0, 13)).Break().Error(-3);
  EXPECT_EQ(WriteAll(dc, c.blocks()), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(Reports().back(), (Report{-3, u"", -1}));
  EXPECT_EQ(State(dc).group.EntryCount, 1) << "the error joins no group: the open one waits for its end";
}

TEST_F(Hooks, SuppressedDrawingIsDroppedWhilePageGroupsStillPlay) {
  DeviceContext* dc = Start(u"Desk");
  DDIPage* page = GiveDrawingState(dc);
  StreamBuilder b;
  Bytes black = BitBltPacket(false, false, false);
  Put32(black, 80, 0x0000);  // a black rectangle needs no source
  b.Packet(black).EndGroup();
  EXPECT_EQ(WriteAll(dc, b.blocks()), std::vector<int32_t>{1});
  EXPECT_EQ(page->CallCounters()[7], 1u) << "a BitBlt counts before it plays";
  EXPECT_EQ(dc->suppress, 0u);

  StreamBuilder s;
  // Suppression is kept in the context and outlasts the block that set it. The BitBlt and the
  // paint that follow still answer 1, but counter 7 stays at 1 and counter 12 at 0.
  s.Single(SimplePacket(kSuppress));
  s.Packet(BitBltPacket(false, false, false)).EndGroup();
  s.Packet(PaintPacket(false, 1, 0, 13)).EndGroup();
  s.Single(SimplePacket(kStartPage));
  EXPECT_EQ(WriteAll(dc, s.blocks()), (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(dc->suppress, 1u);
  EXPECT_EQ(page->CallCounters()[7], 1u) << "suppressed calls are not counted";
  EXPECT_EQ(page->CallCounters()[12], 0u);
  EXPECT_TRUE(Reports().empty());

  // The font query's answer is the write's: no device font is known.
  StreamBuilder q;
  q.Raw(FontQueryPacket(u"Courier"));
  EXPECT_EQ(WriteAll(dc, q.blocks()), std::vector<int32_t>{0});
  EXPECT_TRUE(Reports().empty()) << "not a device font is no failure";
}

TEST_F(Hooks, AShortCircuitedDrawingCallIsCountedAndSucceeds) {
  CISErr err = 0;
  // Stored before any call is played, under the name of kind 12, the same index that the paint
  // calls count under.
  CrossInstanceStore(&err, u"DDI Profiler", kCISMain).StoreWord(DDIProfiler::KindName(12), 1);
  DeviceContext* dc = Start(u"Desk");
  DDIPage* page = GiveDrawingState(dc);
  StreamBuilder b;
  b.Packet(PaintPacket(false, 1, 0, 13)).EndGroup().Packet(PaintPacket(false, 1, 0, 13)).EndGroup();
  EXPECT_EQ(WriteAll(dc, b.blocks()), (std::vector<int32_t>{1, 1}));
  // Unlike a suppressed call, a short-circuited one is counted: two paint groups give 2.
  EXPECT_EQ(page->CallCounters()[12], 2u);
  EXPECT_EQ(DDIProfiler::SCFunc(12), 1);
}

TEST_F(Hooks, AFailingGroupIsReportedAgainstTheJobsPortAndTheFlagsClose) {
  DeviceContext* dc = Start(u"Desk");
  GiveDrawingState(dc);
  // Set by hand to show whether a group was played: the failing block leaves it at 1 and the next
  // complete group clears it.
  dc->closeFigures = 1;
  StreamBuilder b;
  b.Raw(BitmapHeader({}, 0x80000, 1));
  std::u16string port = u"LPT9";
  // Copies four characters and no terminator, so it relies on the name already there ending after
  // its fourth character. The report must then carry exactly LPT9, the name held at the time of
  // the failure.
  std::copy(port.begin(), port.end(), dc->portName);
  EXPECT_EQ(WriteAll(dc, b.blocks()), std::vector<int32_t>{0});
  EXPECT_EQ(Reports(), (std::vector<Report>{{-3, u"LPT9", -1}}));
  EXPECT_EQ(dc->closeFigures, 1u) << "no group was played";
  StreamBuilder c;
  c.Single(SimplePacket(kStartPage));
  EXPECT_EQ(WriteAll(dc, c.blocks()), std::vector<int32_t>{1});
  EXPECT_EQ(dc->closeFigures, 0u) << "cleared for every group";
}

// The library exports what DRVSHIM and the spooler bind by name.
TEST_F(Hooks, TheLibraryExportsTheHooksAndDisable) {
  win::Module* gfxdrv = nullptr;
  ASSERT_EQ(win::Module::Load(u"GFXDRV.DLL", &gfxdrv), win::Status::Ok);
  for (const char* name : {"DrvSplStartDoc", "DrvSplStartPage", "DrvSplEndPage", "DrvSplWritePrinter",
                           "DrvSplEndDoc", "DrvSplAbort", "DrvSplClose", "Disable"})
    EXPECT_NE(gfxdrv->Symbol(name), nullptr) << name;
  auto start = reinterpret_cast<DrvSplStartDocFn>(gfxdrv->Symbol("DrvSplStartDoc"));
  auto close = reinterpret_cast<DrvSplCloseFn>(gfxdrv->Symbol("DrvSplClose"));
  // A null printer handle still gives a job, so the exports can be tried without opening a
  // printer.
  SplJob job = start(nullptr, 3);
  ASSERT_NE(job, nullptr);
  // The job must be closed before the module is freed, as the close hook is called through a
  // pointer into that module.
  close(job);
  win::Module::Free(gfxdrv);
}

}  // namespace
