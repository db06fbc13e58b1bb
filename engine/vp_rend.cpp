// The band renderer: its making, the page events and the band dispatch.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "engine/cancel_state.h"
#include "engine/common/settings_store.h"
#include "engine/engine_status.h"
#include "engine/printer_caps.h"
#include "engine/text_list_elm.h"
#include "engine/vp_rend_impl.h"

namespace {

// A bit of the page's media value; StartPage looks up the "OptimizedKF" setting only for pages
// that carry it.
constexpr uint16_t kMediaOptimizedKF = 0x0800;
// A print-mode flag that stops SetGraphicsMode from making plane1 and plane2, and with them the
// black extraction in ReceiveBitmaps.
constexpr uint32_t kNoPlaneBuffers = 0x20000;
// Two bytes of plane count and eight bytes per plane, which leaves room for six planes.
constexpr size_t kGraphicsModeBytes = 50;

// A resolution of 0 means that the caller gave none.
uint16_t OrDefault(uint16_t v, uint16_t def) { return v ? v : def; }

// Writes the low byte first whatever the host's byte order, so the record has one fixed layout.
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, uint16_t(v)), Put16(p + 2, uint16_t(v >> 16)); }

// A bitmap the band can be read from: one with rows.
BITMAP_OBJ* WithRows(BITMAP_OBJ* b) { return b && b->header && b->header->height ? b : nullptr; }

}  // namespace

// Gives a zero-filled block and releases the one held before, so after a failure the object is
// empty rather than still holding old data. A size of 0 takes a one-byte block: data() is then not
// null although the recorded size is 0.
int32_t PoolBlock::Allocate(CSMemCollection* pool, uint32_t size) {
  Free();
  if (!pool) return kEngNoMemory;
  CSMemBlock* block = nullptr;
  if (pool->AllocateBlock(size ? size : 1, 0, &block, __FILE__, __LINE__) < 0 || !block) return kEngNoMemory;
  auto* data = static_cast<uint8_t*>(block->Lock());
  if (!data) {
    pool->FreeBlock(block);
    return kEngNoMemory;
  }
  std::memset(data, 0, size);
  pool_ = pool, block_ = block, data_ = data, size_ = size;
  return 0;
}

// Undoes the lock and then the allocation, in the pool the block came from. Clearing the fields
// makes a second call harmless, and the pool must still exist when this runs.
void PoolBlock::Free() {
  if (block_) {
    block_->Unlock();
    pool_->FreeBlock(block_);
  }
  pool_ = nullptr, block_ = nullptr, data_ = nullptr, size_ = 0;
}

namespace {

// Built at compile time: bit i of the index sets bits 2i and 2i+1 of the entry, which doubles a
// row of pixels in width. Index 0x05 has bits 0 and 2 set and gives 0x0033.
constexpr std::array<uint16_t, 256> DoubledTable() {
  std::array<uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) t[b] = uint16_t(t[b] | 3u << (2 * i));
  return t;
}
constexpr std::array<uint16_t, 256> kDoubled = DoubledTable();

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  // Copying avoids an unaligned read, as a row may start at any address.
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

uint16_t DoubledBits(uint8_t b) { return kDoubled[b]; }

// Eight bytes at a time: rows run to thousands of bytes, mostly blank.
bool AllZero(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (Word(p + i)) return false;
  // The last zero to seven bytes are tested singly, so nothing past n is read. An empty range
  // counts as all zero.
  for (; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// Each word is read whole before it is written to the same offset, so to and from may be the same
// buffer; buffers that overlap at different offsets may not be used.
void InvertBytes(uint8_t* to, const uint8_t* from, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = ~Word(from + i);
    std::memcpy(to + i, &w, sizeof w);
  }
  for (; i < n; ++i) to[i] = uint8_t(~from[i]);
}

bool AllOnes(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (~Word(p + i)) return false;
  for (; i < n; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}

// True once the job has been cancelled; long row loops ask this to stop early.
bool VPRenderer::Impl::Yield() const { return TlxYield(context, 0, 0) == kEngCancelled; }

// Nothing is thrown for lack of memory: the outcome goes to status, and impl_ or its halftone
// module may be left null, which the destructor allows for.
VPRenderer::VPRenderer(DeviceContext* context, DeviceEncapsulator* encapsulator, int32_t* status)
    : impl_(new (std::nothrow) Impl) {
  int32_t result = kEngNoMemory;
  if (impl_) {
    impl_->self = this;
    impl_->context = context;
    impl_->enc = encapsulator;
    impl_->ht.reset(new (std::nothrow) HTModule);
    if (impl_->ht) {
      impl_->dump.ReadSettings();
      result = impl_->ht->StartJob(this);
    }
  }
  if (status) *status = result;
}

VPRenderer::~VPRenderer() {
  if (!impl_) return;
  impl_->plane1.reset();
  impl_->plane2.reset();
  // EndJob needs the halftone module and the renderer's state still in place, so the module is
  // deleted only afterwards.
  if (impl_->ht) impl_->ht->EndJob(this);
  impl_->ht.reset();
}

int32_t MakeVPRenderer(JobRenderer** out, DeviceContext* context, DeviceEncapsulator* encapsulator) {
  int32_t status = kEngNoMemory;
  // The renderer is handed over even when its status is an error, so the caller has to delete it
  // in that case too. Only a failed allocation gives null.
  auto* renderer = new (std::nothrow) VPRenderer(context, encapsulator, &status);
  *out = renderer;
  return renderer ? status : kEngNoMemory;
}

int32_t VPRenderer::StartPage(DeviceContext* context, PUBLICPAGEDATA* page, uint16_t, int32_t, uint32_t page_value,
                              uint16_t x_res, uint16_t y_res) {
  Impl& r = *impl_;
  if (!context || !page) return kEngBadArg;
  r.context = context;
  r.pool = context->bandPool;
  r.productIndex = context->dotwellIndex;
  r.page = page;
  r.black = context->blackBand;
  r.colour = context->colourBand;
  r.pageValue = page_value, r.xRes = x_res, r.yRes = y_res;

  // The page's own sheet is the fallback; it is replaced only when the capabilities can answer for
  // this paper, resolution and orientation.
  r.sheet = page->sheet;
  if (PrinterCaps* caps = DCCapabilityView(*context)) {
    PAPERFORMAT f{};
    if (caps->GetPaperFormat(&f, page->paperIndex, x_res, y_res, page->orientation, page->customWidth,
                             page->customHeight) >= 0)
      r.sheet = f;
  }
  // ReceiveText adds these offsets to the position of its element. A left margin of 150 with a
  // minimum of 50 gives a textX of 100.
  r.textX = int32_t(r.sheet.left) - r.sheet.minLeft;
  r.textY = int32_t(r.sheet.top) - r.sheet.minTop;

  if (int32_t s = r.enc->SetPageFormat(context, page, x_res, y_res, page_value); s < 0) return s;
  if (int32_t s = r.ht->StartPage(this); s < 0) return s;

  // Drops whatever an unfinished earlier page left, before the mode decides whether black-plane
  // processing is set up again.
  r.bppActive = false;
  r.rowBlock.Free();
  r.FreeBlackPlanes();
  PrintModeView mode = r.Mode();
  if (page->media & kMediaOptimizedKF) {
    int32_t err = 0;
    DriverSettings settings(&err, u"Common");
    uint16_t optimized = 1;
    if (settings.RetrieveOrStoreWord(u"OptimizedKF", optimized) == 0 && err == 0 && settings.IsOpen())
      mode.SetBlackPlaneMode(2);
  }
  // The set-up may itself switch the mode back to 0 and still answer 0, so success does not mean
  // that bppActive is true.
  if (mode.BlackPlaneMode() != 0) return r.SetUpBlackPlanes();
  return 0;
}

int32_t VPRenderer::TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) {
  // The page given to StartPage is preferred; the argument serves only while no page is open.
  return impl_->enc->TopOfPage(context, impl_->page ? impl_->page : page);
}

int32_t VPRenderer::SetGraphicsMode(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                                    const BandInput& black) {
  Impl& r = *impl_;
  if (!page) return kEngBadArg;
  if (!r.page) r.page = page;
  r.context = context;
  if (!r.pool) r.pool = context->bandPool;
  page->colourSelector = page->modeSelector;
  PrintModeView mode(page->printMode);

  r.plane1.reset();
  r.plane2.reset();
  // The buffers take the black band's size where there is one, because ExtractBlack writes its
  // pixels at the black resolution. Bands without rows give no shape, and then no buffers.
  BITMAP_OBJ* shape = WithRows(black.bitmap) ? black.bitmap : WithRows(colour.bitmap);
  if (shape && !mode.BlackOnly() && !(mode.Flags() & kNoPlaneBuffers)) {
    auto make = [&](std::unique_ptr<BITMAP_OBJ>& into) -> int32_t {
      int32_t status = 0;
      into.reset(new (std::nothrow) BITMAP_OBJ(r.pool, context, shape->header->width, shape->header->height, 1, 1, 0,
                                               &status, 0, 1));
      if (!into) return kEngNoMemory;
      // The constructor reports failure through status, so a bitmap that exists but was not set up
      // is dropped here.
      if (status < 0) into.reset();
      return status;
    };
    if (int32_t s = make(r.plane1); s < 0) return s;
    // Only mode 4 uses a second plane; ReceiveBitmaps fills it before plane1.
    if (mode.BlackPlaneMode() == 4)
      if (int32_t s = make(r.plane2); s < 0) return s;
  }

  // The graphics-mode record: a plane count, then per plane its
  // resolution and depth.
  uint8_t record[kGraphicsModeBytes] = {};
  auto put_plane = [&](int i, uint16_t x, uint16_t y, uint32_t depth) {
    // Plane i starts at byte 2 + 8i, so plane 3 is at byte 26: two bytes each for x and y, then
    // four for the depth.
    uint8_t* p = record + 2 + 8 * i;
    Put16(p, x), Put16(p + 2, y), Put32(p + 4, depth);
  };
  const uint16_t cx = OrDefault(colour.xRes, mode.ColourXRes()), cy = OrDefault(colour.yRes, mode.ColourYRes());
  // With no bitmap on either side four planes of depth 1 are announced, and the black one stays
  // zero unless the mode has both black resolutions.
  if (!colour.bitmap && !black.bitmap) {
    Put16(record, 4);
    if (mode.BlackXRes() && mode.BlackYRes()) put_plane(0, mode.BlackXRes(), mode.BlackYRes(), 1);
    for (int i = 1; i < 4; ++i) put_plane(i, cx, cy, 1);
  } else {
    // The cap keeps put_plane inside the record, so kDescriptors must not exceed the six planes
    // that fit.
    const uint16_t count = std::min<uint16_t>(mode.PlaneCount(), PrintModeView::kDescriptors);
    Put16(record, count);
    const PrintModeView::Plane first = mode.Descriptor(0);
    const int fc = mode.FirstColour();
    const PrintModeView::Plane col = fc >= 0 ? mode.Descriptor(fc) : PrintModeView::Plane{};
    const uint32_t depth0 = first.kind == 0 ? mode.BlackDepth() : first.kind == 1 ? 0 : mode.ColourDepth();
    if (count > 0) {
      if (black.bitmap)
        put_plane(0, first.xRes, first.yRes, depth0);
      else
        put_plane(0, cx, cy, depth0);
    }
    // The other planes share the first colour plane's descriptor, or zeros when the mode has no
    // colour plane.
    for (int i = 1; i < count; ++i) put_plane(i, col.xRes, col.yRes, col.depth);
  }
  const int32_t status = r.enc->SetGraphicsMode(context, page, record, 0);
  if (status >= 0) r.dump.StartPage(black.bitmap, r.plane1.get(), colour.bitmap, page->palette);
  return status;
}

// Prepares a band in a fixed order: settle resolutions, clear the planes, thin, pull black out of
// colour, then halftone or send directly. The steps change the colour bitmap in place, so the
// caller's pixels are not preserved.
int32_t VPRenderer::ReceiveBitmaps(DeviceContext* context, PUBLICPAGEDATA* page, const BandInput& colour,
                                   const BandInput& black, uint16_t* next_row, uint16_t* next_row2) {
  Impl& r = *impl_;
  if (!context || (!r.page && !page)) return kEngBadArg;
  if (!r.page) r.page = page;
  r.context = context;
  if (!r.pool) r.pool = context->bandPool;
  PrintModeView mode = r.Mode();
  r.colour = colour.bitmap;
  r.black = black.bitmap;
  r.mergePending = false;
  r.combine = false;
  r.rowFlags = 2 | (context->mirror == 1 ? 4 : 0);
  const uint32_t bpm = mode.BlackPlaneMode();
  // In modes 1, 3 and 4 black-plane processing runs behind the input, so the last black rows are
  // saved after the band. Mode 2 sets combine instead, which makes a flush set the black bitmap
  // aside too.
  if (r.bppActive && (bpm == 1 || bpm == 3 || bpm == 4)) r.mergePending = true;
  if (bpm == 2) r.combine = true;
  HalftoneBands bands;
  if (!ResolveBands(mode, colour.xRes, colour.yRes, black.xRes, black.yRes, &bands)) return kRendErrFormat;
  r.cx = bands.cx, r.cy = bands.cy, r.bx = bands.bx, r.by = bands.by;

  // The planes are reused from band to band and ExtractBlack only adds bits, so black of the last
  // band would otherwise remain.
  for (BITMAP_OBJ* b : {r.plane1.get(), r.plane2.get()})
    if (b) b->FillBits(0);

  r.dump.FrontEndBand(WithRows(r.black), WithRows(r.colour));
  const uint16_t format = mode.ColourFormat();
  if (WithRows(r.colour) && (format == 1 || format == 2 || format == 64)) {
    // Thinning comes before extraction, which turns the black pixels of the colour band white and
    // would leave nothing to thin.
    if (format == 1 && mode.WhiteFill() == 1) r.ThinWhite();
    // plane2 takes the pure black first. Those pixels are white afterwards, so the pass for plane1
    // finds only what is left, such as the value 1 that it may also accept.
    if (r.plane2)
      if (int32_t s = r.ExtractBlack(r.plane2.get(), false); s < 0) return s;
    if (r.plane1 && mode.ColourDepth() != 2 && mode.BlackDepth() != 0)
      if (int32_t s = r.ExtractBlack(r.plane1.get(), true); s < 0) return s;
  }

  r.dump.PreHalftoneBand(WithRows(r.black), r.plane1.get(), WithRows(r.colour));
  r.colour = WithRows(r.colour);
  r.black = WithRows(r.black);
  for (BITMAP_OBJ* b : {r.colour, r.black, r.plane1.get(), r.plane2.get()})
    if (b) b->SetRow(0);
  if (r.plane1 && !WithRows(r.plane1.get())) r.plane1.reset();
  if (r.plane2 && !WithRows(r.plane2.get())) r.plane2.reset();

  r.currentRow = 0;
  bands.colour = r.colour != nullptr;
  const bool halftone = NeedsHalftoning(mode, bands);
  uint16_t sent = 0;
  const int32_t status = halftone ? r.HalftoneBand() : r.DirectPath(&sent);
  if (status < 0) return status;
  // Done only once the band has gone out, as this overwrites the rows kept from the band before.
  if (r.mergePending) r.SaveBlackRows();

  // The next row is the band's top plus its height: top 256 and height 128 give 384. With no
  // usable bitmap the rows sent by the direct path are counted instead.
  uint16_t next = 0;
  if (r.colour && !mode.BlackOnly())
    next = uint16_t(colour.top + r.colour->header->height);
  else if (r.black)
    next = uint16_t(black.top + r.black->header->height);
  else
    next = uint16_t(black.top + sent);
  if (next_row) *next_row = next;
  if (next_row2) *next_row2 = next;
  return status;
}

int32_t VPRenderer::ReceiveBlankBand(DeviceContext* context, uint16_t height) {
  Impl& r = *impl_;
  r.context = context;
  if (!r.page) return kEngBadArg;
  PrintModeView mode = r.Mode();
  const uint16_t res = mode.BlackYRes() ? mode.BlackYRes() : mode.ColourYRes();
  // The height is in 1/2400 inch: 300 at 600 dpi gives 75 rows, with any fraction dropped.
  const uint32_t distance = uint32_t(height) * res / 2400;
  // The rows still held lie above the gap and have to be sent before the paper moves past them.
  if (r.bppActive)
    if (int32_t s = r.FlushBlackPlanes(); s < 0) return s;
  return r.ht->SkipWhiteSpace(distance, this);
}

int32_t VPRenderer::ReceiveRaster(DeviceContext* context, const RasterRows& rows) {
  return impl_->SendRows(context, rows);
}

int32_t VPRenderer::ReceiveText(DeviceContext* context, const TEXTLISTELM* element, int32_t) {
  Impl& r = *impl_;
  if (!element) return kEngBadArg;
  DETextPlacement p{};
  p.value[0] = element->x + r.textX;
  p.value[1] = element->y + r.textY;
  p.value[2] = element->size[0];
  p.value[3] = element->size[1];
  // A point value of 0 gives 0 instead of a division by zero; 12 at an xRes of 600 gives 200.
  p.value[4] = element->point ? int32_t(r.xRes) * 4 / element->point : 0;
  for (int i = 0; i < 11; ++i) p.value[5 + i] = element->rest[i];
  return r.enc->ReceiveText(context, p);
}

// Every step runs even after a failure so that the page's resources are released, and the earliest
// error is the one returned. The flush comes first because it needs the state, page and pool that
// the later steps clear.
int32_t VPRenderer::EndPage(DeviceContext* context) {
  Impl& r = *impl_;
  r.context = context;
  const int32_t flushed = r.bppActive ? r.FlushBlackPlanes() : 0;
  r.FreeBlackPlanes();
  const int32_t ended = r.ht->EndPage(this);
  r.rowBlock.Free();
  const int32_t finished = r.enc->FinishPageData(context);
  r.plane1.reset();
  r.plane2.reset();
  r.black = r.colour = nullptr;
  // Without a page, ReceiveBlankBand refuses, while SetGraphicsMode and ReceiveBitmaps adopt the
  // page they are given.
  r.page = nullptr;
  r.pool = nullptr;
  r.dump.EndPage();
  if (flushed < 0) return flushed;
  if (ended < 0) return ended;
  return finished < 0 ? finished : 0;
}
