// Band entry points. A band pulls its input rows from the engine one by
// one, finds each row's non-white span, keeps the diffusion state in step
// with it, and turns the row into as many output rows as the inks are
// taller than the input: each into a raster the engine lends, handed back
// once dithered.
#include <algorithm>
#include <cstring>

#include "halftone/dotscrn.h"
#include "halftone/ht_band_lock.h"
#include "halftone/ht_band_setup.h"
#include "halftone/ht_diagnostics.h"
#include "halftone/ht_dither.h"
#include "halftone/ht_error_rows.h"
#include "halftone/ht_guard.h"
#include "halftone/ht_pixels.h"
#include "halftone/ht_span.h"
#include "halftone/ht_table.h"
#include "halftone/ht_world.h"

using dotscrn::Guarded;

namespace dotscrn {

namespace {

bool Diffusing(int32_t a) { return a == kHTErrorDiffusion || (a >= kHTSprings && a <= kHTPlaneDependentFED); }
bool SpacingRows(int32_t a) { return a >= kHTSprings && a <= kHTPlaneDependentFED; }

// Sets the first `count` bytes of a movable row, locked for the change.
int32_t FillRow(CSMemObject row, uint8_t value, uint32_t count) {
  if (!row) return kHTOk;
  ScopedLock lock;
  if (int32_t st = lock.Lock(row); st != kHTOk) return st;
  std::memset(lock.bytes(), value, count);
  return lock.Unlock();
}

class Band {
 public:
  Band(THTWorld* w, void* p) : w_(w), p_(p), lock_(w) {}
  int32_t Run(uint32_t rows);

 private:
  bool Start();
  bool InputRow(RowSpan* span, bool* blank);
  bool KeepDiffusionState(RowSpan* span, bool blank);
  bool OutputRow(const RowSpan& span, bool blank);
  bool Send();
  void Capture(bool blank);
  bool Fail() {
    failed_ = true;
    return false;
  }

  THTWorld* w_;
  void* p_;
  BandLock lock_;
  MatrixHeader matrix_{};
  // The input row's descriptor, of the configured format.
  THTChunky chunky_{};
  THTRGB32 rgb32_{};
  THTIndex8 index8_{};
  const void* input_ = nullptr;
  uint32_t step_ = 1;  // bytes per pixel of the (first) input plane
  // The diffusion rows were reset and no printed row has met them since.
  bool reset_ = false;
  uint32_t prev_end_ = 0;  // end of the band's last printed row
  int32_t sent_ = kHTOk;   // the last answer of SendCVRaster
  bool failed_ = false;
};

int32_t Band::Run(uint32_t rows) {
  THTWorld& w = *w_;
  w.bandTables = THTBandTables{};
  w.bandTables.firstRowOfBand = 1;
  std::fill(std::begin(w.rows16), std::end(w.rows16), 0u);
  std::fill(std::begin(w.rasters16), std::end(w.rasters16), 0u);
  std::fill(std::begin(w.planes16), std::end(w.planes16), 0u);
  std::fill(std::begin(w.dyes16), std::end(w.dyes16), 0u);
  w.planeCount16 = 0;

  if (Start()) {
    const uint32_t out_rows = w.inkSet != kHTInkBlack ? w.cScaleY : w.kScaleY;
    for (uint32_t n = 0; n < rows && !failed_ && sent_ >= 0; ++n) {
      RowSpan span;
      bool blank = true;
      if (!InputRow(&span, &blank) || !KeepDiffusionState(&span, blank)) break;
      for (uint32_t o = 0; o < out_rows && !failed_ && sent_ >= 0; ++o) OutputRow(span, blank);
    }
  }
  if (lock_.Unlock() != kHTOk) failed_ = true;
  // A refusal of the engine's is its own answer; any other failure is the
  // library's, even after a row the engine answered non-zero.
  if (sent_ < 0) return sent_;
  return failed_ ? kHTError : sent_;
}

bool Band::Start() {
  THTWorld& w = *w_;
  if (lock_.Lock() != kHTOk) return Fail();
  if (w.firstBandOfPage) {
    w.work.pageRow = 0;
    const int32_t a = w.configuration.algorithm;
    const int32_t st = SpacingRows(a) ? ResetFedRows(w_, p_) : a == kHTErrorDiffusion ? ResetEdRows(w_, p_) : kHTOk;
    if (st != kHTOk) {
      w.paletteState = 0;
      w.work.ditherRowCount = 0;
      return Fail();
    }
    w.firstBandOfPage = 0;
    reset_ = true;
  }
  matrix_ = MatrixHeader::Of(lock_.matrix());
  if (w.configuration.inputFormat == kHTInputIndex8) {
    if (w.paletteState != kHTOpen && FetchPalette(w_, p_) != kHTOk) {
      w.paletteState = 0;
      return Fail();
    }
    w.bandTables.palettePointer = w.palette;
  }
  prev_end_ = w.configuration.maxInputWidth;
  return true;
}

bool Band::InputRow(RowSpan* span, bool* blank) {
  const THTWorld& w = *w_;
  const HTCBTABLE& cb = w.callbacks;
  int32_t got = kHTError;
  SpanResult found = SpanResult::kBad;
  switch (w.configuration.inputFormat) {
    case kHTInputChunky:
      chunky_ = THTChunky{};
      if (cb.GetInputRasterChunkyRow) got = cb.GetInputRasterChunkyRow(&chunky_, p_);
      if (got == kHTOk) found = ChunkySpan(chunky_, span);
      input_ = &chunky_, step_ = chunky_.plane[0].step;
      break;
    case kHTInputRGB32:
      rgb32_ = THTRGB32{};
      if (cb.GetInputRaster32) got = cb.GetInputRaster32(&rgb32_, p_);
      if (got == kHTOk) found = Rgb32Span(rgb32_, span);
      input_ = &rgb32_, step_ = rgb32_.plane.step;
      break;
    case kHTInputIndex8:
      index8_ = THTIndex8{};
      if (cb.GetInputRasterIndex8) got = cb.GetInputRasterIndex8(&index8_, p_);
      if (got == kHTOk) found = IndexSpan(index8_, w.palette, WhiteEntry(w_), span);
      input_ = &index8_, step_ = index8_.plane.step;
      break;
    default:
      break;
  }
  if (found == SpanResult::kBad) return Fail();
  // The row buffers hold the configured width; nothing past it prints.
  span->end = std::min<uint32_t>(span->end, w.configuration.maxInputWidth);
  *blank = found == SpanResult::kBlank || span->start >= span->end;
  Capture(*blank);
  return true;
}

void Band::Capture(bool blank) {
  THTDiagnostics* d = w_->diagnostics;
  if (!d || !d->captureOn) return;
  const THTConfiguration& c = w_->configuration;
  WriteCaptureHeader(d, c);
  switch (c.inputFormat) {
    case kHTInputChunky:
      WriteCaptureChunkyRow(d, c.maxInputWidth, blank, chunky_.plane[0], chunky_.plane[1], chunky_.plane[2]);
      break;
    case kHTInputRGB32:
      WriteCaptureRow(d, c.maxInputWidth, blank, rgb32_.plane);
      break;
    default:
      WriteCaptureRow(d, c.maxInputWidth, blank, index8_.plane);
      break;
  }
}

// Blank rows reset the diffusion rows once per run of them; a printed row
// starts 8 pixels early, so that its first pixels meet settled state, and
// the rows are cleared outside its span.
bool Band::KeepDiffusionState(RowSpan* span, bool blank) {
  const int32_t a = w_->configuration.algorithm;
  if (!Diffusing(a)) return true;
  const bool spacing = SpacingRows(a);
  if (blank) {
    if (!reset_ && (spacing ? ResetFedRows(w_, p_) : ResetEdRows(w_, p_)) != kHTOk) return Fail();
    reset_ = true;
    return true;
  }
  reset_ = false;
  if (span->start > 0) span->start -= 8, span->byteOffset -= 8 * step_;
  const bool black = w_->inkSet != kHTInkColour, colour = w_->inkSet != kHTInkBlack;
  const auto clear_colour = spacing ? ClearColourSpanFed : ClearColourSpanEd;
  const auto clear_black = spacing ? ClearKSpanFed : ClearKSpanEd;
  if (colour && clear_colour(w_, span->start, span->end, 0, prev_end_, p_) != kHTOk) return Fail();
  if (black && clear_black(w_, span->start, span->end, 0, prev_end_, p_) != kHTOk) return Fail();
  prev_end_ = span->end;
  return true;
}

bool Band::OutputRow(const RowSpan& span, bool blank) {
  THTWorld& w = *w_;
  THTBandTables& bt = w.bandTables;
  THTRaster* raster = nullptr;
  if (!w.callbacks.GetCVRaster || w.callbacks.GetCVRaster(&raster, p_) != kHTOk || !raster) return Fail();
  w.raster = raster;
  if (blank) {
    std::fill(bt.prevInput, bt.prevInput + 3, nullptr);
  } else {
    SetMatrixRows(w_, matrix_, w.work.pageRow);
    bt.spanWidth = static_cast<uint16_t>(span.end - span.start);
    bt.inputRow = input_;
    bt.spanByteOffset = span.byteOffset;
    bt.spanPixel = span.start;
    PositionRows(w_, span.start);
    // Timed apart when the diagnostics ask for it.
    const THTDiagnostics* d = w.diagnostics;
    const bool timed = d && d->timingOn;
    if (timed) StopwatchStart(d->pixelWatch);
    const int32_t generated = GeneratePixels(w_, p_);
    if (timed) StopwatchStop(d->pixelWatch);
    if (generated != kHTOk) return Fail();
    if (timed) StopwatchStart(d->ditherWatch);
    SetUpDitherContexts(w_, p_);
    DitherRow(w_, p_);
    if (timed) StopwatchStop(d->ditherWatch);
  }
  if (!Send()) return false;
  ++w.work.pageRow;
  return true;
}

// Hands the row back. When the engine may yield meanwhile, the tables are
// unlocked around it (they may move) and locked again after.
bool Band::Send() {
  const HTCBTABLE& cb = w_->callbacks;
  if (!cb.SendCVRaster) return Fail();
  const bool yield = cb.SendRasterMayYield && cb.SendRasterMayYield(p_) != 0;
  if (yield && lock_.Unlock() != kHTOk) return Fail();
  sent_ = cb.SendCVRaster(w_->raster, p_);
  if (sent_ < 0) return false;
  if (yield) {
    if (lock_.Lock() != kHTOk) return Fail();
    matrix_ = MatrixHeader::Of(lock_.matrix());
  }
  return true;
}

}  // namespace

}  // namespace dotscrn

int32_t HTHalfToneBand(THTWorld* w, uint32_t rows, void* context) {
  return Guarded([&] {
    if (!w || (w->pageState != kHTOpen && !w->configurationApplied)) return kHTError;
    return dotscrn::Band(w, context).Run(rows);
  });
}

int32_t HTSkipWhiteSpace(THTWorld* w, uint32_t rows, void*) {
  return Guarded([&] {
    if (!w || w->pageState != kHTOpen) return kHTError;
    if (rows == 0) return kHTOk;
    w->work.pageRow += rows;
    const int32_t algorithm = w->configuration.algorithm;
    if (!dotscrn::Diffusing(algorithm)) return kHTOk;
    // The diffusion state starts afresh after the gap: every error row
    // cleared whole, guards included, and every distance row as far from
    // any dot as it goes, as at the start of a page.
    const bool spacing = dotscrn::SpacingRows(algorithm);
    const uint8_t far = dotscrn::DistanceFill(algorithm);
    const bool black = w->inkSet != kHTInkColour, colour = w->inkSet != kHTInkBlack;
    const int last = w->inkSet == kHTInkSix ? 5 : 3;
    const THTConfigHandles& h = w->work.handles;
    for (int p = 0; p <= last; ++p) {
      if ((p == 0 && !black) || (p > 0 && !colour)) continue;
      const uint32_t row_bytes = p == 0 ? h.kRowBytes : h.cRowBytes;
      if (int32_t st = dotscrn::FillRow(h.errorRows[p], 0, 2 * row_bytes + 4); st != kHTOk) return st;
      if (spacing)
        if (int32_t st = dotscrn::FillRow(h.diffusionRows[p], far, row_bytes); st != kHTOk) return st;
    }
    return kHTOk;
  });
}
