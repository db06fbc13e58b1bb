// The start of a job's document: options from the settings, remote jobs,
// the layout notice, and the status monitor told of a previewed job.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "comsvc/cis_store.h"
#include "engine/common/settings_store.h"
#include "gfxdrv/band_playback.h"
#include "gfxdrv/job_document.h"
#include "gfxdrv/job_summary.h"
#include "gfxdrv/status_monitor.h"
#include "gfxdrv/tests/dialog_test_util.h"
#include "gfxdrv/tests/spooled_job_fixture.h"
#include "monitor/info_dlg.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/png/png_reader.h"
#include "platform/spooler/remote_job.h"
#include "platform/ui/test_input.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/last_error.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

using namespace gfxtest;

std::string MonitorLog() {
  std::ifstream in(win::RuntimeRoot() / "fake-watcher.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t RegisteredWindow(const char16_t* key) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"VglWndHandles", 3, u"WATCHER.INI");
  return err == 0 ? store.RetrieveDWord(key) : 0;
}

void Register(const char16_t* key, uint32_t window) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"VglWndHandles", 3, u"WATCHER.INI");
  ASSERT_EQ(err, 0);
  store.StoreDWord(key, window);
}

// Jobs on "Desk" started up to their first band.
class DocumentStart : public SpooledJobTest {
 protected:
  // The job's context and its first band, which starts the document.
  DeviceContext* FirstBand(DeviceContext* dc, const Bytes& devmode) {
    EXPECT_EQ(StartDoc(dc, devmode), 1);
    Bytes band = SimplePacket(kStartBanding);
    Put32(band, 0, kStartBanding | kGroupEnd);
    band_answer_ = Write(dc, band);
    return dc;
  }
  int32_t band_answer_ = -1;
};

// With the test's status monitor installed as WATCHER.EXE.
class JobDocument : public DocumentStart {
 protected:
  void SetUp() override {
    DocumentStart::SetUp();
    ui::test::ClearScript();
    const auto program = win::DriversDir() / "watcher";
    std::filesystem::remove(program);
    std::filesystem::copy_file(testing_support::TestBinDir() / "gfxdrv_fake_watcher", program);
  }
  void TearDown() override {
    // Monitors that were started end with the test.
    if (const uint32_t w = RegisteredWindow(u"Desk,LPT1"); w && ui::IsWindow(ui::HwndFromValue(w))) {
      ui::PostMessageW(ui::HwndFromValue(w), ui::WM_CLOSE, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ui::test::ClearScript();
    DocumentStart::TearDown();
  }
  uint32_t UiFlags(DeviceContext* dc) {
    uint32_t flags = 0;
    EXPECT_EQ(dc->capabilities->GetUIFlags(&flags), 0);
    return flags;
  }
  // The preview window once it shows, after its status line reads `ready`;
  // null when it never showed.
  static ui::HWND PreviewShowing(const std::u16string& ready) {
    ui::HWND dlg = nullptr;
    for (int i = 0; i < 5000 && !dlg; ++i) {
      ui::HWND w = ui::FindWindowW(nullptr, u"Print Preview - Desk on LPT1");
      if (w && ui::IsWindowVisible(w)) dlg = w;
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; dlg && i < 5000 && Text(dlg, 59) != ready; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return dlg;
  }
};

TEST_F(JobDocument, TheOptionsWordComesFromCommon) {
  DeviceContext* dc = FirstBand(Begin(), DevMode(u"Desk"));
  ASSERT_TRUE(UiFlags(dc) & 0xC00) << "the model lets the user choose the summary and the preview";
  struct Case {
    int options, prt_continue, dry, bidi, fast;  // -1: absent
    uint32_t word;
  };
  const Case cases[] = {
      {-1, -1, -1, -1, -1, 0x20000 | 60 | 0x40000},  // defaults: summary, continue after 60 s, no dry time
      {2, 0, 5, 0, 0, 0x10000 | 60000},
      {1, 0, 5, 1, 1, 0x80000 | 0x100000},             // "Options" 1 reads no continue time
      {0, 1, 0, 0, 1, 60 | 0x40000 | 0x100000},
  };
  for (const Case& c : cases) {
    int32_t st = 0;
    DriverSettings common(&st, u"Common");
    CISErr err = 0;
    CrossInstanceStore raw(&err, u"Common", 0);
    const std::pair<const char16_t*, int> values[] = {{u"Options", c.options}, {u"PrtContinue", c.prt_continue},
                                                      {u"NDryTime", c.dry},     {u"NBidi", c.bidi},
                                                      {u"FastTransDryTime", c.fast}};
    for (const auto& [key, v] : values) {
      raw.DeleteKey(key);
      if (v >= 0) common.StoreWord(key, static_cast<uint16_t>(v));
    }
    EXPECT_EQ(ReadJobOptions(common, dc->capabilities), c.word) << c.options << " " << c.prt_continue;
    if (c.options < 0) {
      EXPECT_EQ(common.RetrieveWord(u"Options"), 3) << "the default is stored";
    }
  }
  int32_t st = 0;
  DriverSettings common(&st, u"Common");
  CISErr err = 0;
  CrossInstanceStore(&err, u"Common", 0).DeleteKey(u"Options");
  EXPECT_EQ(ReadJobOptions(common, nullptr), 0x40000u | 0x100000u)
      << "without the model's flags only the drying and two-way bits";
  EXPECT_EQ(common.RetrieveWord(u"Options"), 0) << "and \"Options\" is not touched";
  common.StoreWord(u"ThickenLine", 1);
  EXPECT_EQ(ReadThickenLine(common), 0x10000u);
}

TEST_F(JobDocument, AJobFromAnotherComputerHasNoOptionsAndNoDialog) {
  StoreCommon(u"Options", 3);
  ASSERT_NE(spl::OpenPrinterW(u"Desk", &printer_, nullptr), 0);
  spl::DOC_INFO_1W info{u"Remote doc", nullptr, u"RAW"};
  job_id_ = spl::StartDocPrinterFromW(printer_, 1, reinterpret_cast<const uint8_t*>(&info), u"OTHERPC");
  ASSERT_NE(job_id_, 0u);
  EXPECT_EQ(IsRemoteJob(u"Desk", u"LPT1", u"Remote doc", job_id_), 1);
  EXPECT_EQ(IsRemoteJob(u"Desk", u"LPT1", u"remote DOC", 9999), 1) << "found by its document in the job list";
  EXPECT_EQ(IsRemoteJob(u"Desk", u"LPT1", u"Other doc", 9999), 0);
  EXPECT_EQ(IsRemoteJob(u"Nowhere", u"LPT1", u"Remote doc", job_id_), 0);

  bool dialog = false;
  ui::test::WhenIdle([&] { dialog = true; });
  spooler_.job = DrvSplStartDoc(printer_, job_id_);
  DeviceContext* dc = FirstBand(static_cast<DeviceContext*>(spooler_.job), DevMode(u"Desk"));
  EXPECT_EQ(band_answer_, 1);
  EXPECT_EQ(dc->options, 0u);
  EXPECT_EQ(dc->savePages, 0u);
  EXPECT_FALSE(dialog);
  EXPECT_NE(dc->document, nullptr);
}

TEST_F(JobDocument, ALocalJobIsNotRemote) {
  Begin();
  EXPECT_EQ(IsRemoteJob(u"Desk", u"LPT1", u"Doc", job_id_), 0);
  // Found by its name in the job list, the first job of that name decides:
  // another computer's later "Doc" does not make ours remote.
  spl::HANDLE other = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Desk", &other, nullptr), 0);
  spl::DOC_INFO_1W info{u"doc", nullptr, u"RAW"};
  const uint32_t later = spl::StartDocPrinterFromW(other, 1, reinterpret_cast<const uint8_t*>(&info), u"OTHERPC");
  ASSERT_NE(later, 0u);
  EXPECT_EQ(IsRemoteJob(u"Desk", u"LPT1", u"Doc", 9999), 0);
  EXPECT_EQ(IsRemoteJob(u"Desk", u"LPT1", u"Doc", later), 1) << "the job itself, asked by its id";
  spl::EndDocPrinter(other);
  spl::ClosePrinter(other);
}

TEST_F(JobDocument, ACancelledLayoutNoticeFailsTheBands) {
  DeviceContext* dc = FirstBand(Begin(), DevMode(u"Desk"));
  StoreCommon(u"Options", 4);
  dc->layoutMode = 16;
  dc->nUpChoice = 2;
  ui::test::WhenIdle([] { ui::test::PressDlgItem(ui::test::ModalDialog(), 2); });
  EXPECT_EQ(ShowLayoutNotice(dc), -6);
  EXPECT_EQ(dc->jobFailed, 2);
  EXPECT_EQ(dc->lastError, -6);

  struct Case {
    int32_t failed, last_error;
    uint32_t flags, os;
    uint16_t answer;
    bool told_cancelled;
  };
  const Case cases[] = {
      {2, -6, 0x400, 2, 0, true},   // cancelled at the notice: 0 even with 0x400
      {1, 0, 0, 2, 0, false},       // failed
      {0, -10, 0, 2, 0, true},      // -10 -> -4
      {0, -10, 0, 3, 0, false},     // only OS version 2 sets the error
      {0, -6, 0, 2, 0, true},
      {0, -6, 0x400, 2, 1, true},   // a cancelled job may still answer success
      {0, -503, 0, 2, 0, false},
      {0, -1400, 0, 2, 0, false},
  };
  for (const Case& c : cases) {
    dc->jobFailed = c.failed, dc->lastError = c.last_error, dc->setupFlags = c.flags, dc->osVersion = c.os;
    win::SetLastError(0);
    RECT16 band{1, 1, 5, 5};
    EXPECT_EQ(PlayBandPacket(dc, &band), c.answer) << c.failed << " " << c.last_error;
    EXPECT_EQ(win::GetLastError() == 1223, c.told_cancelled) << c.failed << " " << c.last_error;
    if (c.answer == 0) {
      EXPECT_TRUE(IsRect16Empty(band));
    }
  }
}

// The texts and the pixels of the modal dialog that `show` brings up (""
// when none comes up); the dialog is closed with OK.
template <class Show>
std::string DialogShown(Show show) {
  std::string seen;
  ui::test::ClearScript();
  ui::test::WhenIdle([&] {
    const ui::HWND dlg = ui::test::ModalDialog();
    char16_t text[512] = {};
    for (ui::HWND w = ui::GetWindow(dlg, ui::GW_CHILD); w; w = ui::GetWindow(w, ui::GW_HWNDNEXT)) {
      text[0] = 0;
      ui::GetWindowTextW(w, text, 512);
      seen += win::ToUtf8(text) + "|";
    }
    const std::filesystem::path png = win::RuntimeRoot() / "notice.png";
    EXPECT_EQ(ui::SnapshotWindow(dlg, png), win::Status::Ok);
    std::ifstream in(png, std::ios::binary);
    seen.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ui::test::PressDlgItem(dlg, 1);
  });
  show();
  ui::test::ClearScript();
  return seen;
}

// The notice shown for each layout is the dialog of its code; layouts
// without one show nothing.
TEST_F(JobDocument, EachLayoutShowsItsOwnNotice) {
  DeviceContext* dc = FirstBand(Begin(), DevMode(u"Desk"));
  StoreCommon(u"Options", 4);
  const MonitorClient client = Monitor::MonUseMonitor(u"DDI");
  ASSERT_NE(client, nullptr);
  uint16_t paper = 0;
  VPCapabilities::ConvertPaperSizes(7, dc->pageData->paperSize, &paper);
  struct Case {
    uint16_t layout, enlarge, n_up;
    uint32_t mirror;
    uint16_t duplex;
    uint32_t code;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0, 0xC0600000},  {2, 0, 0, 0, 0, 0xC0600000},  {8, 2, 0, 0, 0, 0xC0C00000},
      {8, 3, 0, 0, 0, 0xC0D00000},  {8, 4, 0, 0, 0, 0xC0E00000},  {8, 5, 0, 0, 0, 0xC0F00000},
      {8, 6, 0, 0, 0, 0},           {16, 0, 1, 0, 0, 0xC0700000}, {16, 0, 2, 0, 0, 0xC0800000},
      {16, 0, 3, 0, 0, 0xC0900000}, {32, 0, 0, 0, 0, 0xC0500000}, {256, 0, 0, 0, 0, 0xC1000000},
      {512, 0, 0, 0, 0, 0xC1000000}, {0, 0, 0, 1, 2, 0xC0A00000}, {0, 0, 0, 0, 2, 0xC0B00000},
      {0, 0, 0, 0, 3, 0xC0B00000},  {0, 0, 0, 0, 1, 0},           {0, 0, 0, 0, 4, 0},
      {4, 0, 0, 0, 0, 0},
  };
  std::set<std::string> distinct;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " " << c.enlarge << " " << c.n_up << " " << c.mirror << " "
                                    << c.duplex);
    std::string want;
    if (c.code != 0) {
      want = DialogShown([&] {
        InfoDlgProc* dlg = InfoDlgProc::CreateDlgProc(client, c.code, nullptr, paper, dc->printerName, nullptr, nullptr);
        ASSERT_NE(dlg, nullptr);
        dlg->DoDlg();
      });
      ASSERT_FALSE(want.empty());
      distinct.insert(want);
    }
    dc->layoutMode = c.layout, dc->enlargeFactor = c.enlarge, dc->nUpChoice = c.n_up;
    dc->mirror = c.mirror, dc->duplexMode = c.duplex;
    dc->jobFailed = 0, dc->lastError = 0;
    EXPECT_EQ(DialogShown([&] { EXPECT_EQ(ShowLayoutNotice(dc), 0); }), want);
  }
  EXPECT_EQ(distinct.size(), 12u) << "each code has a dialog of its own";
  Monitor::MonFreeMonitor(client);
}

TEST_F(JobDocument, APreviewedJobSavesItsPagesAndTellsTheMonitor) {
  StoreCommon(u"Options", 2);
  DeviceContext* dc = FirstBand(Begin(), DevMode(u"Desk"));
  EXPECT_EQ(band_answer_, 1);
  EXPECT_TRUE(dc->options & kOptionPreview);
  EXPECT_EQ(dc->savePages, 1u);
  EXPECT_NE(dc->spoolFile, nullptr);
  EXPECT_EQ(MonitorLog(), "1094 LPT1,Desk,-1\n") << "started with port, printer and -1, then told";
  EXPECT_NE(RegisteredWindow(u"Desk,LPT1"), 0u);
  DrvSplAbort(spooler_.job);
}

TEST_F(JobDocument, APreviewedJobShowsItsPagesBeforeTheyPrint) {
  StoreCommon(u"Options", 2);
  DeviceContext* dc = Begin();
  ASSERT_TRUE(PlayPages(DevMode(u"Desk"), 2));
  ASSERT_EQ(dc->savePages, 1u);
  EXPECT_EQ(PagesPrinted(), 0u);
  // The spooler's thread ends the document; the user looks at the preview.
  auto ended = std::async(std::launch::async, [this] { EndDoc(); });
  const std::u16string ready = u"All 2 sheets are ready. Choose Print to print them.";
  ui::HWND dlg = PreviewShowing(ready);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Text(dlg, 59), ready);
  ui::test::PressDlgItem(dlg, 26);
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(MonitorLog(), "1094 LPT1,Desk,-1\n1095 LPT1,Desk,-1\n");
  EXPECT_EQ(PagesPrinted(), 2u);
  EXPECT_TRUE(SpoolFilesLeft().empty());
  const std::vector<uint8_t> out = Finish();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], '$');
}

// A one-page Letter document (system paper code 1, the paper id 0 of the
// capability file) previews whole: the sheet lies inside the preview area
// with shadow above and below it, the black bar across the page's top is
// on it, and the one sheet is spoken of as one.
TEST_F(JobDocument, ALetterPagePreviewsWholeOnItsOneSheet) {
  StoreCommon(u"Options", 2);
  DeviceContext* dc = Begin();
  Bytes dm = DevMode(u"Desk");
  SetWord(dm, 78, 1);  // dmPaperSize: Letter
  int32_t bar_rows = 0, page_rows = 0;
  ASSERT_TRUE(PlayPages(dm, 1, [&](const kgre::GdiInfo& gdi, kgre::Page& page) {
    // Below the corner where the page number goes.
    bar_rows = int32_t(gdi.vert_res / 10), page_rows = int32_t(gdi.vert_res);
    kgre::BitBltOp black;
    black.target = kgre::Rect{0, bar_rows / 2, int32_t(gdi.horz_res), bar_rows / 2 + bar_rows};
    black.rop4 = 0x0000;
    page.ops.push_back(black);
  }));
  ASSERT_NE(dc->pageData, nullptr);
  EXPECT_EQ(dc->pageData->paperSize, 1);
  EXPECT_EQ(dc->pageData->paperIndex, 0);
  auto ended = std::async(std::launch::async, [this] { EndDoc(); });
  const std::u16string ready = u"The sheet is ready. Choose Print to print it.";
  ui::HWND dlg = PreviewShowing(ready);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Text(dlg, 59), ready);
  EXPECT_EQ(Text(dlg, 42), u"The document prints on this one sheet.");
  const auto png = SnapshotPath("print_preview_letter.png");
  ASSERT_EQ(ui::SnapshotWindow(dlg, png), win::Status::Ok);
  // The area in the picture's co-ordinates (the picture holds the frame).
  ui::RECT window{};
  ui::GetWindowRect(dlg, &window);
  ui::POINT client{0, 0};
  ui::ClientToScreen(dlg, &client);
  ui::RECT area = ItemRect(dlg, 47);
  ui::OffsetRect(&area, client.x - window.left, client.y - window.top);
  ui::test::PressDlgItem(dlg, 26);
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Finish();

  pngio::PngReader picture;
  ASSERT_TRUE(picture.Open(png, pngio::PngReader::Format::kRgb)) << picture.error();
  // The column down the middle of the area, inside its outline.
  std::vector<uint32_t> column;
  std::vector<uint8_t> row(picture.row_bytes());
  const int x = (area.left + area.right) / 2;
  for (int y = 0; y < int(picture.height()) && picture.ReadRow(row.data()); ++y)
    if (y > area.top && y < area.bottom - 1)
      column.push_back(uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16);
  ASSERT_GT(column.size(), 100u);
  const uint32_t shadow = ui::GetSysColor(ui::COLOR_3DSHADOW);
  auto is_black = [](uint32_t c) { return (c & 0xFF) < 64 && (c >> 8 & 0xFF) < 64 && (c >> 16) < 64; };
  size_t top = 0;
  while (top < column.size() && column[top] == shadow) ++top;
  size_t bottom = column.size();
  while (bottom > top && column[bottom - 1] == shadow) --bottom;
  EXPECT_GT(top, 0u) << "the sheet's top lies inside the area";
  EXPECT_LT(bottom, column.size()) << "the sheet's bottom lies inside the area";
  size_t bar = top;
  while (bar < bottom && !is_black(column[bar])) ++bar;
  size_t bar_end = bar;
  while (bar_end < bottom && is_black(column[bar_end])) ++bar_end;
  ASSERT_LT(bar, bottom) << "the bar across the page's top is shown";
  EXPECT_LT(bar - top, (bottom - top) / 8) << "the bar lies at the sheet's top, below its margin";
  // The bar is a tenth of the page: the page is shown at the sheet's scale.
  const double shown = double(bar_end - bar) / double(bottom - top), drawn = double(bar_rows) / page_rows;
  EXPECT_NEAR(shown, drawn, 0.03);
}

// A two-up page's end: while a tile is left the band stays and the index
// names that tile; after the second tile the band is empty and the index
// back at 0.
TEST_F(DocumentStart, TheLastTwoUpTileEndsThePageBands) {
  struct Case {
    uint32_t mask;
    uint16_t next;
    bool band;
  };
  for (const Case& c : {Case{0x3, 1, true}, Case{0x2, 0, false}}) {
    SCOPED_TRACE(c.mask);
    DeviceContext* dc = FirstBand(Begin(), DevMode(u"Desk"));
    ASSERT_EQ(band_answer_, 1);
    dc->layoutMode = 256;
    dc->tileMaskLeft = c.mask;
    RECT16 band{};
    ASSERT_EQ(PlayBandPacket(dc, &band), 1);  // the recording pass
    ASSERT_FALSE(IsRect16Empty(band));
    EXPECT_EQ(PlayBandPacket(dc, &band), 1);  // the page's end
    EXPECT_EQ(dc->tileIndex, c.next);
    EXPECT_EQ(!IsRect16Empty(band), c.band);
    Finish();
  }
}

// Resolution synthesis (UPSCALE.DLL, linked into the root's drivers folder
// by the fixture) runs for fast quality, for normal quality only when the
// device mode's set-up flags (the dword at byte 1346) hold 0x100, and never
// for best quality.
TEST_F(DocumentStart, SynthesisRunsAtFastQualityAndAtNormalQualityWithSetUpFlag0x100) {
  ASSERT_TRUE(std::filesystem::exists(win::DriversDir() / "libupscale.so"));
  struct Case {
    uint16_t quality;
    uint32_t flags;
    uint32_t synthesis;
  };
  const Case cases[] = {{1, 0x100, 1}, {1, 0, 0},     {1, 0x80, 0}, {1, 0x200, 0}, {1, ~0x100u, 0},
                        {0, 0, 1},     {2, 0x100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quality << " " << std::hex << c.flags);
    Bytes dm = DevMode(u"Desk");
    SetWord(dm, 226, c.quality);
    SetDword(dm, 1346, c.flags);
    DeviceContext* dc = FirstBand(Begin(), dm);
    EXPECT_EQ(band_answer_, 1);
    ASSERT_NE(dc->pageData, nullptr);
    EXPECT_EQ(dc->pageData->quality, c.quality);
    EXPECT_EQ(dc->upscaling, c.synthesis);
    EXPECT_EQ(dc->upscalingCopy, c.synthesis);
    EXPECT_EQ(dc->upscaleHandle != nullptr, c.synthesis == 1);
    Finish();
  }
}

TEST_F(JobDocument, TheMonitorIsStartedOnlyWhenNoWindowAnswers) {
  // A live window is used as it is.
  SendStatusMonitorMessage(u"Desk", u"LPT1:", kMonitorPreviewStarts, 0, 0, true);
  const uint32_t first = RegisteredWindow(u"Desk,LPT1");
  ASSERT_NE(first, 0u);
  SendStatusMonitorMessage(u"Desk", u"LPT1", kMonitorPreviewStarts, 0, 0, true);
  EXPECT_EQ(RegisteredWindow(u"Desk,LPT1"), first);
  EXPECT_EQ(MonitorLog(), "1095 LPT1,Desk,-1\n1095 LPT1,Desk,-1\n");

  // A stale registration starts a new monitor.
  ui::PostMessageW(ui::HwndFromValue(first), ui::WM_CLOSE, 0, 0);
  for (int i = 0; i < 100 && ui::IsWindow(ui::HwndFromValue(first)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SendStatusMonitorMessage(u"Desk", u"LPT1", kMonitorJobPreviewed, 0, 0, true);
  EXPECT_NE(RegisteredWindow(u"Desk,LPT1"), first);
  EXPECT_EQ(MonitorLog(), "1095 LPT1,Desk,-1\n1095 LPT1,Desk,-1\n1094 LPT1,Desk,-1\n");
}

// The monitor is the driver directory's version subfolder 2's, else 3's.
TEST_F(JobDocument, TheMonitorComesFromSubfolderTwoElseThree) {
  const std::filesystem::path drivers = win::DriversDir();
  std::filesystem::remove(drivers / "2");
  std::filesystem::remove(drivers / "3");
  SendStatusMonitorMessage(u"Desk", u"LPT1:", kMonitorPreviewStarts, 0, 0, true);
  EXPECT_EQ(MonitorLog(), "") << "no subfolder, no monitor";
  EXPECT_EQ(RegisteredWindow(u"Desk,LPT1"), 0u);
  std::filesystem::create_directory_symlink(".", drivers / "3");
  SendStatusMonitorMessage(u"Desk", u"LPT1:", kMonitorPreviewStarts, 0, 0, true);
  EXPECT_EQ(MonitorLog(), "1095 LPT1,Desk,-1\n");
}

// The start of a monitor is waited for until it goes idle (its monitor is
// up), with the one ceiling of waits without a limit; then its window is
// looked for ten times, 500 ms apart, and a monitor that never registers
// is skipped. A start that ends without going idle (it handed its request
// to the monitor running) is looked at the same way; a window found at the
// last look is taken.
TEST_F(JobDocument, AMonitorThatNeverRegistersIsPolledTenTimes) {
  win::ManualClock clock;
  ui::WNDCLASSW wc{};
  wc.lpfnWndProc = ui::DefWindowProcW;
  wc.lpszClassName = u"LateMonitor";
  ui::RegisterClassW(&wc);
  ui::HWND late = ui::CreateWindowExW(0, u"LateMonitor", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(late);
  const struct {
    const char* name;
    bool idle;
    int found_at;  // the look that finds the window; 0: none
    int looks;
    uint64_t slept;
  } rows[] = {{"idle", true, 0, 10, 5000},
              {"never idle", false, 0, 10, 5000},
              {"never idle, a window there", false, 1, 1, 0},
              {"found at the tenth", true, 10, 10, 4500}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int waits = 0, looks = 0;
    const uint64_t before = win::GetTickCount64();
    const ui::HWND got = AwaitMonitorWindow(
        [&](uint32_t ms) {
          EXPECT_EQ(ms, win::kInfinite);
          ++waits;
          return row.idle;
        },
        [&] { return ++looks == row.found_at ? late : nullptr; });
    EXPECT_EQ(got, row.found_at ? late : nullptr);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(looks, row.looks);
    EXPECT_EQ(win::GetTickCount64() - before, row.slept);
  }
  ui::DestroyWindow(late);

  // Through a started monitor that registers under another name: skipped
  // within the ten polls.
  std::ofstream(win::RuntimeRoot() / "fake-watcher.silent").put('\n');
  const uint64_t before = win::GetTickCount64();
  EXPECT_EQ(StartStatusMonitor(u"Desk", u"LPT1:"), nullptr);
  EXPECT_LE(win::GetTickCount64() - before, 5000u);
  ui::HWND silent = nullptr;
  for (int i = 0; i < 500 && !silent; ++i) {
    silent = ui::HwndFromValue(RegisteredWindow(u"Silent:Desk,LPT1"));
    if (!silent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(silent && ui::IsWindow(silent));
  ui::PostMessageW(silent, ui::WM_CLOSE, 0, 0);
  for (int i = 0; i < 500 && ui::IsWindow(silent); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(RegisteredWindow(u"Desk,LPT1"), 0u);
}

TEST_F(JobDocument, ThePortFileHasNoMonitor) {
  Register(u"Desk,FILE", 0x1234);
  SendStatusMonitorMessage(u"Desk", u"FILE:", kMonitorJobPreviewed, 0, 0, true);
  SendStatusMonitorMessage(u"Desk", u"file", kMonitorJobPreviewed, 0, 0, false);
  EXPECT_EQ(MonitorLog(), "");
  EXPECT_EQ(RegisteredWindow(u"Desk,FILE"), 0x1234u) << "nothing was started";
}

}  // namespace
