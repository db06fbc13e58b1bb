// The band renderer: page events, the halftoning path and the row groups
// that go to the device encapsulator.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/cancel_state.h"
#include "engine/common/settings_store.h"
#include "engine/engine_status.h"
#include "engine/kf_black.h"
#include "engine/media_class.h"
#include "engine/printer_caps.h"
#include "engine/text_list_elm.h"
#include "engine/vp_rend_impl.h"

namespace {

constexpr uint16_t kMediaOptimizedKF = 0x0800;
constexpr uint32_t kNoPlaneBuffers = 0x20000;
constexpr size_t kGraphicsModeBytes = 50;

uint16_t OrDefault(uint16_t v, uint16_t def) { return v ? v : def; }

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, uint16_t(v)), Put16(p + 2, uint16_t(v >> 16)); }

// A bitmap the band can be read from: one with rows.
BITMAP_OBJ* WithRows(BITMAP_OBJ* b) { return b && b->header && b->header->height ? b : nullptr; }

uint16_t LevelsOfDepth(uint16_t depth, bool colour) {
  if (colour && depth == 128) return 8;
  if (depth == 32) return 4;
  if (depth == 16) return 3;
  return 2;
}

uint32_t BitPlanes(uint16_t levels) { return levels > 4 ? 3 : levels > 2 ? 2 : 1; }

}  // namespace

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

void PoolBlock::Free() {
  if (block_) {
    block_->Unlock();
    pool_->FreeBlock(block_);
  }
  pool_ = nullptr, block_ = nullptr, data_ = nullptr, size_ = 0;
}

uint16_t DoubledBits(uint8_t b) {
  uint16_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) out |= uint16_t(3u << (2 * i));
  return out;
}

bool AllZero(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

bool AllOnes(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}

bool VPRenderer::Impl::Yield() const { return TlxYield(context, 0, 0) == kEngCancelled; }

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
  if (impl_->ht) impl_->ht->EndJob(this);
  impl_->ht.reset();
}

int32_t MakeVPRenderer(JobRenderer** out, DeviceContext* context, DeviceEncapsulator* encapsulator) {
  int32_t status = kEngNoMemory;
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

  r.sheet = page->sheet;
  if (context->capabilities) {
    PAPERFORMAT f{};
    if (context->capabilities->GetPaperFormat(&f, page->paperIndex, x_res, y_res, page->orientation,
                                              page->customWidth, page->customHeight) >= 0)
      r.sheet = f;
  }
  r.textX = int32_t(r.sheet.left) - r.sheet.minLeft;
  r.textY = int32_t(r.sheet.top) - r.sheet.minTop;

  if (int32_t s = r.enc->SetPageFormat(context, page, x_res, y_res, page_value); s < 0) return s;
  if (int32_t s = r.ht->StartPage(this); s < 0) return s;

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
  if (mode.BlackPlaneMode() != 0) return r.SetUpBlackPlanes();
  return 0;
}

int32_t VPRenderer::TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) {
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
  BITMAP_OBJ* shape = WithRows(black.bitmap) ? black.bitmap : WithRows(colour.bitmap);
  if (shape && !mode.BlackOnly() && !(mode.Flags() & kNoPlaneBuffers)) {
    auto make = [&](std::unique_ptr<BITMAP_OBJ>& into) -> int32_t {
      int32_t status = 0;
      into.reset(new (std::nothrow) BITMAP_OBJ(r.pool, context, shape->header->width, shape->header->height, 1, 1, 0,
                                               &status, 0, 1));
      if (!into) return kEngNoMemory;
      if (status < 0) into.reset();
      return status;
    };
    if (int32_t s = make(r.plane1); s < 0) return s;
    if (mode.BlackPlaneMode() == 4)
      if (int32_t s = make(r.plane2); s < 0) return s;
  }

  // The graphics-mode record: a plane count, then per plane its
  // resolution and depth.
  uint8_t record[kGraphicsModeBytes] = {};
  auto put_plane = [&](int i, uint16_t x, uint16_t y, uint32_t depth) {
    uint8_t* p = record + 2 + 8 * i;
    Put16(p, x), Put16(p + 2, y), Put32(p + 4, depth);
  };
  const uint16_t cx = OrDefault(colour.xRes, mode.ColourXRes()), cy = OrDefault(colour.yRes, mode.ColourYRes());
  if (!colour.bitmap && !black.bitmap) {
    Put16(record, 4);
    if (mode.BlackXRes() && mode.BlackYRes()) put_plane(0, mode.BlackXRes(), mode.BlackYRes(), 1);
    for (int i = 1; i < 4; ++i) put_plane(i, cx, cy, 1);
  } else {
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
    for (int i = 1; i < count; ++i) put_plane(i, col.xRes, col.yRes, col.depth);
  }
  const int32_t status = r.enc->SetGraphicsMode(context, page, record, 0);
  if (status >= 0) r.dump.StartPage(black.bitmap, r.plane1.get(), colour.bitmap, page->palette);
  return status;
}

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
  if (r.bppActive && (bpm == 1 || bpm == 3 || bpm == 4)) r.mergePending = true;
  if (bpm == 2) r.combine = true;
  r.cx = OrDefault(colour.xRes, mode.ColourXRes());
  r.cy = OrDefault(colour.yRes, mode.ColourYRes());
  r.bx = OrDefault(black.xRes, mode.BlackXRes());
  r.by = OrDefault(black.yRes, mode.BlackYRes());
  if (!r.bx || !r.by) r.bx = r.cx, r.by = r.cy;
  if (!r.cx || !r.cy) r.cx = r.bx, r.cy = r.by;
  if (!r.cx || !r.cy) return kRendErrFormat;

  for (BITMAP_OBJ* b : {r.plane1.get(), r.plane2.get()})
    if (b) b->FillBits(0);

  r.dump.FrontEndBand(WithRows(r.black), WithRows(r.colour));
  const uint16_t format = mode.ColourFormat();
  if (WithRows(r.colour) && (format == 1 || format == 2 || format == 64)) {
    if (format == 1 && mode.WhiteFill() == 1) r.ThinWhite();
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
  const int fc = mode.FirstColour();
  const PrintModeView::Plane first_colour = fc >= 0 ? mode.Descriptor(fc) : PrintModeView::Plane{};
  const bool halftone =
      r.colour && (mode.ColourDepth() != format || first_colour.xRes != r.cx || first_colour.yRes != r.cy);
  uint16_t sent = 0;
  const int32_t status = halftone ? r.HalftoneBand() : r.DirectPath(&sent);
  if (status < 0) return status;
  if (r.mergePending) r.SaveBlackRows();

  uint16_t next = 0;
  if (mode.BlackOnly())
    next = uint16_t(black.top + (r.black ? r.black->header->height : 0));
  else if (r.colour)
    next = uint16_t(colour.top + r.colour->header->height);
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
  const uint32_t distance = uint32_t(height) * res / 2400;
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
  p.value[4] = element->point ? int32_t(r.xRes) * 4 / element->point : 0;
  for (int i = 0; i < 11; ++i) p.value[5 + i] = element->rest[i];
  return r.enc->ReceiveText(context, p);
}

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
  r.page = nullptr;
  r.pool = nullptr;
  r.dump.EndPage();
  if (flushed < 0) return flushed;
  if (ended < 0) return ended;
  return finished < 0 ? finished : 0;
}

// ---- The halftoning path ----

int32_t VPRenderer::Impl::FillConfiguration() {
  PrintModeView mode = Mode();
  const uint16_t count = mode.PlaneCount();
  const uint16_t format = mode.ColourFormat();
  switch (format) {
    case 64: config.inputFormat = 0; break;
    case 2: config.inputFormat = 2; break;
    case 4: config.inputFormat = 3; break;
    case 1: config.inputFormat = 4; break;
    case 0: break;
    default: return kRendErrFormat;
  }
  config.dyes = dyes;
  config.algorithm = int32_t(page->halftoning);
  uint32_t media = 0;
  CCMapMedia(page->media, &media);
  config.mediaType = int32_t(media);
  config.productType = int32_t(productIndex);
  int32_t quality = page->quality == 0 ? 0 : page->quality == 2 ? 2 : 1;
  if (quality == 2 && media == 5) quality = 1;
  if (quality == 0 && page->media == 14) quality = 1;
  config.printQuality = quality;
  switch (page->intensity) {
    case 0: config.intensitySlider = 4; break;
    case 1: config.intensitySlider = 3; break;
    case 3: config.intensitySlider = 1; break;
    case 4: config.intensitySlider = 0; break;
    default: config.intensitySlider = 2; break;
  }
  config.grayscale = page->pageFlags & 1;

  std::memset(dyes, 0, sizeof dyes);
  blackDye = firstColourDye = -1;
  const uint16_t kdepth = mode.BlackDepth(), cdepth = mode.ColourDepth();
  const bool four_or_six = (count == 4 || count == 6) && colour && mode.Descriptor(0).kind == 0;
  if (count == 1) {
    config.dyeCount = 1;
    dyes[0] = THTDye{0, LevelsOfDepth(kdepth, false), bx, by, {}};
    blackDye = 0;
  } else if ((count == 3 && colour) || (count == 4 && mode.Descriptor(0).kind != 0)) {
    config.dyeCount = 3;
    const int32_t kinds[3] = {2, 4, 6};
    for (int i = 0; i < 3; ++i) dyes[i] = THTDye{kinds[i], LevelsOfDepth(cdepth, true), cx, cy, {}};
    firstColourDye = 0;
  } else if (four_or_six) {
    config.dyeCount = count;
    const PrintModeView::Plane k = mode.Descriptor(0);
    dyes[0] = THTDye{0, LevelsOfDepth(kdepth, false), k.xRes, k.yRes, {}};
    const int32_t four[3] = {2, 4, 6}, six[5] = {2, 3, 4, 5, 6};
    for (int i = 1; i < count; ++i) {
      const PrintModeView::Plane d = mode.Descriptor(i);
      dyes[i] = THTDye{count == 6 ? six[i - 1] : four[i - 1], LevelsOfDepth(cdepth, true), d.xRes, d.yRes, {}};
    }
    blackDye = 0, firstColourDye = 1;
  } else {
    return kRendErrFormat;
  }
  // The input is the colour band, or for one dye without grey printing of
  // the colour band, the black band.
  const bool black_input = config.dyeCount == 1 && !(page->pageFlags && colour);
  config.inputResX = black_input ? bx : cx;
  config.inputResY = black_input ? by : cy;
  BITMAP_OBJ* input = black_input ? black : colour;
  if (!input) return kRendErrFormat;
  config.maxInputWidth = uint16_t((uint32_t(input->header->bitsPixel) * input->header->width + 7) / 8);
  if (input->header->bitsPixel >= 8) config.maxInputWidth = input->header->width;
  return LayOutRaster(input->header->width);
}

// The output raster: every dye's bit planes, a taller dye's second row
// after its first; plane rows at even offsets in one block of the pool.
int32_t VPRenderer::Impl::LayOutRaster(uint16_t input_width) {
  uint16_t smallest = 0xFFFF;
  for (int i = 0; i < config.dyeCount; ++i)
    if (i != blackDye) smallest = std::min(smallest, dyes[i].resY);
  if (smallest == 0xFFFF) smallest = dyes[0].resY;
  if (!smallest || !config.inputResX) return kRendErrFormat;
  uint32_t count = 0, offset = 0;
  for (int i = 0; i < config.dyeCount; ++i) {
    const THTDye& d = dyes[i];
    const uint32_t bits = BitPlanes(d.levels);
    const uint32_t tall = d.resY > smallest ? 2 : 1;
    const uint32_t scale = std::max<uint32_t>(1, d.resX / config.inputResX);
    const uint32_t bytes = (scale * input_width + 7) / 8;
    if (bytes > 0xFFFF) return kRendErrFormat;
    if (i == blackDye) kBits = bits, kTall = tall, kResX = d.resX, kResY = d.resY;
    if (i == firstColourDye) firstColourPlane = uint16_t(count);
    for (uint32_t n = 0; n < bits * tall; ++n) {
      if (count == kMaxPlanes) return kRendErrFormat;
      planes[count] = THTPlane{nullptr, uint16_t(bytes), 0, 0, 0};
      planeOffset[count++] = offset;
      offset += (bytes + 1) & ~1u;
    }
  }
  rowsPerInput = blackDye >= 0 ? kBits * kTall : 1;
  blackRowsPerInput = std::max<uint32_t>(1, by / std::max<uint16_t>(1, config.inputResY));
  const PrintModeView mode = Mode();
  const int fc = mode.FirstColour();
  halfAdvance = fc >= 0 && mode.Descriptor(fc).xRes == 2 * cx;
  if (int32_t s = rowBlock.Allocate(pool, offset); s < 0) return s;
  for (uint32_t n = 0; n < count; ++n) planes[n].row = rowBlock.data() + planeOffset[n];
  raster = THTRaster{dyes, planes.data(), uint16_t(count), config.dyeCount, 0, smallest};
  return 0;
}

int32_t VPRenderer::Impl::HalftoneBand() {
  if (int32_t s = FillConfiguration(); s < 0) return s;
  if (int32_t s = ht->SetConfiguration(&config, self); s < 0) {
    rowBlock.Free();
    return s;
  }
  BITMAP_OBJ* input = config.dyeCount == 1 && !(page->pageFlags && colour) ? black : colour;
  const int32_t status = ht->HalfToneBand(input ? input->header->height : 0, self);
  rowBlock.Free();
  return status;
}

int32_t VPRenderer::GetChunkyRow(THTChunky* row) {
  BITMAP_OBJ* band = impl_->colour;
  if (!row || !band || !band->currentRow) return kEngBadArg;
  for (uint32_t p = 0; p < 3; ++p) {
    uint8_t* bytes = band->GetRow(p);
    if (!bytes) return kEngBadArg;
    row->plane[p] = THTPlane{bytes, band->header->width, 0, band->header->width, 1};
  }
  band->NextRow();
  return 0;
}

int32_t VPRenderer::GetIndexRow(THTIndex8* row) {
  BITMAP_OBJ* band = impl_->colour ? impl_->colour : impl_->black;
  if (!row || !band || !band->currentRow) return kEngBadArg;
  row->plane = THTPlane{band->GetRow(0), band->header->width, 0, band->header->width, 1};
  band->NextRow();
  return 0;
}

uint32_t VPRenderer::IndexColor(uint32_t index) const {
  const PUBLICPAGEDATA* page = impl_->page;
  if (!page || index > 255) return 0;
  return (page->palette[index] & 0xFFFFFF) << 8;
}

int32_t VPRenderer::GetOutputRaster(THTRaster** raster) {
  Impl& r = *impl_;
  if (!raster || !r.rowBlock.data()) return kEngBadArg;
  std::memset(r.rowBlock.data(), 0, r.rowBlock.size());
  for (uint16_t n = 0; n < r.raster.planeCount; ++n) {
    THTPlane& p = r.planes[n];
    p.dirtyStart = p.dirtyCount = 0;
    p.step = 0;
  }
  *raster = &r.raster;
  return 0;
}

int32_t VPRenderer::SendOutputRaster(THTRaster* raster) {
  if (!raster) return kEngBadArg;
  return impl_->SendGroup(raster);
}

// ---- Row groups ----

// Rows of a band bitmap (white as 1 when `white_is_one`) as ink rows for
// the group: blackRowsPerInput of them from `first`, rows before the band
// from the line buffer. Answers how many were taken; 0 when none holds ink.
uint32_t VPRenderer::Impl::GatherRows(BITMAP_OBJ* band, int64_t first, bool white_is_one, RowSet* set) {
  set->count = 0;
  const uint32_t n = std::min<uint32_t>(blackRowsPerInput, 2);
  const uint32_t width_bytes = band ? (band->header->width + 7u) / 8u : blackRowLen;
  if (width_bytes == 0 || width_bytes > RowSet::kBytes) return 0;
  set->bytes = width_bytes;
  bool inked = false;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t row = first + i;
    uint8_t* out = set->rows[i];
    std::memset(out, white_is_one ? 0xFF : 0, width_bytes);
    if (row < 0) {
      const int64_t saved = row + int64_t(lineRows);
      if (lineBuffer.data() && saved >= 0)
        std::memcpy(out, lineBuffer.data() + size_t(saved) * blackRowLen, std::min(width_bytes, blackRowLen));
    } else if (band && row < band->header->height) {
      std::memcpy(out, band->header->bits + size_t(row) * band->header->planes * band->header->widthBytes,
                  width_bytes);
    }
    if (white_is_one ? !AllOnes(out, width_bytes) : !AllZero(out, width_bytes)) inked = true;
  }
  if (!inked) return 0;
  if (white_is_one)
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t b = 0; b < width_bytes; ++b) set->rows[i][b] = uint8_t(~set->rows[i][b]);
  set->count = n;
  return n;
}

void VPRenderer::Impl::MergeBlack(THTRaster* group, const RowSet& set) {
  if (blackDye < 0 || set.count == 0) return;
  const bool same_x = kResX == bx;
  const bool double_x = kResX == 2 * bx;
  if (!same_x && !double_x) return;
  // y: equal (or the black dye twice as tall, taken like equal), or two
  // band rows per black-dye row.
  const bool two_per_row = by == 2 * kResY;
  if (!two_per_row && !(kResY == by || kResY == 2 * by)) return;
  for (uint32_t t = 0; t < kTall; ++t) {
    const uint32_t from = two_per_row ? 2 * t : t * set.count / kTall;
    const uint32_t to = std::min(two_per_row ? 2 * t + 2 : from + 1, set.count);
    if (from >= to) continue;
    for (uint32_t b = 0; b < kBits; ++b) {
      const uint32_t index = t * kBits + b;
      if (index >= group->planeCount) return;
      THTPlane& k = group->planes[index];
      uint32_t first = k.width, last = 0;
      for (uint32_t i = 0; i < set.bytes; ++i) {
        uint8_t v = 0;
        for (uint32_t r = from; r < to; ++r) v |= set.rows[r][i];
        if (!v) continue;
        if (double_x) {
          const uint32_t at = 2 * i;
          if (at + 1 >= k.width) break;
          const uint16_t d = DoubledBits(v);
          k.row[at] |= uint8_t(d >> 8), k.row[at + 1] |= uint8_t(d);
          first = std::min(first, at), last = at + 2;
        } else {
          if (i >= k.width) break;
          k.row[i] |= v;
          first = std::min(first, i), last = i + 1;
        }
      }
      if (last > first) {
        const uint32_t s = k.dirtyCount ? std::min<uint32_t>(k.dirtyStart, first) : first;
        const uint32_t e = k.dirtyCount ? std::max<uint32_t>(k.dirtyStart + k.dirtyCount, last) : last;
        k.dirtyStart = uint16_t(s), k.dirtyCount = uint16_t(e - s);
      }
    }
  }
}

void VPRenderer::Impl::AdvanceRow() {
  if (halfAdvance) {
    advanceToggle = !advanceToggle;
    if (advanceToggle) return;
  }
  currentRow += blackRowsPerInput;
}

int32_t VPRenderer::Impl::SendGroup(THTRaster* group) {
  dump.PostHalftoneGroup(group);
  RowSet band_rows;
  if (colour || mergePending) {
    const int64_t first = int64_t(currentRow) - (mergePending ? int64_t(blackRowsPerInput) : 0);
    GatherRows(black, first, true, &band_rows);
    RowSet buffer_rows;
    if (GatherRows(plane1.get(), currentRow, false, &buffer_rows)) MergeBlack(group, buffer_rows);
  }
  if (bppActive && kfState.data() && !flushing) {
    if (combine) MergeBlack(group, band_rows);
    const int32_t released = KFProcessRaster(kfState.data(), group, group, self);
    if (released < 0) return released;
    if (released == 0) {
      AdvanceRow();
      return 0;
    }
  }
  if (!combine) MergeBlack(group, band_rows);
  RowSet buffer_rows;
  if (GatherRows(plane2.get(), currentRow, false, &buffer_rows)) MergeBlack(group, buffer_rows);
  dump.PreEncapsulateGroup(group);
  const int32_t status = Announce(group);
  AdvanceRow();
  return status;
}

// Hands one group to the encapsulator: the row announcement, then every
// plane unless the group is blank. Six-plane groups go as planes 1, 2, 4,
// 6, 3, 5.
int32_t VPRenderer::Impl::Announce(const THTRaster* group) {
  static constexpr uint16_t kSixOrder[6] = {0, 1, 3, 5, 2, 4};
  const uint16_t count = group->planeCount;
  bool blank = true;
  for (uint16_t n = 0; n < count; ++n)
    if (group->planes[n].dirtyCount) blank = false;
  int16_t row_value = blank ? int16_t(-1) : int16_t(count - 1);
  const uint16_t first_colour = firstColourDye < 0 ? count : firstColourPlane;
  int32_t status = enc->StartRasterRow(context, count, first_colour, &row_value, rowFlags);
  if (status < 0) return status;
  if (!blank) {
    for (uint16_t n = 0; n < count; ++n) {
      const THTPlane& p = group->planes[count == 6 ? kSixOrder[n] : n];
      status = enc->SendRasterPlane(context, p.row, p.width, p.dirtyCount, n);
      if (status < 0) return status;
    }
  }
  return Yield() ? kEngCancelled : status;
}
