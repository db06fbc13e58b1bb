// The job context built from the StartDoc packet through the engine's real
// DCCreate and the model's capability file.
#include <gtest/gtest.h>

#include "comsvc/cis_store.h"
#include "engine/document.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/tests/job_fixture.h"
#include "platform/win/module.h"

namespace {

using namespace gfxtest;

// Every test has the printer "Desk" on LPT1, and most follow a job's hold on its port through
// Busy.
class JobStart : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    AddPrinter(u"Desk", u"LPT1:");
  }
  static uint16_t CommonWord(const char16_t* key) {
    CISErr err = 0;
    return CrossInstanceStore(&err, u"Common", kCISMain).RetrieveWord(key);
  }
  static void SetCommonWord(const char16_t* key, uint16_t value) {
    CISErr err = 0;
    CrossInstanceStore(&err, u"Common", kCISMain).StoreWord(key, value);
  }
  // Answers 900 while a job holds the port for this model and 901 when none does.
  static int32_t Busy(const char16_t* port) { return VPIsVPBusy(port, kModel); }
};

// Follows one job from StartDoc to close: the names it takes over, the port and library it holds,
// the first page with its palette, and the release of what it held.
TEST_F(JobStart, ANewJobGetsItsContextPrinterBrushesAndFirstPage) {
  // Taken before the job starts, since the checks below compare with this count and not with a
  // fixed number.
  const int loads = win::Module::LoadCount(u"PRNCORE.DLL");
  DeviceContext* dc = Start(u"Desk");
  // The device mode names a different printer on purpose, so the "Desk" found in the context can
  // only come from the printer handle.
  Bytes dm = DevMode(u"Another name");
  const std::u16string document = u"Quarterly report";
  // The document name starts at byte 278 with two bytes a character, so character 3 goes to byte
  // 284.
  for (size_t i = 0; i < document.size(); ++i) Put16(dm, 278 + 2 * i, document[i]);
  ASSERT_EQ(StartDoc(dc, dm), 1);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(std::u16string(dc->printerName), u"Desk") << "the spooler's name for the handle";
  EXPECT_EQ(std::u16string(dc->modelName), kModel);
  EXPECT_EQ(std::u16string(dc->portName), u"LPT1") << "without its colon";
  EXPECT_EQ(std::u16string(dc->outputPort), u"LPT1");
  EXPECT_EQ(std::u16string(dc->documentName), document);
  EXPECT_EQ(dc->sizeMark, kDCStoredSize);
  EXPECT_EQ(dc->callerWord, 1);
  EXPECT_NE(dc->printer, nullptr) << "DCGetVP attached the virtual printer";
  EXPECT_NE(dc->capabilities, nullptr);
  EXPECT_EQ(dc->jobFailed, 0);
  EXPECT_EQ(dc->pageCount, 0);
  EXPECT_EQ(dc->driverMode, uint32_t{kFrontEnd});
  EXPECT_EQ(Busy(u"LPT1"), 900);
  EXPECT_EQ(win::Module::LoadCount(u"PRNCORE.DLL"), loads + 1) << "the job holds the engine library";

  PLAYBACKSTATE& ps = State(dc);
  ASSERT_NE(ps.Brushes, nullptr);
  DDIJOBDATA* job = JobDataOf(dc);
  ASSERT_NE(job, nullptr);
  DDIPage* page = CurrentPageOf(dc);
  ASSERT_NE(page, nullptr);
  // The context and the recorder reach the one page through different base classes. Each cast
  // gives the pointer for that base, so the comparison holds even where the bases lie at different
  // addresses.
  EXPECT_EQ(static_cast<Page*>(page), dc->currentPage);
  EXPECT_EQ(&page->PageData, dc->pageData);
  EXPECT_EQ(static_cast<RLPageLink*>(page), job->head.currentPage) << "the recorder finds the page";
  EXPECT_EQ(page->PageNumber, 1);
  EXPECT_NE(page->ScanInfo, nullptr);
  EXPECT_NE(page->PageData.pageScan, 0u);
  EXPECT_EQ(page->PageData.listsUnloaded, 1u);
  EXPECT_EQ(page->BlackLayer, kNoLayer);
  EXPECT_EQ(page->KeepRequest, 1);
  const uint16_t xres = page->PageData.xRes;
  EXPECT_EQ(xres, 300) << "the capability file's resolution for plain paper";
  // The page palette starts afresh.
  EXPECT_EQ(job->PaletteCount, 3);
  EXPECT_EQ(job->LastPaletteIndex, 2);
  EXPECT_EQ(job->PaletteTracking, 1u);
  const uint32_t p1 = page->PageData.palette[1], p3 = page->PageData.palette[3];
  const uint32_t p254 = page->PageData.palette[254], p255 = page->PageData.palette[255];
  EXPECT_EQ(p1, 0x010000u);
  EXPECT_EQ(p3, 0xFFFFFFFFu);
  EXPECT_EQ(p254, 0xFEFFFFu);
  EXPECT_EQ(p255, 0xFFFFFFu);

  Close(dc);
  EXPECT_EQ(Busy(u"LPT1"), 901);
  VirtualPrinter* vp = nullptr;
  // The virtual printer is not just idle after the close: looking it up by model and port no
  // longer finds it.
  EXPECT_EQ(VPFindPointer(kModel, u"LPT1", &vp), -903) << "released at the close";
  EXPECT_EQ(win::Module::LoadCount(u"PRNCORE.DLL"), loads);
}

TEST_F(JobStart, DeviceModeFieldsReachTheContext) {
  // One case writes `words`, pairs of a byte offset and a value, into a fresh device mode and lets
  // `check` look at the context that results.
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, uint16_t>> words;
    std::function<void(const DeviceContext&)> check;
  };
  // Word 76 is the orientation, 78 the paper, 94 the two-sided mode and 790 the layout. Two-sided
  // value 2 stays 2 in portrait but becomes 3 in landscape. With 150 in words 1362 and 1364,
  // layout 0 draws at 150 and layout 1 at the capability file's 300.
  const Case cases[] = {
      {"A4 with the remap switch is paper 275", {{248, 1}, {78, 9}},
       [](const DeviceContext& c) {
         EXPECT_EQ(c.paperSize1, 275);
         EXPECT_EQ(c.paperSize3, 275);
       }},
      {"landscape two-sided on the long edge turns on the short one", {{76, 2}, {94, 2}},
       [](const DeviceContext& c) { EXPECT_EQ(c.duplexMode, 3); }},
      {"portrait two-sided on the long edge", {{76, 1}, {94, 2}},
       [](const DeviceContext& c) { EXPECT_EQ(c.duplexMode, 2); }},
      {"layout 1 draws at the capability file's resolution",
       {{790, 1}, {78, 9}, {798, 9}, {1362, 150}, {1364, 150}},
       [](const DeviceContext& c) {
         const uint16_t x = c.pageData->xRes, y = c.pageData->yRes;
         EXPECT_EQ(x, 300);
         EXPECT_EQ(y, 300);
       }},
      {"layout 0 draws at the device mode's own", {{790, 0}, {1362, 150}, {1364, 150}},
       [](const DeviceContext& c) {
         const uint16_t x = c.pageData->xRes, y = c.pageData->yRes;
         EXPECT_EQ(x, 150);
         EXPECT_EQ(y, 150);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceContext* dc = Start(u"Desk");
    Bytes dm = DevMode(u"Desk");
    for (auto [at, v] : c.words) SetWord(dm, at, v);
    ASSERT_EQ(StartDoc(dc, dm), 1);
    ASSERT_TRUE(Reports().empty()) << Reports()[0].status;
    c.check(*dc);
    // The close gives LPT1 back; without it the next case's StartDoc would be refused because the
    // port is busy.
    Close(dc);
  }
}

// Two ports take two jobs, a third job is refused, and a port that is given back goes to the next
// job.
TEST_F(JobStart, PooledPortsServeOneJobEachAndARefusedJobLeavesTheOthersBusy) {
  AddPrinter(u"Pool", u"LPT1:,LPT2:");
  // Set to 1 first, so that the 0 found after StartDoc shows the job cleared it.
  SetCommonWord(u"Bidi", 1);
  DeviceContext* first = Start(u"Pool");
  ASSERT_EQ(StartDoc(first, DevMode(u"Pool")), 1);
  EXPECT_EQ(std::u16string(first->portName), u"LPT1");
  EXPECT_EQ(CommonWord(u"Bidi"), 0) << "a pool is never driven two-way";
  DeviceContext* second = Start(u"Pool");
  ASSERT_EQ(StartDoc(second, DevMode(u"Pool")), 1);
  EXPECT_EQ(std::u16string(second->portName), u"LPT2");
  EXPECT_EQ(Busy(u"LPT1"), 900);
  EXPECT_EQ(Busy(u"LPT2"), 900);

  DeviceContext* third = Start(u"Pool");
  // Both ports are held by now, so the start fails with -15 and the job is marked failed, without
  // disturbing the other two.
  EXPECT_EQ(StartDoc(third, DevMode(u"Pool")), 0);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].status, -15);
  EXPECT_EQ(Reports()[0].port, u"LPT1") << "told against the printer's first port";
  EXPECT_EQ(Reports()[0].index, 0) << "the model's index";
  EXPECT_EQ(third->jobFailed, 1);
  EXPECT_EQ(Busy(u"LPT1"), 900);
  EXPECT_EQ(Busy(u"LPT2"), 900);
  // This job never got a port, so closing it must not clear a mark that belongs to the first or
  // the second job.
  Close(third);
  EXPECT_EQ(Busy(u"LPT1"), 900) << "the refused job's close leaves the others' marks";
  EXPECT_EQ(Busy(u"LPT2"), 900);

  // Only LPT1 is given back while the second job keeps LPT2, so the next job can get nothing but
  // LPT1.
  Close(first);
  EXPECT_EQ(Busy(u"LPT1"), 901);
  DeviceContext* again = Start(u"Pool");
  ASSERT_EQ(StartDoc(again, DevMode(u"Pool")), 1);
  EXPECT_EQ(std::u16string(again->portName), u"LPT1") << "the freed port serves again";
}

TEST_F(JobStart, OnePortBusyRefusesASecondJobOfTheModel) {
  DeviceContext* first = Start(u"Desk");
  ASSERT_EQ(StartDoc(first, DevMode(u"Desk")), 1);
  DeviceContext* second = Start(u"Desk");
  EXPECT_EQ(StartDoc(second, DevMode(u"Desk")), 0);
  // Status -15, the port's name and the model's index 0, in exactly one report.
  EXPECT_EQ(Reports(), (std::vector<Report>{{-15, u"LPT1", 0}}));
  StreamBuilder b;
  // The refused job is still sent a page. Both blocks answer 0, and no second report is made for
  // them.
  b.Single(SimplePacket(kStartPage)).Packet(PaintPacket(false, 1, 0, 13)).EndGroup();
  EXPECT_EQ(WriteAll(second, b.blocks()), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Reports().size(), 1u) << "the refusal is told once";
  Close(second);
  EXPECT_EQ(Busy(u"LPT1"), 900);
}

TEST_F(JobStart, ThePrinterNameComesFromTheDeviceModeWhenTheSpoolerCannotSay) {
  // With a null printer handle there is no spooler name to ask for, so the name has to come from
  // the device mode.
  SplJob job = DrvSplStartDoc(nullptr, 1);
  auto* dc = static_cast<DeviceContext*>(job);
  EXPECT_EQ(StartDoc(dc, DevMode(u"Desk")), 1);
  EXPECT_EQ(std::u16string(dc->printerName), u"Desk");
  DrvSplClose(job);
}

TEST_F(JobStart, AFailedStartIsReportedAndTheJobMarkedFailed) {
  // A printer whose model has no capability file.
  ASSERT_EQ(spl::AddPrinter({u"Odd", u"LPT3:", u"Other", {}, {{u"Printer Model Name", spl::REG_SZ,
                                                                 Utf16z(u"Unknown Model")}}}),
            0u);
  DeviceContext* dc = Start(u"Odd");
  EXPECT_EQ(StartDoc(dc, DevMode(u"Odd")), 0);
  ASSERT_EQ(Reports().size(), 1u);
  // Only the sign of the status is checked here; the index -1 below stands against the 0 reported
  // for a model that is known.
  EXPECT_LT(Reports()[0].status, 0);
  EXPECT_EQ(Reports()[0].index, -1);
  EXPECT_EQ(dc->jobFailed, 1);
  // The failed start leaves no busy mark on its port.
  EXPECT_EQ(Busy(u"LPT3"), 901);
  // A StartDoc packet that is cut short fails the same way.
  DeviceContext* cut = Start(u"Desk");
  Bytes packet = StartDocPacket(DevMode(u"Desk"), 0);
  // The packet is built whole and then cut to 1000 bytes. Its first word is written again as a
  // StartDoc that ends its group, so it still arrives as one complete block and fails with -3 for
  // its length.
  packet.resize(1000);
  Put32(packet, 0, kStartDoc | kGroupEnd);
  EXPECT_EQ(Write(cut, packet), 0);
  EXPECT_EQ(Reports().back().status, -3);
  EXPECT_EQ(cut->jobFailed, 1);
}

// Without the value 8 that marks a resumed packet, a second StartDoc on a running job fails with
// -5. The page stays as it was, but the job is given up and its port freed.
TEST_F(JobStart, ASecondNewJobStartDocIsRefused) {
  DeviceContext* dc = Start(u"Desk");
  ASSERT_EQ(StartDoc(dc, DevMode(u"Desk")), 1);
  DDIPage* page = CurrentPageOf(dc);
  EXPECT_EQ(StartDoc(dc, DevMode(u"Desk")), 0);
  EXPECT_EQ(Reports().back().status, -5);
  EXPECT_EQ(CurrentPageOf(dc), page);
  EXPECT_EQ(Busy(u"LPT1"), 901) << "the job failed and gave its mark up";
}

TEST_F(JobStart, AResumedPacketOfTheSameOrientationInLayout16RebuildsNothing) {
  DeviceContext* dc = Start(u"Desk");
  Bytes dm = DevMode(u"Desk");
  SetWord(dm, 790, 16);
  SetWord(dm, 78, 9);
  SetWord(dm, 798, 9);  // the sheet the pages share
  SetWord(dm, 794, 2);  // four pages a sheet
  ASSERT_EQ(StartDoc(dc, dm), 1);
  // Set by hand instead of playing three pages, which leaves one place free on the sheet of four.
  dc->pageCount = 3;  // pages played on the sheet so far
  DDIPage* page = CurrentPageOf(dc);
  const uint16_t copies = dc->copyCount;
  Bytes changed = dm;
  SetWord(changed, 86, 4);  // more copies, same orientation
  // The 8 marks the packet as resumed. The orientation is unchanged, so neither the page nor the
  // copy count is touched, although the packet asks for 4 copies.
  ASSERT_EQ(StartDoc(dc, changed, 8), 1);
  EXPECT_EQ(CurrentPageOf(dc), page);
  EXPECT_EQ(dc->copyCount, copies);

  // Changing the orientation cannot share the sheet: one blank page takes the count from 3 to 4,
  // and the new page is number 4 / 4 + 1 = 2. The 4 copies asked for earlier are taken over only
  // now.
  SetWord(changed, 76, 2);  // landscape: the sheet is filled, then a new page
  ASSERT_EQ(StartDoc(dc, changed, 8), 1);
  EXPECT_TRUE(Reports().empty());
  DDIPage* next = CurrentPageOf(dc);
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(dc->pageCount, 4) << "one blank page completed the sheet of four";
  EXPECT_EQ(next->PageNumber, 4 / 4 + 1);
  EXPECT_EQ(dc->copyCount, 4);
  EXPECT_EQ(Busy(u"LPT1"), 900);
}

TEST_F(JobStart, ADocumentNameIsKeptToItsFirstSixtyThreeCharacters) {
  DeviceContext* dc = Start(u"Desk");
  Bytes dm = DevMode(u"Desk");
  // The name has 70 characters, so the last seven are dropped and the kept part ends in "kep".
  const std::u16string name = u"A report whose name runs on past the sixty-three characters kept: tail";
  for (size_t i = 0; i < name.size(); ++i) Put16(dm, 278 + 2 * i, name[i]);
  ASSERT_EQ(StartDoc(dc, dm), 1);
  EXPECT_EQ(std::u16string(dc->documentName), name.substr(0, 63));
}

// The copy count goes from 2 to a requested 6 in three steps: kept at 2 while the flag is set,
// changed to 6 once it is cleared, then held at 6 against a request for 9.
TEST_F(JobStart, AResumedPacketRebuildsKeepingTheCopyCountWhenAsked) {
  DeviceContext* dc = Start(u"Desk");
  Bytes dm = DevMode(u"Desk");
  SetWord(dm, 86, 2);
  ASSERT_EQ(StartDoc(dc, dm), 1);
  Bytes changed = dm;
  SetWord(changed, 86, 6);
  // Bit 0x40 of the dword at 1346 asks for the running job's copy count to be kept, so the 6
  // written above is ignored.
  SetDword(changed, 1346, 0x40);
  ASSERT_EQ(StartDoc(dc, changed, 8), 1);
  EXPECT_EQ(dc->copyCount, 2);
  EXPECT_EQ(CurrentPageOf(dc)->PageNumber, 1);
  SetDword(changed, 1346, 0);
  ASSERT_EQ(StartDoc(dc, changed, 8), 1);
  EXPECT_EQ(dc->copyCount, 6);
  // Once the job summary was shown, its copy count stays too.
  dc->options |= 0x20000;
  SetWord(changed, 86, 9);
  ASSERT_EQ(StartDoc(dc, changed, 8), 1);
  EXPECT_EQ(dc->copyCount, 6);
}

TEST_F(JobStart, AResumedPacketOfAFailedJobOnlyCancelsIt) {
  DeviceContext* dc = Start(u"Desk");
  ASSERT_EQ(StartDoc(dc, DevMode(u"Desk")), 1);
  dc->jobFailed = 1;
  DDIPage* page = CurrentPageOf(dc);
  // The packet is answered with 1 although the job has failed. The cancel shows only in lastError
  // as -6, with no report and no new page.
  EXPECT_EQ(StartDoc(dc, DevMode(u"Desk"), 8), 1);
  EXPECT_EQ(dc->lastError, -6);
  EXPECT_EQ(CurrentPageOf(dc), page);
  EXPECT_TRUE(Reports().empty());
}

// A page the test registers with the job's document: it records what the
// document does with it.
class ProbePage : public Page {
 public:
  // The log is borrowed and must outlive the page. The test closes the job, which drops the page,
  // before its log goes out of scope.
  explicit ProbePage(std::vector<std::string>* log) : log_(log) {}
  int32_t Render(DeviceContext*, uint16_t, int32_t, PreviewPageImage*, int32_t) override {
    log_->push_back("render");
    return 0;
  }
  int32_t Close(DeviceContext*, int32_t forget) override {
    // One method serves two calls, so they are logged apart: "drop" when the document forgets the
    // page, "close" when it does not.
    log_->push_back(forget ? "drop" : "close");
    return 0;
  }

 private:
  std::vector<std::string>* log_;
};

// Runs the same job twice, differing only in the DrvSplAbort before the close, and compares what
// reaches the page.
TEST_F(JobStart, TheCloseCompletesThePagesDocumentOrAbortsItAfterDrvSplAbort) {
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "aborted" : "completed");
    DeviceContext* dc = Start(u"Desk");
    ASSERT_EQ(StartDoc(dc, DevMode(u"Desk")), 1);
    dc->options |= 0x10000;  // the printer job opens when the document completes
    Document* document = nullptr;
    ASSERT_EQ(DocCreate(&document, dc, kDocHoldPages, 0), 0);
    dc->document = document;
    std::vector<std::string> log;
    ASSERT_EQ(document->RegisterPage(dc, new ProbePage(&log)), 0);
    // The abort must come before the close, since it is the close that either completes the
    // document or gives it up.
    if (abort) {
      EXPECT_NE(DrvSplAbort(dc), 0);
    }
    Close(dc);
    // A completed page is rendered, closed and then dropped; an aborted one is dropped without
    // being rendered or closed.
    const std::vector<std::string> expected =
        abort ? std::vector<std::string>{"drop"} : std::vector<std::string>{"render", "close", "drop"};
    EXPECT_EQ(log, expected);
    // The port is given back on both paths.
    EXPECT_EQ(Busy(u"LPT1"), 901);
  }
}

}  // namespace
