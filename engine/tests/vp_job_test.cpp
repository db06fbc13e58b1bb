// A virtual printer's jobs, pages and bands, seen through the calls its
// encapsulator and its band renderer receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "comsvc/cs_module.h"
#include "comsvc/cs_string.h"
#include "engine/cancel_state.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/document.h"
#include "engine/tests/helpers/plugin_stub.h"
#include "engine/tests/vp_fixture.h"
#include "engine/vp_api.h"
#include "platform/testing/root_fixture.h"

namespace {

using vptest::VPTest;
using Calls = std::vector<std::string>;

// Adds to the base fixture what a page needs: a zeroed page record and two bitmaps. Tests make the
// calls in the order open, start page, bands, end page, close or abort, and check each status and
// then the list from log.Take(). Take() also empties the log, so a comparison covers the calls
// since the last Take().
class VPJob : public VPTest {
 protected:
  void SetUp() override {
    VPTest::SetUp();
    int32_t status = 0;
    // Both bitmaps cover the same strip of paper: 100 rows at 300 dpi and 200 rows at 600 dpi are
    // each a third of an inch.
    colour = std::make_unique<BITMAP_OBJ>(&job, 64, 100, 3, 1, 0, &status, 0xFF, 1);
    ASSERT_EQ(status, 0);
    black = std::make_unique<BITMAP_OBJ>(&job, 128, 200, 1, 1, 0, &status, 0xFF, 1);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    colour.reset();
    black.reset();
    VPTest::TearDown();
  }

  // One printed band: colour at 300 dpi, black at 600, both starting at row.
  int32_t Band(uint16_t colour_row, uint16_t black_row) {
    uint16_t next = 0, next2 = 0;
    return VPReceiveBitmaps(vp, &job, &page, 0, colour_row, colour.get(), 300, 300, nullptr, 0, black_row,
                            black.get(), 600, 600, &next, &next2);
  }
  // Makes the three calls that come before a page's first band, stopping at the first negative
  // status and returning it.
  int32_t StartPage(uint16_t number) {
    int32_t st = VPStartPage(vp, &job, &page, number, 0, 7, 600, 600);
    if (st >= 0) st = VPTopOfPage(vp, &job, &page);
    if (st >= 0) st = VPSetGraphicsMode(vp, &job, &page, colour.get(), 300, 300, black.get(), 600, 600);
    return st;
  }

  PUBLICPAGEDATA page{};
  std::unique_ptr<BITMAP_OBJ> colour, black;
};

TEST_F(VPJob, TwoPagesOfPrintedAndBlankBands) {
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
  EXPECT_EQ(handle, 55u);
  EXPECT_TRUE(vp->JobOpen());
  for (uint16_t number = 1; number <= 2; ++number) {
    ASSERT_EQ(StartPage(number), 0);
    ASSERT_EQ(Band(0, 0), 0);
    EXPECT_EQ(TlxYield(&job, 0, 0), 0);
    ASSERT_EQ(VPReceiveBlankBand(vp, &job, 400), 0);
    ASSERT_EQ(Band(600, 1200), 0);
    // Both start at 5 so that the zeros below can only have been written by VPEndPage.
    int32_t kept = 5, kept2 = 5;
    ASSERT_EQ(VPEndPage(vp, &job, &kept, &kept2), 0);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(kept2, 0);
  }
  ASSERT_EQ(VPCloseJob(vp, &job, handle), 0);
  EXPECT_FALSE(vp->JobOpen());

  // For a band the encapsulator learns the position before the renderer gets the bitmaps, since
  // rows may come out at once. For a blank band and at the end of a page the renderer is called
  // first, so that rows it still holds go out before the paper moves or the page ends.
  const Calls page_calls = {
      "band.SetGraphicsMode",
      "enc.SetBandPosition(0)", "band.Bitmaps(0,0)",
      "band.Blank(400)", "enc.AdvanceRows(0,400)",
      // The band's position in inches comes from the colour band.
      "enc.SetBandPosition(2)", "band.Bitmaps(600,1200)",
      "band.EndPage", "enc.EndPage",
  };
  // The renderer is made once the encapsulator has opened the job and deleted before the
  // encapsulator closes it, so it lives for the whole job. The close's argument is 0 for a normal
  // end and 1 for an aborted job.
  Calls expected = {"enc.PrepareOpenJob", "enc.OpenJob", "band.Make", "enc.FinishOpenJob"};
  for (int number = 1; number <= 2; ++number) {
    expected.push_back("enc.StartPage(" + std::to_string(number) + ")");
    expected.push_back("band.StartPage(" + std::to_string(number) + ",0,7,600,600)");
    expected.push_back("enc.TopOfPage");
    expected.insert(expected.end(), page_calls.begin(), page_calls.end());
  }
  expected.push_back("band.Delete");
  expected.push_back("enc.CloseJob(0)");
  EXPECT_EQ(log.Take(), expected);
}

TEST_F(VPJob, AnAbortInTheMiddleOfAPageClosesTheJobAsAborted) {
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
  ASSERT_EQ(StartPage(1), 0);
  ASSERT_EQ(Band(0, 0), 0);
  // Cancel state is kept per model name, port and end. The yield below only reports it, as -6; the
  // job stays open until VPAbortJob is called for the back end.
  ASSERT_EQ(TlxSetCancelState(u"Brevant 600", u"LPT1:", kBackEnd, kCancelled), 0);
  ASSERT_EQ(TlxYield(&job, 0, 0), -6);
  log.Take();
  // The front end's abort does not touch the back end's job.
  EXPECT_EQ(VPAbortJob(vp, &job, kCancelled, kFrontEnd), 0);
  EXPECT_TRUE(vp->JobOpen());
  EXPECT_EQ(VPAbortJob(vp, &job, kCancelled, kBackEnd), 0);
  EXPECT_FALSE(vp->JobOpen());
  EXPECT_EQ(log.Take(), (Calls{"band.Delete", "enc.CloseJob(1)"}));

  // Nothing of the page goes on; the next job opens afresh.
  EXPECT_EQ(Band(600, 1200), -901);
  int32_t kept = 0, kept2 = 0;
  // -901 is the answer of calls that need an open job and find none. A second abort is different:
  // it returns 0 and reaches neither the encapsulator nor the renderer.
  EXPECT_EQ(VPEndPage(vp, &job, &kept, &kept2), -901);
  EXPECT_EQ(VPAbortJob(vp, &job, kCancelled, kBackEnd), 0);
  EXPECT_EQ(log.Take(), Calls{});
  ASSERT_EQ(TlxSetCancelState(u"Brevant 600", u"LPT1:", kBackEnd, kRunning), 0);
  EXPECT_EQ(VPOpenJob(vp, &job, &handle), 0);
  EXPECT_EQ(VPCloseJob(vp, &job, handle), 0);
}

// Goes through the refusals: -900 for an open while a job is open, -902 for a wrong handle, -901
// without a job, -4 for a null printer or an empty device context. A refused open also sets the
// caller's handle to 0.
TEST_F(VPJob, OneJobAtATime) {
  uint32_t handle = 0, second = 9;
  ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
  log.Take();
  EXPECT_EQ(VPOpenJob(vp, &job, &second), -900);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(VPCloseJob(vp, &job, 54), -902);
  EXPECT_TRUE(vp->JobOpen());
  EXPECT_EQ(log.Take(), Calls{});  // the open job was not disturbed
  EXPECT_EQ(VPCloseJob(vp, &job, handle), 0);
  EXPECT_EQ(VPCloseJob(vp, &job, handle), -901);
  EXPECT_EQ(VPStartPage(vp, &job, &page, 1, 0, 0, 600, 600), -901);

  EXPECT_EQ(VPOpenJob(nullptr, &job, &handle), -4);
  DeviceContext blank;
  EXPECT_EQ(VPOpenJob(vp, &blank, &handle), -4);
  EXPECT_EQ(handle, 0u);
}

// Lets one step of the open fail at a time. A failed PrepareOpenJob ends the open at once; once
// that step has succeeded, a later failure closes the encapsulator's job as aborted and
// FinishOpenJob still runs, so the two calls stay paired.
TEST_F(VPJob, AFailedOpenLeavesNoJob) {
  struct Case {
    const char* name;  // the call that fails
    int32_t status;
    int32_t result;
    Calls calls;
  } cases[] = {
      {"PrepareOpenJob", -1107, -1107, {"enc.PrepareOpenJob"}},
      {"OpenJob", -1100, -1100,
       {"enc.PrepareOpenJob", "enc.OpenJob", "enc.CloseJob(1)", "enc.FinishOpenJob"}},
      // I/O that is not there yet is no reason to refuse the job.
      {"OpenJob", -1102, 0, {"enc.PrepareOpenJob", "enc.OpenJob", "band.Make", "enc.FinishOpenJob"}},
      {"make.Band", -3, -3, {"enc.PrepareOpenJob", "enc.OpenJob", "enc.CloseJob(1)", "enc.FinishOpenJob"}},
  };
  for (const Case& c : cases) {
    log.Answer(c.name, c.status);
    uint32_t handle = 9;
    EXPECT_EQ(VPOpenJob(vp, &job, &handle), c.result) << c.name;
    EXPECT_EQ(handle, c.result == 0 ? 55u : 0u) << c.name;
    EXPECT_EQ(vp->JobOpen(), c.result == 0) << c.name;
    EXPECT_EQ(log.Take(), c.calls) << c.name;
    if (c.result == 0) VPCloseJob(vp, &job, handle);
    log.Answer(c.name, 0);
    log.Take();
  }
}

// Positions count 12 to a printer row, and AdvanceRows takes 4 for each row. The printer remembers
// the row after the last raster call and advances over the difference before the next rows;
// without a difference there is no advance.
TEST_F(VPJob, RasterRowsAdvanceOverTheGapBeforeThem) {
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
  ASSERT_EQ(StartPage(1), 0);
  log.Take();
  const uint8_t rows[64] = {};
  // Position 24 is row 2: two rows of 4/2400 inch. Ten two-plane rows are
  // five printer rows, so the next call at row 7 has no gap.
  ASSERT_EQ(VPReceiveRaster(vp, &job, 24, 0, rows, nullptr, nullptr, nullptr, 64, 10, 32, 0), 0);
  // 84 / 12 = 7, the row where the first call ended (2 + 5). The last argument is 3 here, and the
  // ten rows then count as three, so the next free row is 10.
  ASSERT_EQ(VPReceiveRaster(vp, &job, 84, 0, rows, rows, rows, rows, 64, 10, 32, 3), 0);
  // 240 / 12 = 20, ten rows past row 10, which makes the advance 10 * 4 = 40.
  ASSERT_EQ(VPReceiveRaster(vp, &job, 240, 0, rows, nullptr, nullptr, nullptr, 64, 2, 32, 0), 0);
  EXPECT_EQ(log.Take(), (Calls{"enc.AdvanceRows(0,8)", "enc.SetBandPosition(0)", "band.Raster(10,0)",
                               "enc.SetBandPosition(0)", "band.Raster(10,3)", "enc.AdvanceRows(0,40)",
                               "enc.SetBandPosition(0)", "band.Raster(2,0)"}));
  // The top of the page starts the count again.
  ASSERT_EQ(VPTopOfPage(vp, &job, &page), 0);
  ASSERT_EQ(VPReceiveRaster(vp, &job, 12, 0, rows, nullptr, nullptr, nullptr, 64, 2, 32, 0), 0);
  EXPECT_EQ(log.Take(), (Calls{"enc.TopOfPage", "enc.AdvanceRows(0,4)", "enc.SetBandPosition(0)",
                               "band.Raster(2,0)"}));
}

// Each failing status is expected back from the entry point that met it. None of them closes the
// job: further pages start and the final close returns 0.
TEST_F(VPJob, FailuresOfAPageComeBackUnchanged) {
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
  log.Answer("StartPage", -1208);
  EXPECT_EQ(VPStartPage(vp, &job, &page, 1, 0, 0, 600, 600), -1208);
  log.Answer("StartPage", 0);
  ASSERT_EQ(StartPage(1), 0);
  log.Answer("SetBandPosition", -5);
  EXPECT_EQ(Band(0, 0), -5);
  log.Answer("SetBandPosition", 0);
  log.Answer("band.Bitmaps", -6);
  EXPECT_EQ(Band(0, 0), -6);
  // The renderer's failure at the end of a page wins over the encapsulator's.
  log.Answer("band.EndPage", -1500);
  log.Answer("EndPage", -1102);
  int32_t kept = 0, kept2 = 0;
  EXPECT_EQ(VPEndPage(vp, &job, &kept, &kept2), -1500);
  log.Answer("band.EndPage", 0);
  ASSERT_EQ(StartPage(2), 0);
  // At the open, -1102 from the encapsulator was let through as success; at the end of a page it
  // comes back as a failure.
  EXPECT_EQ(VPEndPage(vp, &job, &kept, &kept2), -1102);
  EXPECT_EQ(VPCloseJob(vp, &job, handle), 0);
}

// No job is open, so the call does not need one. Bit 0x80 of capability byte 4 lets it through to
// the encapsulator; without the bit the result is 0 and nothing is called. A failing status of the
// capabilities, -801, becomes the result. Three calls thus leave one log entry.
TEST_F(VPJob, PageScansReachTheEncapsulatorOnlyWhenItAsks) {
  EXPECT_EQ(VPPageScanComplete(vp, &job, &page), 0);
  caps.encapsulator.value[4] = 0x80;
  EXPECT_EQ(VPPageScanComplete(vp, &job, &page), 0);
  caps.encapsulatorStatus = -801;
  EXPECT_EQ(VPPageScanComplete(vp, &job, &page), -801);
  EXPECT_EQ(log.Take(), Calls{"enc.PageScanComplete"});
}

// The test-header plug-in, copied into the root under its module name.
class TestHeader : public VPJob {
 protected:
  // The plug-in is copied in before the test loads it by module name. The test then reads the
  // plug-in's counters through its exported functions; they show the printer's calls because both
  // use the same loaded module.
  void SetUp() override {
    VPJob::SetUp();
    // The root's module is a link to the build's: replace the link, never
    // write through it.
    std::filesystem::remove(win::DriversDir() / "libteststmp.so");
    std::filesystem::copy_file(testing_support::TestBinDir() / "libprncore_test_plugin.so",
                               win::DriversDir() / "libteststmp.so");
    ASSERT_EQ(CSLoadLibrary(u"TESTSTMP", &stub), 0);
    void* entry = nullptr;
    ASSERT_EQ(CSGetProcAddress(stub, "StubScript", &entry), 0);
    script = reinterpret_cast<void (*)(const int32_t*, int32_t)>(entry);
    ASSERT_EQ(CSGetProcAddress(stub, "StubCalls", &entry), 0);
    calls = reinterpret_cast<int32_t (*)()>(entry);
    ASSERT_EQ(CSGetProcAddress(stub, "StubLastCall", &entry), 0);
    last = reinterpret_cast<const PluginStubCall* (*)()>(entry);
  }
  void TearDown() override {
    if (stub) CSFreeLibrary(stub);
    VPJob::TearDown();
  }

  CSModule stub = nullptr;
  void (*script)(const int32_t*, int32_t) = nullptr;
  int32_t (*calls)() = nullptr;
  const PluginStubCall* (*last)() = nullptr;
};

// The plug-in's answer steers the calls: 7 means the header is not finished, 0 ends the calls for
// this page. Three bands with the answers 7 and 0 therefore give two calls.
TEST_F(TestHeader, StampsUntilThePlugInSaysThePageIsDone) {
  auto printer = vptest::PrinterWithTestHeader(1);
  ASSERT_EQ(printer->TestHeaderMode(), 1);
  vp = printer.get();
  const int32_t answers[] = {7, 0};
  script(answers, 2);
  uint32_t handle = 0;
  ASSERT_EQ(vp->OpenJob(&job, &handle), 0);
  ASSERT_EQ(StartPage(1), 0);
  ASSERT_EQ(Band(0, 0), 0);
  ASSERT_EQ(Band(100, 200), 0);
  ASSERT_EQ(Band(200, 400), 0);
  EXPECT_EQ(calls(), 2);  // not called once the header was done
  // The black band's values, no extra pointer, the mode.
  EXPECT_EQ(last()->pointers[0], &job);
  EXPECT_EQ(last()->pointers[1], black.get());
  EXPECT_EQ(last()->pointers[2], nullptr);
  EXPECT_EQ(last()->values[1], 200);
  EXPECT_EQ(last()->values[2], 600);
  EXPECT_EQ(last()->values[4], 1);

  // A new page stamps again; without a black band the colour band's values
  // and its extra pointer go.
  int32_t kept = 0, kept2 = 0;
  ASSERT_EQ(VPEndPage(vp, &job, &kept, &kept2), 0);
  ASSERT_EQ(StartPage(2), 0);
  int extra = 0;
  uint16_t next = 0, next2 = 0;
  ASSERT_EQ(vp->ReceiveBitmaps(&job, &page, {0, 50, colour.get(), 300, 300, &extra}, {}, &next, &next2), 0);
  EXPECT_EQ(calls(), 3);
  EXPECT_EQ(last()->pointers[1], colour.get());
  EXPECT_EQ(last()->pointers[2], &extra);
  EXPECT_EQ(last()->values[3], 300);
  ASSERT_EQ(vp->CloseJob(&job, handle), 0);
}

TEST_F(TestHeader, AMissingPlugInStopsTheCallsForThePage) {
  auto printer = vptest::PrinterWithTestHeader(2);
  vp = printer.get();
  // The file is removed after SetUp has loaded the module, so the test's function pointers stay
  // usable and calls() can show that the plug-in was not reached. The bands still return 0.
  std::filesystem::remove(win::DriversDir() / "libteststmp.so");
  uint32_t handle = 0;
  ASSERT_EQ(vp->OpenJob(&job, &handle), 0);
  ASSERT_EQ(StartPage(1), 0);
  EXPECT_EQ(Band(0, 0), 0);
  EXPECT_EQ(Band(100, 200), 0);
  EXPECT_EQ(calls(), 0);
  ASSERT_EQ(vp->CloseJob(&job, handle), 0);
}

// A page that plays bands until the job is cancelled, as the driver's page
// does: a cancellation check after every band.
class BandingPage : public Page {
 public:
  BandingPage(VirtualPrinter* vp, std::atomic<int>* bands) : vp_(vp), bands_(bands) {}
  int32_t Render(DeviceContext* context, uint16_t number, int32_t, PreviewPageImage*, int32_t) override {
    PUBLICPAGEDATA page{};
    int32_t st = VPStartPage(vp_, context, &page, number, 1, 0, 600, 600);
    // The limit keeps the loop finite when no cancellation arrives; normally the yield's -6 ends
    // it.
    for (int band = 0; st >= 0 && band < 1000000; ++band) {
      uint16_t next = 0, next2 = 0;
      st = VPReceiveBitmaps(vp_, context, &page, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, &next, &next2);
      // Counted before the check, so the waiting test sees a band even if the job is cancelled at
      // once.
      ++*bands_;
      if (st >= 0) st = TlxYield(context, 0, 0);
      if (st >= 0) std::this_thread::yield();
    }
    return st;
  }
  int32_t Close(DeviceContext*, int32_t) override { return 0; }

 private:
  VirtualPrinter* vp_;
  std::atomic<int>* bands_;
};

// The status monitor's cancel request arrives on its own thread while the
// job plays its page on another.
TEST_F(VPJob, TheMonitorsQuery7CancelsARunningJob) {
  CSiStrncpy(job.documentName, u"Quarterly report", 64);
  job.pageCount = 3;
  std::atomic<int> bands{0};
  std::atomic<int32_t> played{1};
  Document* doc = nullptr;
  ASSERT_EQ(DocCreate(&doc, &job, 0, 0), 0);
  // DocRegisterPage returns once the page has been played, so it gets a thread of its own. The
  // lambda takes locals by reference, which holds because of the join below.
  std::thread printing([&] { played = DocRegisterPage(doc, &job, new BandingPage(vp, &bands)); });
  while (bands.load() == 0) std::this_thread::yield();

  _devstate state;
  EXPECT_EQ(vp->FindState(&state, 0, 7), 0);
  printing.join();
  EXPECT_EQ(played.load(), -6);
  ASSERT_NE(state.documentName, nullptr);
  EXPECT_EQ(std::u16string(state.documentName), u"Quarterly report");
  EXPECT_EQ(state.pageCount, 3);
  EXPECT_EQ(state.jobOpen, 0u);  // the encapsulator's answer 7 clears it

  // The driver aborts its document: the printer's job ends as aborted.
  EXPECT_EQ(DocAbortDocument(doc, &job, kCancelled, kBackEnd), 0);
  EXPECT_FALSE(vp->JobOpen());
  const Calls calls = log.Take();
  // Gives the index of a call's first entry, or calls.size() if it is missing, so the comparison
  // fails when enc.FindState(7) is not in the log.
  auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(at("enc.FindState(7)"), at("enc.CloseJob(1)"));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "enc.EndPage"), 0);
  DocDestroy(doc);
}

TEST_F(VPJob, TheMonitorSeesTheOpenJob) {
  _devstate state;
  state.documentName = u"stale";
  state.pageCount = 9;
  EXPECT_EQ(vp->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.documentName, nullptr);
  EXPECT_EQ(state.pageCount, 0);
  EXPECT_EQ(state.jobOpen, 0u);
  // Query 7 without a job cancels nothing.
  EXPECT_EQ(vp->FindState(&state, 0, 7), 0);
  // Had query 7 set the cancel state with no job to cancel, this would return -6.
  EXPECT_EQ(TlxYield(&job, 0, 0), 0);

  CSiStrncpy(job.documentName, u"A document name longer than sixty-three characters is cut to fit it", 64);
  job.pageCount = 4;
  uint32_t handle = 0;
  ASSERT_EQ(VPOpenJob(vp, &job, &handle), 0);
  EXPECT_EQ(vp->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.jobOpen, 1u);
  ASSERT_NE(state.documentName, nullptr);
  EXPECT_EQ(std::u16string(state.documentName).size(), 63u);
  EXPECT_EQ(state.pageCount, 4);
  ASSERT_EQ(VPCloseJob(vp, &job, handle), 0);
  EXPECT_EQ(vp->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.documentName, nullptr);
}

}  // namespace
