#pragma once
// Pages recorded straight through the recorder (rectangles in each layer)
// and played to the job's real virtual printer, whose band renderer is
// replaced by one that notes each call and keeps the bands it is handed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/common/bitmap_obj.h"
#include "engine/job_renderer.h"
#include "engine/vp_api.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/tests/job_fixture.h"

namespace gfxtest {

// One layer of a played page, row after row, as the printer received it.
struct PlayedLayer {
  uint16_t widthBytes = 0, planes = 0;
  std::vector<uint8_t> rows;  // every plane of a row, then the next row
  void Put(uint16_t top, const BITMAP_OBJ* b) {
    const DEVBITMAP* h = b->header;
    widthBytes = h->widthBytes, planes = h->planes;
    const size_t stride = size_t{h->widthBytes} * h->planes;
    if (rows.size() < (top + size_t{h->height}) * stride) rows.resize((top + size_t{h->height}) * stride, 0xFF);
    std::memcpy(rows.data() + top * stride, h->bits, h->height * stride);
  }
  bool operator==(const PlayedLayer&) const = default;
};

struct PlayLog {
  std::vector<std::string> calls;
  PlayedLayer colour, black;
  // Called after each band the printer takes (for a cancel from outside).
  void (*afterBand)(DeviceContext*, int band) = nullptr;
  int bands = 0;
  // What the printer answers each band it takes.
  int32_t bandAnswer = 0;
};

inline PlayLog& Played() {
  static PlayLog log;
  return log;
}

inline std::string BandText(const BandInput& b) {
  if (!b.bitmap) return "-";
  return std::to_string(b.top) + "+" + std::to_string(b.bitmap->header->height) + "@" + std::to_string(b.yRes);
}

// Notes what the virtual printer hands its band renderer.
class BandNotes : public JobRenderer {
 public:
  int32_t StartPage(DeviceContext*, PUBLICPAGEDATA*, uint16_t n, int32_t keep, uint32_t value, uint16_t x,
                    uint16_t y) override {
    return Note("StartPage " + std::to_string(n) + " keep " + std::to_string(keep) + " " + std::to_string(value) +
                " " + std::to_string(x) + "x" + std::to_string(y));
  }
  int32_t TopOfPage(DeviceContext*, PUBLICPAGEDATA*) override { return Note("TopOfPage"); }
  int32_t SetGraphicsMode(DeviceContext*, PUBLICPAGEDATA*, const BandInput& c, const BandInput& k) override {
    return Note(std::string("SetGraphicsMode ") + (c.bitmap ? "colour" : "-") + " " + (k.bitmap ? "black" : "-"));
  }
  int32_t ReceiveBitmaps(DeviceContext* dc, PUBLICPAGEDATA*, const BandInput& c, const BandInput& k,
                         uint16_t* next, uint16_t* next2) override {
    PlayLog& log = Played();
    if (c.bitmap) log.colour.Put(c.top, c.bitmap);
    if (k.bitmap) log.black.Put(k.top, k.bitmap);
    const BandInput& lead = c.bitmap ? c : k;
    *next = *next2 = static_cast<uint16_t>(lead.top + lead.bitmap->header->height);
    Note("Bitmaps " + BandText(c) + " " + BandText(k));
    if (log.afterBand) log.afterBand(dc, ++log.bands);
    return log.bandAnswer;
  }
  int32_t ReceiveBlankBand(DeviceContext*, uint16_t height) override {
    return Note("Blank " + std::to_string(height));
  }
  int32_t ReceiveRaster(DeviceContext*, const RasterRows&) override { return Note("Raster"); }
  int32_t ReceiveText(DeviceContext*, const TEXTLISTELM*, int32_t) override { return Note("Text"); }
  int32_t EndPage(DeviceContext*) override { return Note("EndPage"); }

 private:
  static int32_t Note(std::string call) {
    Played().calls.push_back(std::move(call));
    return 0;
  }
};

inline int32_t MakeBandNotes(JobRenderer** out, DeviceContext*, DeviceEncapsulator*) {
  *out = new BandNotes;
  return 0;
}

inline DRAWMODE Opaque() {
  DRAWMODE m{};
  m.Rop2 = 13;
  m.bkMode = kOpaque;
  m.bkColor = m.LbkColor = 0xFFFFFF;
  return m;
}

// A started job whose printer has an open job behind the noting renderer.
class PagePlayTest : public StartedJobTest {
 public:
  // A rectangle of the colour in the layer's recorder.
  void Rect(DDIPage* page, bool colour_layer, int16_t l, int16_t t, int16_t r, int16_t b, uint32_t rgb) {
    RBDEVICE* device = colour_layer ? page->colourRecorder.record : page->blackRecorder.record;
    ASSERT_NE(device, nullptr);
    CVPOINT pts[2] = {{l, t}, {r, b}};
    RBPHYSBRUSH brush{};
    brush.colour = rgb;
    const DRAWMODE m = Opaque();
    EXPECT_EQ(RBOutput(device, dc, 6, 2, pts, nullptr, &brush, &m, nullptr, nullptr, nullptr, 0), 1);
  }

 protected:
  void SetUp() override {
    StartedJobTest::SetUp();
    Played() = {};
    previous_ = SetJobRendererFactory(MakeBandNotes);
    ASSERT_EQ(VPOpenJob(dc->printer, dc, &handle_), 0);
  }
  void TearDown() override {
    for (DDIPage* p : pages_) {
      p->Close(dc, 0);
      delete p;
    }
    SetCurrentPage(dc, first_);
    VPCloseJob(dc->printer, dc, handle_);
    SetJobRendererFactory(previous_);
    StartedJobTest::TearDown();
  }

  // Page n of 64 columns by `rows` rows at 300 dpi in `bands` bands: a
  // black layer of one bit and, unless `black_only`, a colour layer of
  // three eight-bit planes, both opened for recording.
  DDIPage* NewPage(uint16_t n = 1, uint16_t rows = 60, uint16_t bands = 4, bool black_only = false,
                   bool open = true) {
    if (!first_) first_ = CurrentPageOf(dc);
    int32_t st = -1;
    auto* page = new DDIPage(dc, n, first_, &st);
    EXPECT_EQ(st, 0);
    pages_.push_back(page);
    SetCurrentPage(dc, page);
    PUBLICPAGEDATA& pd = page->PageData;
    pd.orientation = 1;
    pd.sheet.portraitAngle = pd.sheet.landscapeAngle = 0;
    pd.xRes = pd.yRes = pd.colourXRes = pd.colourYRes = pd.blackXRes = pd.blackYRes = 300;
    pd.colourSheet = pd.blackSheet = PAPERFORMAT{64, rows, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    page->BandCount = bands;
    page->BlackLayer = 0, page->BlackBitsPerPixel = 1, page->BlackPlanes = 1, page->BlackRenderKind = 0;
    if (!black_only)
      page->ColourLayer = 3, page->ColourBitsPerPixel = 8, page->ColourPlanes = 3, page->ColourRenderKind = 15;
    if (open) {
      EXPECT_EQ(page->OpenLayers(dc), 0);
    }
    return page;
  }
  void Forget(DDIPage* page) {
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i] == page) pages_.erase(pages_.begin() + static_cast<long>(i));
  }

  // Closes the page's recorders and plays it to the noting renderer.
  void PlayPage(DDIPage* page) {
    ASSERT_EQ(page->CloseRecorders(dc), 0);
    ASSERT_EQ(page->Render(dc, page->PageNumber, 1, nullptr, 0), 0);
  }
  // Pixels of the played layers; rows of bands that held nothing (and were
  // not handed over) are white.
  static bool Ink(int x, int y) {
    const PlayedLayer& k = Played().black;
    const size_t at = size_t(y) * k.widthBytes + size_t(x) / 8;
    return at < k.rows.size() && !((k.rows[at] >> (7 - x % 8)) & 1);
  }
  static uint32_t Rgb(int x, int y) {
    const PlayedLayer& c = Played().colour;
    if ((size_t(y) + 1) * c.widthBytes * 3 > c.rows.size()) return 0xFFFFFF;
    const uint8_t* row = c.rows.data() + size_t(y) * c.widthBytes * 3;
    return row[x] | row[c.widthBytes + x] << 8 | row[2 * c.widthBytes + x] << 16;
  }

  std::vector<DDIPage*> pages_;
  DDIPage* first_ = nullptr;

 private:
  JobRendererFactory previous_ = nullptr;
  uint32_t handle_ = 0;
};

// Groups written to a page in its recording band state: each stream is
// played in the page-scan pass, then recorded.
class GroupPageTest : public PagePlayTest {
 protected:
  void SetUp() override {
    PagePlayTest::SetUp();
    page = NewPage();
    ResetPageColours(dc);
    JobDataOf(dc)->head.bandState = 2;
  }
  // The recording's results.
  std::vector<int32_t> BothPasses(const Stream& blocks) {
    JobDataOf(dc)->ScanPass = 1;
    for (int32_t r : WriteAll(dc, blocks)) EXPECT_EQ(r, 1);
    JobDataOf(dc)->ScanPass = 0;
    return WriteAll(dc, blocks);
  }
  DDIPage* page = nullptr;
};

}  // namespace gfxtest
