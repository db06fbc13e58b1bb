#include "halftone/ht_dither.h"

#include <algorithm>

#include "halftone/ht_kernels.h"
#include "halftone/ht_random.h"

namespace dotscrn {

namespace {

// The dot-spacing and plane-pair kernels are not carried by this build;
// the dyes that would take them stay blank.
constexpr THTDitherKernel kSprings1 = nullptr;
constexpr THTDitherKernel kSpringsN = nullptr;
constexpr THTDitherKernel kSpringsFed1 = nullptr;
constexpr THTDitherKernel kSpringsFedN = nullptr;
constexpr THTPairKernel kPlanePairFed = nullptr;
constexpr THTPairKernel kPlanePairFed4 = nullptr;

// Dyes of the raster that have a context.
int DyeCount(const THTRaster* r) { return r && r->dyes && r->planes ? std::min<int>(r->dyeCount, 6) : 0; }

bool Diffusing(int32_t algorithm) {
  return algorithm == kHTErrorDiffusion || (algorithm >= kHTSprings && algorithm <= kHTPlaneDependentFED);
}

// A kind's place among the band's error and distance rows: black, cyan,
// magenta, yellow, light cyan, light magenta.
int RowIndex(int32_t kind) {
  switch (kind) {
    case kHTDyeKHigh:
      return 0;
    case kHTDyeCHigh:
      return 1;
    case kHTDyeCLow:
      return 4;
    case kHTDyeMHigh:
      return 2;
    case kHTDyeMLow:
      return 5;
    case kHTDyeYHigh:
      return 3;
    default:
      return -1;
  }
}

bool MatrixKernel(THTDitherKernel k) { return k == MatrixDither1 || k == MatrixDither2; }

// Hands a dye its raster planes: each gets the dye's span as dirty bytes,
// and the span is cut to what every plane row holds.
class PlaneDealer {
 public:
  explicit PlaneDealer(THTRaster* r) : raster_(r) {}

  // Takes `wanted` planes for a span of `width` pixels from pixel `start`;
  // answers the width the planes hold (0 when one is missing).
  uint32_t Take(int wanted, uint32_t start, uint32_t width) {
    got_ = 0;
    while (got_ < wanted && next_ < raster_->planeCount) taken_[got_++] = &raster_->planes[next_++];
    first_byte_ = start / 8;
    if (got_ < wanted) width = 0;
    for (int n = 0; n < got_; ++n) {
      const THTPlane* t = taken_[n];
      width = !t->row || t->width <= first_byte_ ? 0 : std::min<uint32_t>(width, (t->width - first_byte_) * 8u);
    }
    // A short last byte still carries dots, so it belongs to the span.
    const auto count = static_cast<uint16_t>((width + 7) / 8);
    for (int n = 0; n < got_; ++n) {
      taken_[n]->dirtyStart = static_cast<uint16_t>(first_byte_);
      taken_[n]->dirtyCount = count;
    }
    return width;
  }
  uint8_t* Row(int n) const {
    if (n >= got_) return nullptr;
    const THTPlane* t = taken_[n];
    return t->row && first_byte_ < t->width ? t->row + first_byte_ : nullptr;
  }

 private:
  THTRaster* raster_;
  uint16_t next_ = 0;
  THTPlane* taken_[6] = {};
  int got_ = 0;
  uint32_t first_byte_ = 0;
};

}  // namespace

void SelectDitherKernel(int32_t algorithm, int32_t product, uint16_t dyeCount, uint16_t levels, int32_t kind,
                        int32_t quality, THTDitherContext* c, int32_t colorHiRes4) {
  const bool multi = levels > 2;
  const bool six_ink = product == kHTZephra && dyeCount == 6;
  THTDitherKernel k = nullptr;
  switch (algorithm) {
    case kHTBayer:
    case kHTFDAC:
      k = multi ? MatrixDither2 : MatrixDither1;
      break;
    case kHTErrorDiffusion:
      k = multi ? ErrorDiffuseN : ErrorDiffuse1;
      break;
    case kHTSprings:
      if (!multi)
        k = kind == kHTDyeYHigh && !six_ink ? MatrixDither1 : kSprings1;
      else if (kind == kHTDyeYHigh || (product == kHTZephra && (kind == kHTDyeCHigh || kind == kHTDyeMHigh)))
        k = MatrixDither2;
      else
        k = kSpringsN;
      break;
    case kHTSpringsFED:
      k = multi ? kSpringsFedN : kSpringsFed1;
      break;
    case kHTPlaneDependentFED:
      if (!multi)
        k = kind == kHTDyeKHigh && quality == kHTBest ? kSpringsFed1 : ErrorDiffuse1;
      else if (kind == kHTDyeKHigh)
        k = quality == kHTBest ? kSpringsFedN : ErrorDiffuseN;
      else if (kind == kHTDyeYHigh)
        k = colorHiRes4 ? ErrorDiffuseY4 : ErrorDiffuseN;
      break;
    default:  // Cluster and IMED have no kernel
      break;
  }
  c->kernel = k;
}

void SetUpDitherContexts(THTWorld* w, void*) {
  uint32_t& rows = w->work.ditherRowCount;
  rows = rows + 1 >= 65535 ? 0 : rows + 1;
  THTRaster* r = w->raster;
  const int dyes = DyeCount(r);
  if (dyes == 0) return;
  const THTConfiguration& cfg = w->configuration;
  const THTBandTables& bt = w->bandTables;
  const bool six_ink = cfg.productType == kHTZephra && r->dyeCount == 6;
  const bool diffusing = Diffusing(cfg.algorithm);
  const int32_t pair_kinds[2] = {six_ink ? kHTDyeCLow : kHTDyeCHigh, six_ink ? kHTDyeMLow : kHTDyeMHigh};
  int pair[2] = {-1, -1};
  PlaneDealer planes(r);

  for (int i = 0; i < dyes; ++i) {
    THTDitherContext& c = w->ditherContexts[i];
    const THTDye& dye = r->dyes[i];
    const int32_t kind = dye.kind;
    c = THTDitherContext{};
    c.kind = static_cast<uint32_t>(kind);
    c.partner = kHTNoPartner;
    for (int n = 0; n < 2; ++n)
      if (kind == pair_kinds[n]) c.paired = 1, pair[n] = i;
    c.square = dye.resX == dye.resY;
    c.columnMask = bt.matrixMask;
    c.levels = dye.levels;
    c.forward = rows & 1;

    // The contone span, kept inside its row.
    const THTPlane& contone = w->planes[i];
    const uint32_t start = contone.dirtyStart;
    uint32_t width = 0;
    if (contone.row && start < contone.width) {
      width = std::min<uint32_t>(contone.dirtyCount, contone.width - start);
      c.input = contone.row + start;
    }
    c.start = static_cast<uint16_t>(start);

    const bool taller = dye.resY > r->resY;
    const int bit_planes = dye.levels > 2 ? (dye.levels == 8 ? 3 : 2) : 1;
    const int wanted = bit_planes == 1 ? (taller ? 2 : 1) : (taller ? 2 * bit_planes : bit_planes);
    width = planes.Take(wanted, start, width);
    c.width = static_cast<uint16_t>(width);
    c.skip = width == 0;
    c.out0 = planes.Row(0);
    if (bit_planes == 1) {
      if (taller) c.out1 = planes.Row(1);
    } else {
      c.out1 = planes.Row(1);
      if (bit_planes == 3) c.out2 = planes.Row(2);
      if (taller)
        for (int n = 0; n < bit_planes; ++n) c.secondRowOut[n] = planes.Row(bit_planes + n);
    }
    if (taller) {
      c.forward = 1;
      c.matrixRow2 = bt.kMatrixRow2;
    }
    if (dye.levels > 2) {
      const uint8_t* const* tables = kind == kHTDyeKHigh ? bt.kLevels : bt.cLevels;
      std::copy(tables, tables + 3, c.levelTable);
    }

    SelectDitherKernel(cfg.algorithm, cfg.productType, r->dyeCount, dye.levels, kind, cfg.printQuality, &c,
                       w->colorHiRes4);
    if (diffusing) {
      c.noise = bt.noiseTable;
      c.minLevel = kind == kHTDyeKHigh ? 3 : 4;
    }
    switch (kind) {
      case kHTDyeKHigh:
        c.matrixRow = bt.kMatrixRow, c.phase = bt.kPhase;
        break;
      case kHTDyeCHigh:
      case kHTDyeCLow:
        c.matrixRow = bt.cMatrixRow, c.phase = bt.cPhase;
        break;
      case kHTDyeMHigh:
      case kHTDyeMLow:
      case kHTDyeYHigh:
        c.matrixRow = bt.myMatrixRow, c.phase = bt.myPhase;
        break;
      default:  // the low black and low yellow inks are never dithered
        c.skip = 1;
        break;
    }
    if (const int row = RowIndex(kind); diffusing && row >= 0) {
      c.errorRow = bt.errorPos[row];
      c.fedRow = bt.diffusionPos[row];
      // Drawn for every such dye, skipped or not, so that the sequence
      // depends on the configuration alone.
      if (cfg.algorithm != kHTSprings) c.noiseOffset = static_cast<uint16_t>(NextRandom() & 0xFF);
    }
    // Black comes from the engine's own black processing unless the print
    // mode or the product uses black ink here.
    if (kind == kHTDyeKHigh && cfg.productType != kHTZephra && !w->blackEnabled) c.skip = 1;
    // A diffusion kernel without its error row (light inks whose rows this
    // configuration did not allocate) leaves the dye blank.
    if (c.kernel && !MatrixKernel(c.kernel) && (!c.errorRow || !c.noise)) c.skip = 1;
  }

  if ((cfg.algorithm == kHTSpringsFED || cfg.algorithm == kHTPlaneDependentFED) && r->dyeCount > 1 && pair[0] >= 0 &&
      pair[1] >= 0) {
    THTDitherContext& a = w->ditherContexts[pair[0]];
    THTDitherContext& b = w->ditherContexts[pair[1]];
    a.partner = static_cast<uint8_t>(pair[1]), a.partnerInput = b.input, a.partnerFedRow = b.fedRow;
    b.partner = static_cast<uint8_t>(pair[0]), b.partnerInput = a.input, b.partnerFedRow = a.fedRow;
  }
}

void DitherRow(THTWorld* w, void* p) {
  const THTRaster* r = w->raster;
  const int dyes = DyeCount(r);
  const bool pairs = w->configuration.algorithm == kHTPlaneDependentFED;
  for (int i = 0; i < dyes; ++i) {
    THTDitherContext& c = w->ditherContexts[i];
    const auto kind = static_cast<int32_t>(c.kind);
    if (pairs && kind == kHTDyeCHigh) {
      // Cyan brings its partner along; the pair has no skip or second pass.
      const THTPairKernel k = w->colorHiRes4 ? kPlanePairFed4 : kPlanePairFed;
      if (k && c.partner < dyes) k(&c, &w->ditherContexts[c.partner], p);
      continue;
    }
    if (pairs && kind == kHTDyeMHigh) continue;
    if (c.skip || !c.kernel) continue;
    c.kernel(&c, p);
    if (r->dyes[i].resY > r->resY) {
      c.forward ^= 1;
      c.secondPass = 1;
      c.kernel(&c, p);
    }
  }
}

}  // namespace dotscrn
