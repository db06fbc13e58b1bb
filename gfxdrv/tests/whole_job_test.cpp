// Whole jobs from the kernel module's stream, played through the spooler
// hooks to the simulated printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/cancel_state.h"
#include "engine/common/devmode.h"
#include "engine/spoolfil.h"
#include "gfxdrv/back_end_pass.h"
#include "gfxdrv/tests/spooled_job_fixture.h"
#include "platform/ui/test_input.h"
#include "platform/win/text.h"

namespace {

using namespace gfxtest;
using Calls = std::vector<std::string>;

// The driver's device mode in a layout, with the output sizes the kernel
// module cuts its bands from.
Bytes LayoutDevMode(uint16_t layout) {
  // Goes through the structure rather than byte offsets, because the output fields are copied from
  // other fields of the same device mode.
  Bytes b = DevMode(u"Desk");
  DRIVERDEVMODE dm;
  std::memcpy(&dm, b.data(), sizeof dm);
  dm.PrintModeCode = layout;
  dm.OutPrintableWidth = dm.PrintableWidth;
  dm.OutPrintableHeight = dm.PrintableHeight;
  dm.ScaledXResolution = dm.XResolution;
  dm.ScaledYResolution = dm.YResolution;
  dm.OutputPaperSize = static_cast<uint16_t>(dm.dmPublic.dmPaperSize);
  std::memcpy(b.data(), &dm, sizeof dm);
  return b;
}

// Two collated copies: the job is saved and printed whole at its end.
Bytes CollatedCopies() {
  Bytes dm = DevMode(u"Desk");
  SetWord(dm, 86, 2);   // copies
  SetWord(dm, 100, 1);  // collated
  return dm;
}

class WholeJob : public SpooledJobTest {
 protected:
  // Plays the pages; every write of the stream must succeed.
  void Print(const Bytes& devmode, size_t pages) {
    // The result is kept rather than asserted at once, so that the failure message can list what
    // each write answered and what was reported. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    const bool played = PlayPages(devmode, pages);
    std::string told;
    for (const Report& r : Reports()) told += std::to_string(r.status) + " ";
    std::string results;
    for (kgre::BOOL r : spooler_.results) results += std::to_string(r);
    ASSERT_TRUE(played) << "writes " << results << ", reported " << told;
    EXPECT_TRUE(std::all_of(spooler_.results.begin(), spooler_.results.end(), [](kgre::BOOL r) { return r == 1; }));
  }
  static void ExpectPrinterStream(const std::vector<uint8_t>& out) {
    // Keeps the next check from reading the first byte of an empty stream.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], '$') << "the printer stream is framed";
  }
};

// The page count is read before EndDoc, which is what shows that the pages did not wait for the
// end of the document.
TEST_F(WholeJob, ADirectJobPrintsEachPageWhenItEnds) {
  DeviceContext* dc = Begin();
  Print(DevMode(u"Desk"), 3);
  EXPECT_EQ(dc->savePages, 0u);
  EXPECT_EQ(PagesPrinted(), 3u) << "registered page by page";
  EndDoc();
  ExpectPrinterStream(Finish());
  EXPECT_EQ(Printed().calls, (Calls{"page 1", "end", "page 2", "end", "page 3", "end"}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WholeJob, CollatedCopiesAreSavedAndPrintedWholeAtTheEnd) {
  DeviceContext* dc = Begin();
  Print(CollatedCopies(), 3);
  EXPECT_EQ(dc->savePages, 1u);
  EXPECT_EQ(PagesPrinted(), 0u) << "nothing prints before the end of the document";
  EXPECT_EQ(SpoolFilesLeft().size(), 1u);
  EndDoc();
  // Two copies of three pages: the whole set from page 3 down to page 1, then the same set again,
  // not each page twice.
  EXPECT_EQ(Printed().calls, (Calls{"page 3", "end", "page 2", "end", "page 1", "end", "page 3", "end", "page 2",
                                    "end", "page 1", "end"}))
      << "collated copies print in reverse, face down";
  EXPECT_TRUE(SpoolFilesLeft().empty()) << "the back end deletes the file it printed";
  ExpectPrinterStream(Finish());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WholeJob, TheTrailerEndsTheSpoolFileWithTheContextAndThePageTable) {
  DeviceContext* dc = Begin();
  Print(CollatedCopies(), 2);
  // The file as the back end finds it, read when its first band prints.
  static std::vector<uint8_t> file;
  file.clear();
  Printed().afterBand = [](DeviceContext*) {
    const auto left = SpoolFilesLeft();
    // Only the first reading is kept. Later bands find the vector filled and leave it alone.
    if (!file.empty() || left.size() != 1) return;
    std::ifstream in(left[0], std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  };
  EndDoc();
  // A context copy, a page count and the closing offset are the least a trailer can hold. Asserted
  // first, because the reads below index the vector unchecked.
  ASSERT_GT(file.size(), 2186u + 2 + 4);
  const auto u16 = [](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
  const auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
  EXPECT_EQ(u16(0), 1u) << "the file begins with the context's first word";
  // The last four bytes of the file say where the context copy starts, and the rest of the trailer
  // is found from there.
  const uint32_t at = u32(file.size() - 4);
  EXPECT_EQ(u16(at + 22), 2186u) << "the context copy with its size mark";
  EXPECT_EQ(u16(at + 2006), 2u) << "its page counter";
  EXPECT_EQ(u16(at + 2186), 2u) << "the page count";
  // With two pages the trailer is 2186 for the context, 2 for the count, 28 for the table and 4
  // for the offset: 2220 bytes, with nothing after them.
  ASSERT_EQ(at + 2186 + 2 + 2 * 14 + 4, file.size());
  // The first record can start no earlier than byte 2, behind the word checked at the start of the
  // file.
  uint32_t end_of_last = 2;
  for (uint32_t i = 0; i < 2; ++i) {
    // An entry has the page number at 0, the record's offset at 2, its length at 6 and a zero
    // dword at 10. The two entries lie at 2188 and 2202 from the trailer's start.
    const size_t e = at + 2188 + 14 * i;
    EXPECT_EQ(u16(e), i + 1) << "page number";
    EXPECT_GE(u32(e + 2), end_of_last) << "records follow one another";
    EXPECT_EQ(u16(u32(e + 2)), i + 1) << "a record starts with its page number";
    end_of_last = u32(e + 2) + u32(e + 6);
    EXPECT_EQ(u32(e + 10), 0u);
  }
  // The last record must end before the trailer begins.
  EXPECT_LE(end_of_last, at);
  (void)dc;
  Finish();
}

TEST_F(WholeJob, ATrailerThatCannotBeWrittenLeavesNoFileAndPrintsNothing) {
  DeviceContext* dc = Begin();
  Print(CollatedCopies(), 2);
  ASSERT_EQ(SpoolFilesLeft().size(), 1u);
  // Set by hand once both pages are saved, so that it is the end of the document that meets the
  // error.
  dc->lastError = kSFErrShortWrite;  // the disk took no more
  EndDoc();
  EXPECT_TRUE(SpoolFilesLeft().empty());
  EXPECT_EQ(PagesPrinted(), 0u);
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back().status, kSFErrShortWrite);
  Finish(false);
}

TEST_F(WholeJob, ACancelDuringTheBackEndPassDeletesTheSpoolFile) {
  Begin();
  Print(CollatedCopies(), 3);
  // Cancels as soon as a band has printed, under the model and port names of the context it is
  // handed. Uncancelled, this job would play six pages, three for each of two copies.
  Printed().afterBand = [](DeviceContext* c) { TlxSetCancelState(c->modelName, c->portName, 1, kCancelled); };
  EndDoc();
  EXPECT_TRUE(SpoolFilesLeft().empty());
  EXPECT_EQ(PagesPrinted(), 1u) << "the pass stops at its next check";
  Finish();
}

TEST_F(WholeJob, TwoSidedSavedJobsMarkTheSecondPass) {
  // From two pages on there is a back to print.
  for (const auto& [pages, second] : {std::pair<int, uint32_t>{3, 1}, {2, 1}, {1, 0}}) {
    SCOPED_TRACE(pages);
    // The log is shared by the rounds. Without a reset, the pages of one round would count in the
    // next.
    Printed() = {};
    DeviceContext* dc = Begin();
    Bytes dm = DevMode(u"Desk");
    SetWord(dm, 94, 3);  // short edge, portrait: two-sided mode 3
    Print(dm, pages);
    EXPECT_EQ(dc->savePages, 1u);
    EndDoc();
    EXPECT_EQ(dc->duplexMode, 3);
    EXPECT_EQ(dc->secondPass, second);
    EXPECT_GE(PagesPrinted(), uint32_t(pages));
    EXPECT_TRUE(SpoolFilesLeft().empty());
    ExpectPrinterStream(Finish());
  }
}

TEST_F(WholeJob, PagesJoinedUnderOneAnotherAreSaved) {
  DeviceContext* dc = Begin();
  // This device mode asks for no collated copies, so it is the layout alone that makes the job a
  // saved one.
  Bytes dm = LayoutDevMode(4);
  Print(dm, 2);
  EXPECT_EQ(dc->savePages, 1u);
  EndDoc();
  EXPECT_GE(PagesPrinted(), 1u);
  EXPECT_TRUE(SpoolFilesLeft().empty());
  ExpectPrinterStream(Finish());
  // Fails once for each report, so that every status is named.
  for (const Report& r : Reports()) ADD_FAILURE() << "reported " << r.status;
}

// Pages 1 to 4 fill a sheet, which prints at once, while 5 and 6 wait for the end of the document.
// Two blanks then make 8 pages, and 8 / 4 = 2 sheets. The same counter thus holds pages before
// EndDoc and sheets after it.
TEST_F(WholeJob, SixPagesFourToASheetMakeTwoSheets) {
  DeviceContext* dc = Begin();
  Bytes dm = LayoutDevMode(16);
  SetWord(dm, 794, 2);
  Print(dm, 6);
  EXPECT_EQ(PagesPrinted(), 1u) << "page 4 ends the first sheet";
  EXPECT_EQ(dc->pageCount, 6u);
  EndDoc();
  EXPECT_EQ(dc->pageCount, 2u) << "two blank pages fill sheet 2, then sheets are counted";
  EXPECT_EQ(PagesPrinted(), 2u);
  ExpectPrinterStream(Finish());
}

TEST_F(WholeJob, PosterTilesPrintAsPagesOfTheirOwn) {
  struct Case {
    uint32_t mask;
    size_t tiles;
  };
  // Each set bit of the mask prints one tile: 0x1FF has nine bits set, 0x011 only bits 0 and 4.
  // The single page sent is therefore counted as nine pages, then as two.
  for (const Case& c : {Case{0x1FF, 9}, Case{0x011, 2}}) {
    SCOPED_TRACE(c.mask);
    Printed() = {};
    DeviceContext* dc = Begin();
    Bytes dm = LayoutDevMode(8);
    SetWord(dm, 792, 3);
    SetDword(dm, 830, c.mask);
    Print(dm, 1);
    EXPECT_EQ(dc->pageCount, c.tiles);
    EndDoc();
    EXPECT_EQ(PagesPrinted(), c.tiles);
    ExpectPrinterStream(Finish());
  }
}

// The one page and the blank before it make 2. EndDoc adds two more blanks to reach 4, and the
// back is then printed in a second pass.
TEST_F(WholeJob, BookletLayoutsAddTheirBlankPages) {
  DeviceContext* dc = Begin();
  Bytes dm = LayoutDevMode(32);
  SetWord(dm, 834, 2);  // a blank page before every page
  Print(dm, 1);
  EXPECT_EQ(dc->pageCount, 2u);
  EndDoc();
  EXPECT_EQ(dc->secondPass, 1u);
  EXPECT_EQ(dc->pageCount, 4u) << "filled to a sheet of two sides";
  Finish();
}

TEST_F(WholeJob, DrvSplAbortOnADirectJobAbortsItsDocument) {
  DeviceContext* dc = Begin();
  ASSERT_TRUE(PlayPages(DevMode(u"Desk"), 2));
  // The document must be open at this point, or the abort would not be tested on a job under way.
  ASSERT_NE(dc->document, nullptr);
  EXPECT_NE(DrvSplAbort(spooler_.job), 0);
  EndDoc();
  Finish();
  EXPECT_EQ(PagesPrinted(), 2u) << "pages printed as they ended; the close aborts instead of completing";
}

TEST_F(WholeJob, ACancelledLayoutNoticePrintsNothing) {
  struct Case {
    uint32_t flags;
    kgre::BOOL first_band;
  };
  StoreCommon(u"Options", 4);  // the layout notice is shown
  for (const Case& c : {Case{0, 0}, Case{0x400, 1}}) {
    SCOPED_TRACE(c.flags);
    Printed() = {};
    // The fixture's results outlast a round, and the checks below index them from the round's
    // first write.
    spooler_.results.clear();
    ui::test::ClearScript();
    // Queued before the pages are played, because the modal notice opens inside PlayPages and
    // nothing after that call runs until it closes. Item 2 is IDCANCEL in Win32.
    ui::test::WhenIdle([] { ui::test::PressDlgItem(ui::test::ModalDialog(), 2); });
    DeviceContext* dc = Begin();
    Bytes dm = LayoutDevMode(16);
    SetWord(dm, 794, 2);
    // Adds the flag to the dword already there, keeping its other bits.
    SetDword(dm, 1346, Get32(dm, 1346) | c.flags);
    EXPECT_FALSE(PlayPages(dm, 2));
    ASSERT_GE(spooler_.results.size(), 3u);
    EXPECT_EQ(spooler_.results[0], 1) << "StartDoc";
    EXPECT_EQ(spooler_.results[1], 1) << "StartPage";
    // The flag changes only what this write answers: 0 without it, 1 with 0x400. In both cases the
    // job is marked failed, PlayPages returns false and no page prints.
    EXPECT_EQ(spooler_.results[2], c.first_band) << "the band that met the cancelled notice";
    EXPECT_EQ(dc->jobFailed, 2);
    EXPECT_EQ(ui::test::PendingActions(), 0u) << "the notice was shown";
    EndDoc();
    Finish(false);
    EXPECT_EQ(PagesPrinted(), 0u);
    EXPECT_TRUE(SpoolFilesLeft().empty());
  }
  // Drops any action still queued, so that it cannot press a button in a later test.
  ui::test::ClearScript();
}

TEST(SavedJobOptions, ByLayoutCopiesAndTwoSidedMode) {
  struct Case {
    uint16_t layout, mark, pages, duplex;
    bool other;
    uint16_t output, two_sided;
  };
  // Layout 4 gives 0x10 with or without the mark. Without a layout the mark gives 0x30 for three
  // pages but nothing for one. Two-sided mode 2 gives 0x38 and mode 3 gives 0x3C, and the other
  // flag adds 1, as in 0x39 and 0x3D.
  const Case cases[] = {
      {4, 0, 3, 1, false, 0x10, 0},    {4, 1, 3, 1, false, 0x10, 0}, {0, 1, 3, 1, false, 0x30, 0},
      {0, 1, 1, 1, false, 0x00, 0},    {0, 0, 3, 1, false, 0x00, 0}, {0, 0, 3, 3, false, 0x00, 0x3C},
      {0, 0, 3, 3, true, 0x00, 0x3D},  {0, 0, 3, 2, true, 0x00, 0x39}, {0, 0, 3, 2, false, 0x00, 0x38},
  };
  for (const Case& c : cases) {
    const SavedJobOptions o = SavedJobOutputOptions(c.layout, c.mark, c.pages, c.duplex, c.other);
    EXPECT_EQ(o.output, c.output) << c.layout << " " << c.mark << " " << c.pages << " " << c.duplex;
    EXPECT_EQ(o.twoSided, c.two_sided) << c.layout << " " << c.mark << " " << c.pages << " " << c.duplex;
  }
}

}  // namespace
