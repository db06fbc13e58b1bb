// The print preview over a started job: pages rendered on the job's thread
// (here a thread of the test), the dialog on its own, driven as a user
// drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "engine/cancel_state.h"
#include "engine/common/bitmap_obj.h"
#include "engine/common/settings_store.h"
#include "engine/document.h"
#include "gfxdrv/ddi_document.h"
#include "gfxdrv/job_summary.h"
#include "gfxdrv/preview_place.h"
#include "gfxdrv/preview_window.h"
#include "gfxdrv/tests/dialog_test_util.h"
#include "gfxdrv/tests/job_fixture.h"
#include "monitor/monitor.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_input.h"
#include "platform/win/clock.h"

using namespace ui;

namespace {

// A page of 200 x 260 pixels in 4 bands of 65 rows: a photograph (a
// colour gradient) on the colour layer and lines of text on the black one.
constexpr uint16_t kWidth = 200, kLength = 260, kBands = 4, kBandRows = 65;

// A band bitmap that starts out all white and whose rows a test page can overwrite. Rows are
// padded to 4 bytes: 200 pixels take 200 bytes at 8 bits, and 28 at 1 bit (25 rounded up). The
// header keeps the address of the storage in bits, so bits must not be resized once the
// constructor has run.
struct BandBits {
  DEVBITMAP header{};
  std::vector<uint8_t> bits;
  std::unique_ptr<BITMAP_OBJ> object;
  BandBits(uint8_t planes, uint8_t bpp) {
    const uint16_t row_bytes = static_cast<uint16_t>(((kWidth * bpp + 7) / 8 + 3) & ~3);
    bits.assign(size_t(row_bytes) * planes * kBandRows, 0xFF);
    // The size passed here is that of one plane, 200 x 65 = 13,000 bytes at 8 bits; bits itself
    // holds that many for each plane.
    header = {0, kWidth, kBandRows, row_bytes, planes, bpp, bits.data(), uint32_t(row_bytes) * kBandRows,
              nullptr, 0, kBandRows, 0, 0, 0};
    int32_t st = -1;
    object = std::make_unique<BITMAP_OBJ>(&header, &st);
  }
  // The planes of one row lie together, before the next row starts. With three planes of 200
  // bytes, row 2 of plane 1 begins at (2 x 3 + 1) x 200 = byte 1,400. Nothing checks the range: r
  // must stay below kBandRows and plane below the plane count.
  uint8_t* Row(int r, int plane) { return bits.data() + (size_t(r) * header.planes + plane) * header.widthBytes; }
};

// A page that draws itself instead of replaying a print job. It logs its id when rendered, so a
// test can compare the order of rendering, and then feeds the image band by band: BeginPage, one
// AddBand for each of the kBands bands, EndPage.
class FakePage : public Page {
 public:
  FakePage(uint16_t id, bool photo, std::vector<uint16_t>* order) : id_(id), photo_(photo), order_(order) {}
  int32_t Render(DeviceContext*, uint16_t, int32_t, PreviewPageImage* image, int32_t) override {
    // The id is logged before the image is looked at, so a render without an image counts as well.
    order_->push_back(id_);
    if (!image) return 0;
    BandBits colour(3, 8), black(1, 1);
    // The first group of values describes the colour layer, present only with a photograph, the
    // second the 1-bit black layer, present on both kinds of page. They have to agree with the two
    // bitmaps above and with the number of AddBand calls below.
    image->BeginPage(kBands, photo_, 24, kBandRows, kBandRows, kWidth, true, 1, kBandRows, kBandRows, kWidth, false,
                     nullptr);
    for (int b = 0; b < kBands; ++b) {
      for (int r = 0; r < kBandRows; ++r) {
        const int y = b * kBandRows + r;
        for (int x = 0; x < kWidth; ++x) {
          // The bounds are strict: rows 121 to 239 and columns 21 to 179. Within them x + 40 runs
          // from 61 to 219 and 255 - x from 234 down to 76, so no value wraps in a byte. Pixels
          // outside are written white each time, because the same bitmap serves all bands and
          // would otherwise still hold the band before.
          const bool in_photo = photo_ && y > 120 && y < 240 && x > 20 && x < 180;
          colour.Row(r, 0)[x] = in_photo ? uint8_t(x + 40) : 0xFF;
          colour.Row(r, 1)[x] = in_photo ? uint8_t(y) : 0xFF;
          colour.Row(r, 2)[x] = in_photo ? uint8_t(255 - x) : 0xFF;
        }
        // Text: ink (0) in short dashes on every fourth pair of rows.
        uint8_t* row = black.Row(r, 0);
        // With y / 2 a multiple of 4 the inked rows are 24 and 25, then 32 and 33, and so on. A
        // photograph page stops at rows 104 and 105, clear of the picture; a page of text alone
        // goes on to 232 and 233.
        const bool text_line = (y / 2) % 4 == 0 && y > 20 && (y < 110 || !photo_) && y < 240;
        // 0x11 is 0001 0001 in bits: three ink pixels, then one of paper. Bytes 2 to 22 cover
        // columns 16 to 183, which leaves margins. Only the 25 bytes that hold pixels are written;
        // the 3 padding bytes keep their 0xFF.
        for (int byte = 0; byte < kWidth / 8; ++byte) row[byte] = text_line && byte > 1 && byte < 23 ? 0x11 : 0xFF;
      }
      // The null goes with the photo_ flag given to BeginPage: a page without a photograph has no
      // colour layer to add.
      image->AddBand(photo_ ? colour.object.get() : nullptr, black.object.get());
    }
    image->EndPage();
    return 0;
  }
  int32_t Close(DeviceContext*, int32_t) override { return 0; }
  uint16_t id() const { return id_; }

 private:
  uint16_t id_;
  bool photo_;
  std::vector<uint16_t>* order_;
};

// Replaces the steps that need a real page: nothing is unspooled, and the placement is worked out
// by the real PlacePreviewPage from fixed sizes.
class FakeOps : public PreviewPageOps {
 public:
  int32_t Unspool(DeviceContext*, Page*) override { return 0; }
  int32_t Place(DeviceContext* dc, Page*, ReducedPageImage* image, uint16_t slot, uint16_t columns, uint16_t rows,
                uint16_t w, uint16_t h) override {
    PreviewPlaceInput in;
    in.layoutMode = dc->layoutMode, in.slot = slot, in.columns = columns, in.rows = rows;
    in.paper.width = kWidth, in.paper.height = kLength;
    in.pageWidth = kWidth, in.pageLength = kLength;
    // The largest page is measured in 1/2400 inch (the placement test below has 19,200 for 8
    // inches). At a resolution of 2400 one such unit is one pixel, so paper, page and largest page
    // are all 200 x 260 and the page fills its cell.
    in.xRes = in.yRes = 2400;
    in.largestWidth = kWidth, in.largestHeight = kLength;
    in.screenWidth = w, in.screenHeight = h;
    image->SetPlacement(PlacePreviewPage(in));
    return 0;
  }
};

// The test's thread plays the user while RunPreview blocks on another one. A test starts the
// preview, waits for the dialog, waits for the status that says all sheets are ready, acts, and
// then takes the result. The dialog has to be answered or closed on the way: a future from
// std::async waits for its thread when destroyed, so an open dialog would hold up the end of the
// test.
class PreviewTest : public gfxtest::StartedJobTest {
 protected:
  void SetUp() override {
    StartedJobTest::SetUp();
    test::ClearScript();
    Prepare(dc);
  }
  void TearDown() override {
    test::ClearScript();
    StartedJobTest::TearDown();
  }
  static void Prepare(DeviceContext* job) {
    // The timer test puts its number of seconds into this same word in place of kNoAutoContinue.
    // With the value used here a test must press a button or close the window itself.
    job->options = kOptionPreview | kOptionSummary | kNoAutoContinue;
    job->layoutMode = 0;
    job->largestPageWidth = kWidth, job->largestPageHeight = kLength;
  }
  // The document of `count` pages (odd ones with a photograph).
  std::unique_ptr<Document> MakeDocument(DeviceContext* job, uint16_t count, uint16_t output = 0) {
    int32_t st = -1;
    auto doc = std::make_unique<Document>(job, &st, 0, output);
    EXPECT_GE(st, 0);
    // Ids count from 1, so the entries in order read as page numbers.
    for (uint16_t i = 1; i <= count; ++i) EXPECT_EQ(doc->RegisterPage(job, new FakePage(i, i % 2 == 1, &order)), 0);
    return doc;
  }
  // The preview run on a thread of its own, as the spooler's would.
  std::future<int32_t> Preview(DeviceContext* job, Document& doc) {
    // The document is captured by reference and must outlive the run. The tests declare it before
    // the future, so the future is destroyed first and its destructor waits for the thread.
    return std::async(std::launch::async, [this, job, &doc] { return RunPreview(job, doc, ops); });
  }
  // The preview's dialog once it shows (not `before`, a preview that ended).
  static HWND WaitForDialog(const std::u16string& title, HWND before = nullptr) {
    // 5,000 tries with 2 ms between them give at least 10 seconds. The window is found by its
    // title alone, so a test that opens several previews with one title passes the last handle as
    // `before`, or it could pick up the dialog that has just ended.
    for (int i = 0; i < 5000; ++i) {
      if (HWND w = FindWindowW(nullptr, title.c_str()); w && w != before && IsWindowVisible(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }
  // Waits (bounded) until the status line shows `text`.
  static bool WaitForStatus(HWND dlg, const std::u16string& text) {
    for (int i = 0; i < 5000; ++i) {
      if (gfxtest::Text(dlg, 59) == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "status: " << std::string(gfxtest::Text(dlg, 59).begin(), gfxtest::Text(dlg, 59).end());
    // Closing the dialog lets RunPreview return; otherwise the failed test would block in the
    // destructor of its future.
    test::Close(dlg);
    return false;
  }
  static int32_t Result(std::future<int32_t>& f) {
    // 12345 is neither of the results the tests expect, 0 and -6, so a preview that hangs shows up
    // as a failed comparison.
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return 12345;
    return f.get();
  }
  // Whether the preview ends by itself: given time when it should (a loaded
  // machine is slow to notice the clock), a short look when it should not.
  static bool Ends(std::future<int32_t>& f, bool expected) {
    const auto wait = expected ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(300);
    // wait_for leaves the result in the future, so Result can still fetch it afterwards.
    return f.wait_for(wait) == std::future_status::ready;
  }

  FakeOps ops;

 public:
  // The ids in the order of rendering, a repeated render included. It is public because JumpOps,
  // which does not derive from the fixture, reads it through a PreviewTest pointer.
  std::vector<uint16_t> order;
};

const std::u16string kTitle = u"Print Preview - Desk on LPT1";

TEST_F(PreviewTest, TwoPagesShowAndPrintGoesOn) {
  auto doc = MakeDocument(dc, 2);
  auto result = Preview(dc, *doc);
  HWND dlg = WaitForDialog(kTitle);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitForStatus(dlg, u"All 2 sheets are ready. Choose Print to print them."));
  EXPECT_EQ(gfxtest::Text(dlg, 31), std::u16string(dc->documentName));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 27)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 43))) << "the summary's own setting rules";
  // Nine tenths of the 768-pixel screen's height (691), centred.
  RECT frame{};
  GetWindowRect(dlg, &frame);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(frame.bottom - frame.top, 691);
  EXPECT_EQ(frame.top, (768 - 691) / 2);
  // The second sheet, then a picture of the window.
  test::Scroll(GetDlgItem(dlg, 30), SB_LINEDOWN);
  // Two sheets have the positions 0 and 1, so the second step down must stay at 1.
  test::Scroll(GetDlgItem(dlg, 30), SB_LINEDOWN);
  EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 30), SB_CTL), 1);
  test::Scroll(GetDlgItem(dlg, 30), SB_LINEUP);
  EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 30), SB_CTL), 0);
  ASSERT_EQ(SnapshotWindow(dlg, gfxtest::SnapshotPath("print_preview.png")), win::Status::Ok);
  test::PressDlgItem(dlg, 26);
  EXPECT_EQ(Result(result), 0);
  // Scrolling back and forth has not rendered a page again: each id is there once.
  EXPECT_EQ(order, (std::vector<uint16_t>{1, 2}));
  int32_t state = -1;
  TlxGetCancelState(dc->printerName, dc->portName, 0, &state);
  EXPECT_EQ(state, kRunning) << "printing goes on";
}

// Each page carries its number at its top left until the box is unchecked.
TEST_F(PreviewTest, PageNumbersShowUntilTurnedOff) {
  auto doc = MakeDocument(dc, 2);
  auto result = Preview(dc, *doc);
  HWND dlg = WaitForDialog(kTitle);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitForStatus(dlg, u"All 2 sheets are ready. Choose Print to print them."));
  // The shown sheet as the dialog paints its preview area, into a bitmap.
  RECT area{};
  GetClientRect(GetDlgItem(dlg, 47), &area);
  ASSERT_GT(area.right, 0);
  // Asks the dialog to draw into a bitmap of the test's own, so the result does not depend on when
  // the screen is repainted. SendMessageW returns only after the dialog's thread has handled the
  // message, so the drawing is finished before the pixels are read.
  const auto paint = [&] {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(mem, area.right, area.bottom);
    HGDIOBJ old = SelectObject(mem, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlID = 47, item.hDC = mem, item.rcItem = area;
    SendMessageW(dlg, WM_DRAWITEM, 47, reinterpret_cast<LPARAM>(&item));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < area.bottom; ++y)
      for (int x = 0; x < area.right; ++x) pixels.push_back(GetPixel(mem, x, y));
    // The old bitmap goes back first, since a bitmap must not be deleted while it is selected into
    // a device context.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    return pixels;
  };
  // Where two pictures differ: the number.
  const auto differ = [](const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    std::vector<bool> d(a.size());
    for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] != b[i];
    return d;
  };
  // Each sheet is painted with and without numbers and compared only with itself, so the content
  // of the page cancels out and what differs is the number.
  const std::vector<COLORREF> first_on = paint();
  test::Scroll(GetDlgItem(dlg, 30), SB_LINEDOWN);
  const std::vector<COLORREF> second_on = paint();
  test::PressDlgItem(dlg, 27);
  const std::vector<COLORREF> second_off = paint();
  test::Scroll(GetDlgItem(dlg, 30), SB_LINEUP);
  const std::vector<COLORREF> first_off = paint();
  const std::vector<bool> one = differ(first_on, first_off), two = differ(second_on, second_off);
  EXPECT_NE(std::count(one.begin(), one.end(), true), 0) << "page 1 numbered";
  EXPECT_NE(std::count(two.begin(), two.end(), true), 0) << "page 2 numbered";
  EXPECT_NE(one, two) << "each page its own number";
  test::PressDlgItem(dlg, 26);
  EXPECT_EQ(Result(result), 0);
}

TEST_F(PreviewTest, ClosingCancelsTheJobAndTurningThePreviewOffIsStored) {
  // Without the summary option the dialog offers its own check box, 43, which the first test finds
  // hidden.
  dc->options &= ~kOptionSummary;
  auto doc = MakeDocument(dc, 1);
  auto result = Preview(dc, *doc);
  HWND dlg = WaitForDialog(kTitle);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(IsWindowVisible(GetDlgItem(dlg, 43)));
  test::PressDlgItem(dlg, 43);
  EXPECT_EQ(test::MessageBoxLog().size(), 1u);
  test::Close(dlg);
  EXPECT_EQ(Result(result), -6);
  int32_t status = 0;
  DriverSettings common(&status, u"Common");
  // The value is read through a DriverSettings opened after the preview has ended, so the change
  // must have reached the stored settings and not just the options of this job.
  EXPECT_EQ(common.RetrieveWord(u"Options"), 1);
}

// The automatic print: only once every page is ready, never with 60000 and
// never after the user touched the window.
TEST_F(PreviewTest, TheTimerRunsOnlyAfterTheLastPageAndUntouched) {
  struct Case {
    uint16_t seconds;
    bool touch;
    uint32_t wait_ms;
    bool prints;
  } const kCases[] = {{5, false, 5000, true},
                      {60000, false, 5000, false},
                      {5, true, 5000, false},
                      // Nobody answers at all: the job prints after the ceiling.
                      {60000, false, kUserWaitCeilingMs, true}};
  HWND before = nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seconds);
    // Declared ahead of the document and the future, so the manual clock is in place before the
    // preview starts and stays until its thread has ended.
    win::ManualClock clock;
    // Each job starts running (the closed one before was cancelled).
    TlxSetCancelState(dc->printerName, dc->portName, 0, kRunning);
    dc->options = kOptionPreview | kOptionSummary | c.seconds;
    auto doc = MakeDocument(dc, 2);
    auto result = Preview(dc, *doc);
    HWND dlg = before = WaitForDialog(kTitle, before);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(WaitForStatus(dlg, u"All 2 sheets are ready. Choose Print to print them."));
    if (c.touch) test::Click(dlg, 5, 5);
    // The clock moves only after the ready status, because the countdown starts with the last
    // page; time that passed earlier would not count towards it.
    clock.Advance(c.wait_ms);
    EXPECT_EQ(Ends(result, c.prints), c.prints);
    // A preview that rightly kept waiting is closed by hand, which is why those cases end with -6.
    if (!c.prints) test::Close(dlg);
    EXPECT_EQ(Result(result), c.prints ? 0 : -6);
  }
}

// Asking for the third sheet while the first renders: the status says it
// comes, the third page renders next and its sheet is shown; then the
// lowest page still to show.
TEST_F(PreviewTest, AWantedSheetIsRenderedNextAndShown) {
  auto doc = MakeDocument(dc, 4);
  std::u16string said;
  struct JumpOps : FakeOps {
    PreviewTest* test;
    std::u16string* said;
    int32_t Place(DeviceContext* d, Page* p, ReducedPageImage* image, uint16_t slot, uint16_t c, uint16_t r,
                  uint16_t w, uint16_t h) override {
      // The list is still empty while the first page is being placed, so the jump happens once, on
      // the rendering thread and before any page is rendered. The member called `test` does not
      // hide the namespace, as a name in front of :: is looked up among namespaces and types only.
      if (test->order.empty()) {
        HWND dlg = FindWindowW(nullptr, kTitle.c_str());
        // Positions count from 0, so 2 is the third sheet. The status is read straight after the
        // scroll, before the rendering thread goes on and can change it.
        test::Scroll(GetDlgItem(dlg, 30), SB_THUMBPOSITION, 2);
        *said = gfxtest::Text(dlg, 59);
      }
      return FakeOps::Place(d, p, image, slot, c, r, w, h);
    }
  } jump;
  jump.test = this, jump.said = &said;
  auto result = std::async(std::launch::async, [&] { return RunPreview(dc, *doc, jump); });
  HWND dlg = WaitForDialog(kTitle);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitForStatus(dlg, u"All 4 sheets are ready. Choose Print to print them."));
  EXPECT_EQ(said, u"Sheet 3 is shown as soon as it is ready.");
  EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, 30), SB_CTL), 2);
  test::PressDlgItem(dlg, 26);
  EXPECT_EQ(Result(result), 0);
  // Page 1 was already under way when sheet 3 was asked for, so 3 comes second; after that the
  // lowest pages left, 2 and 4, follow.
  EXPECT_EQ(order, (std::vector<uint16_t>{1, 3, 2, 4}));
}

// A document of one sheet speaks of that sheet as one; copies print it
// more than once, and its hint says so.
TEST_F(PreviewTest, TheOneSheetHintCountsTheCopies) {
  struct Case {
    uint16_t copies;
    const char16_t* hint;
  } const kCases[] = {{1, u"The document prints on this one sheet."},
                      {2, u"Each of the 2 copies prints on this one sheet."},
                      {12, u"Each of the 12 copies prints on this one sheet."}};
  HWND before = nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.copies);
    dc->copyCount = c.copies;
    auto doc = MakeDocument(dc, 1);
    auto result = Preview(dc, *doc);
    HWND dlg = before = WaitForDialog(kTitle, before);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(WaitForStatus(dlg, u"The sheet is ready. Choose Print to print it."));
    EXPECT_EQ(gfxtest::Text(dlg, 42), c.hint);
    if (c.copies == 2) {
      ASSERT_EQ(SnapshotWindow(dlg, gfxtest::SnapshotPath("print_preview_copies.png")), win::Status::Ok);
    }
    test::PressDlgItem(dlg, 26);
    EXPECT_EQ(Result(result), 0);
  }
}

TEST_F(PreviewTest, TwoPreviewsAtOnce) {
  AddPrinter(u"Den", u"LPT2:");
  DeviceContext* other = Start(u"Den");
  ASSERT_EQ(StartDoc(other, gfxtest::DevMode(u"Den")), 1);
  Prepare(other);
  auto doc1 = MakeDocument(dc, 1);
  auto doc2 = MakeDocument(other, 2);
  auto r1 = Preview(dc, *doc1);
  auto r2 = Preview(other, *doc2);
  // The title shows the port without the colon it was added with.
  HWND d1 = WaitForDialog(kTitle), d2 = WaitForDialog(u"Print Preview - Den on LPT2");
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(d2, nullptr);
  ASSERT_TRUE(WaitForStatus(d2, u"All 2 sheets are ready. Choose Print to print them."));
  test::Close(d2);
  test::PressDlgItem(d1, 26);
  // Closing one preview cancels its own job only: the other still ends with 0.
  EXPECT_EQ(Result(r1), 0);
  EXPECT_EQ(Result(r2), -6);
}

// Five previews at once take every slot: a sixth shows nothing, at once.
TEST_F(PreviewTest, ASixthPreviewGivesUp) {
  std::vector<std::unique_ptr<PreviewWindow>> open;
  for (int i = 0; i < kPreviewSlots; ++i) {
    int32_t started = 0;
    open.push_back(std::make_unique<PreviewWindow>(dc, &started));
    EXPECT_EQ(started, 1) << i;
  }
  // Set to the opposite of what is expected, so the constructor has to write the 0 itself.
  int32_t started = 1;
  const auto t0 = std::chrono::steady_clock::now();
  PreviewWindow sixth(dc, &started);
  EXPECT_EQ(started, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kPreviewReadyMs));
  // Destroying one window must free its slot at once. The sixth is still alive at this point,
  // which shows that a preview that gave up holds no slot.
  open.pop_back();
  int32_t again = 0;
  PreviewWindow freed_slot(dc, &again);
  EXPECT_EQ(again, 1);
}

// Five pages printed two-sided in two passes preview as six positions: the
// fourth to sixth are the second pass's output pages 1 to 3.
TEST_F(PreviewTest, TwoPassTwoSidedPreviewsEveryPosition) {
  dc->secondPass = 1;
  auto doc = MakeDocument(dc, 5, kDocTwoSided);
  const uint16_t kPositions[6][2] = {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}};
  std::vector<uint16_t> expected;
  for (const auto& [step, pass] : kPositions) {
    Page* page = nullptr;
    uint16_t number = 0;
    ASSERT_EQ(doc->PeekNextPage(&page, &number, step, pass), 0);
    // A position without a page is a blank: it counts as a sheet in the status but renders
    // nothing, so it adds no id.
    if (page) expected.push_back(static_cast<FakePage*>(page)->id());
  }
  auto result = Preview(dc, *doc);
  HWND dlg = WaitForDialog(kTitle);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitForStatus(dlg, u"All 6 sheets are ready. Choose Print to print them."));
  test::PressDlgItem(dlg, 26);
  EXPECT_EQ(Result(result), 0);
  EXPECT_EQ(order, expected);
}

// In two passes an odd count of three or more gains a blank back; a single
// page stays one position.
TEST_F(PreviewTest, TwoPassOddCountsFromThreeGainABlankBack) {
  dc->secondPass = 1;
  const struct {
    uint16_t pages, positions;
    const char16_t* ready;  // null: the one-sheet text
  } kCases[] = {{1, 1, nullptr}, {3, 4, u"All 4 sheets are ready. Choose Print to print them."}};
  HWND before = nullptr;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pages);
    TlxSetCancelState(dc->printerName, dc->portName, 0, kRunning);
    order.clear();
    auto doc = MakeDocument(dc, c.pages, kDocTwoSided);
    std::vector<uint16_t> expected;
    for (uint16_t j = 1; j <= c.positions; ++j) {
      // The second half of the positions belongs to the second pass, whose steps start again at 1.
      // With 4 positions, j = 1 and 2 are steps 1 and 2 of the first pass, j = 3 and 4 become
      // steps 1 and 2 of the second. The test for more than one position is needed because 2 x 1 >
      // 1 would put a single page into the second pass.
      const bool second = c.positions > 1 && 2 * j > c.positions;
      Page* page = nullptr;
      uint16_t number = 0;
      ASSERT_EQ(doc->PeekNextPage(&page, &number, second ? j - c.positions / 2 : j, second ? 1 : 0), 0);
      if (page) expected.push_back(static_cast<FakePage*>(page)->id());
    }
    auto result = Preview(dc, *doc);
    HWND dlg = before = WaitForDialog(kTitle, before);
    ASSERT_NE(dlg, nullptr);
    char16_t one_sheet[256] = {};
    Monitor::MonLoadString(3834, one_sheet, 256);
    ASSERT_TRUE(WaitForStatus(dlg, c.ready ? std::u16string(c.ready) : std::u16string(one_sheet)));
    int low = -1, high = -1;
    GetScrollRange(GetDlgItem(dlg, 30), SB_CTL, &low, &high);
    EXPECT_EQ(high, c.positions - 1) << "one sheet per position";
    test::PressDlgItem(dlg, 26);
    EXPECT_EQ(Result(result), 0);
    EXPECT_EQ(order, expected);
  }
}

TEST(PreviewLayout, SheetsPerLayoutMode) {
  // The sheet is the largest page, here 100 x 200, times the columns and rows: mode 8 with a
  // factor of 3 gives 300 x 600, and a factor of 9 gives 5 x 5 cells, not 9 x 9. Mode 32 differs,
  // as its two cells share a sheet of unchanged size; 4 pages then make 2 sheets, but stay 4 with
  // a second pass.
  struct Case {
    uint16_t mode, grid;
    uint32_t second_pass;
    uint16_t pages_in, pages_out, columns, rows;
    uint32_t width, height;
  } const kCases[] = {
      {0, 0, 0, 3, 3, 1, 1, 100, 200},   {4, 0, 0, 3, 3, 1, 3, 100, 600},  {8, 3, 0, 9, 9, 3, 3, 300, 600},
      {8, 9, 0, 4, 4, 5, 5, 500, 1000},  {32, 0, 0, 4, 2, 1, 2, 100, 200}, {32, 0, 1, 4, 4, 1, 2, 100, 200},
      {256, 0, 0, 2, 2, 2, 1, 200, 200}, {512, 0, 0, 2, 2, 2, 1, 200, 200}, {16, 0, 0, 5, 5, 1, 1, 100, 200},
  };
  for (const Case& c : kCases) {
    DeviceContext job;
    job.layoutMode = c.mode, job.enlargeFactor = c.grid, job.secondPass = c.second_pass;
    job.largestPageWidth = 100, job.largestPageHeight = 200;
    uint16_t pages = c.pages_in;
    // The page count goes in and comes back through the same variable, changed where a layout puts
    // two pages on one sheet.
    const PreviewSheetLayout s = PreviewSheetLayoutOf(job, &pages);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(pages, c.pages_out);
    EXPECT_EQ(s.columns, c.columns);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
  }
}

TEST(PreviewLayout, CellsOfEachLayoutMode) {
  // Slots count from 1, columns and rows from 0. In a grid of 3, slot 5 has index 4 and so column
  // 4 % 3 = 1, row 4 / 3 = 1. Mirroring counts the columns from the right, which takes slot 1 to
  // column 2. Turning takes slot 2 from column 1, row 0 to column 2, row 1, a quarter turn
  // clockwise.
  struct Case {
    uint16_t mode, slot, grid;
    bool mirrored, turned;
    int column, row;
  } const kCases[] = {
      {4, 3, 0, false, false, 0, 2},  {8, 5, 3, false, false, 1, 1}, {8, 2, 3, false, false, 1, 0},
      {8, 2, 3, false, true, 2, 1},   {8, 2, 3, true, false, 1, 0},  {8, 1, 3, true, false, 2, 0},
      {32, 1, 0, false, false, 0, 0}, {32, 2, 0, false, false, 0, 1}, {256, 1, 0, false, false, 0, 0},
      {256, 1, 0, true, false, 1, 0}, {512, 2, 0, false, true, 0, 0}, {0, 1, 0, false, false, 0, 0},
  };
  for (const Case& c : kCases) {
    PreviewPlaceInput in;
    in.layoutMode = c.mode, in.slot = c.slot, in.gridSize = c.grid, in.mirrored = c.mirrored, in.turned = c.turned;
    int column = -1, row = -1;
    PreviewCellOf(in, &column, &row);
    EXPECT_EQ(column, c.column) << c.mode << " slot " << c.slot;
    EXPECT_EQ(row, c.row) << c.mode << " slot " << c.slot;
  }
}

// The largest page is 19,200 x 300 / 2400 = 2,400 pixels wide and becomes the divisor, so a page
// 2,280 wide on a cell of 120 comes out at 114. Slot 2 is the right-hand cell, hence the offset of
// one paper width plus the left margin.
TEST(PreviewLayout, PlacementScalesToTheLargestPage) {
  PreviewPlaceInput in;
  in.layoutMode = 256, in.slot = 2, in.columns = 2, in.rows = 1;
  in.paper.width = 2400, in.paper.height = 3300, in.paper.left = 60, in.paper.top = 90;
  in.pageWidth = 2280, in.pageLength = 3120, in.xRes = in.yRes = 300;
  in.largestWidth = 19200, in.largestHeight = 26400;  // 8 x 11 inches: 2400 x 3300 pixels
  in.screenWidth = 120, in.screenHeight = 165;
  const PreviewPlacement p = PlacePreviewPage(in);
  EXPECT_EQ(p.x, 60 + 2400);
  EXPECT_EQ(p.y, 90);
  EXPECT_EQ(p.sheetWidth, 4800);
  EXPECT_EQ(p.sheetHeight, 3300);
  EXPECT_EQ(p.divisorX, 2400);
  EXPECT_EQ(p.divisorY, 3300);
  EXPECT_EQ(p.scaledWidth, 120 * 2280 / 2400);
  EXPECT_EQ(p.scaledHeight, 3120 * 165 / 3300);
  ReducedPageImage image;
  image.SetPlacement(p);
  const SIZE sheet = image.ScaleSize();
  EXPECT_EQ(sheet.cx, 240);
  EXPECT_EQ(sheet.cy, 165);
  // The target is 240 x 165, the size ScaleSize gave, moved to 10, 20. The left edge is 10 + 123 =
  // 133; the top is 20 + 4 = 24, as 4.5 is cut to 4. The placement alone is enough for this, with
  // no band added to the image.
  const RECT r = image.MapRect({10, 20, 250, 185});
  EXPECT_EQ(r.left, 10 + 2460 * 240 / 4800);
  EXPECT_EQ(r.top, 20 + 90 * 165 / 3300);
  EXPECT_EQ(r.right - r.left, 2280 * 240 / 4800);
  EXPECT_EQ(r.bottom - r.top, 3120 * 165 / 3300);
}

}  // namespace
