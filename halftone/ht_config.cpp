/*
 * Applies a page's configuration to the world and works out its memory need. SetConfiguration
 * first adjusts the caller's record, returns early if it matches what is applied, then runs
 * ValidateInkSet, ReleaseConfiguration, ChooseGenerator, Size and ProductStep in that order, the
 * last three reading the ink-set values that ValidateInkSet stored. Tables and blocks go into the
 * world's handles as they are taken, so ReleaseConfiguration can undo a partly finished run.
 * MemoryRequirement uses the same validation and sizing on a scratch world without allocating.
 */
#include "halftone/ht_config.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "halftone/ht_colormap.h"
#include "halftone/ht_diagnostics.h"
#include "halftone/ht_random.h"
#include "halftone/ht_table.h"
#include "halftone/ht_tables.h"

namespace dotscrn {

namespace {

constexpr uint32_t kUnsizable = 65536;
constexpr size_t kMediaTableSize = 9 * 9 * 9 * 4;

// A kind that is missing selects entry 0.
const THTDye& DyeOfKind(const THTConfiguration& c, int32_t kind) {
  for (uint16_t i = 0; i < c.dyeCount; ++i)
    if (c.dyes[i].kind == kind) return c.dyes[i];
  return c.dyes[0];
}

bool PrintableResolution(const THTDye& d, bool allow1200) {
  static constexpr uint16_t kPairs[5][2] = {{300, 300}, {600, 300}, {600, 600}, {1200, 600}, {1200, 1200}};
  // Without allow1200 only the first three pairs count. Pairs are ordered, so 600 by 300 passes
  // and 300 by 600 does not.
  for (int n = 0; n < (allow1200 ? 5 : 3); ++n)
    if (d.resX == kPairs[n][0] && d.resY == kPairs[n][1]) return true;
  return false;
}

// A non-zero exact multiple of the input resolution.
bool Scale(uint16_t res, uint16_t input, uint16_t* scale) {
  // The test on input guards the remainder against division by zero. Resolution 600 at input 300
  // gives scale 2; at input 400 it is refused.
  if (res == 0 || input == 0 || res % input != 0) return false;
  *scale = static_cast<uint16_t>(res / input);
  return true;
}

bool ScalesOf(const THTDye& d, const THTConfiguration& c, uint16_t* sx, uint16_t* sy) {
  return Scale(d.resX, c.inputResX, sx) && Scale(d.resY, c.inputResY, sy);
}

bool SameAcross(const THTConfiguration& c, std::initializer_list<int32_t> kinds) {
  const uint16_t x = DyeOfKind(c, *kinds.begin()).resX;
  return std::all_of(kinds.begin(), kinds.end(), [&](int32_t k) { return DyeOfKind(c, k).resX == x; });
}

bool SameAsApplied(const THTWorld& w, const THTConfiguration& c) {
  const THTConfiguration& a = w.configuration;
  if (a.inputFormat != c.inputFormat || a.inputResX != c.inputResX || a.inputResY != c.inputResY ||
      a.maxInputWidth != c.maxInputWidth || a.algorithm != c.algorithm || a.mediaType != c.mediaType ||
      a.productType != c.productType || a.printQuality != c.printQuality || a.dyeCount != c.dyeCount ||
      a.intensitySlider != c.intensitySlider || a.grayscale != c.grayscale)
    return false;
  // Dye kinds are not compared.
  for (uint16_t i = 0; i < c.dyeCount; ++i) {
    // Compared with the copy made when the configuration was applied, not with the earlier
    // caller's record.
    const THTDye& x = w.appliedDyes[i];
    const THTDye& y = c.dyes[i];
    if (x.levels != y.levels || x.resX != y.resX || x.resY != y.resY) return false;
  }
  return true;
}

// ---- sizing ----

class Sizer {
 public:
  // Each step adds to bytes before it allocates, so the count is the same in both modes as long as
  // no step fails.
  Sizer(THTWorld* w, bool allocate) : h_(w->work.handles), allocate_(allocate) {}
  uint64_t bytes = 0;

  // A plane-row buffer: allocated zeroed (locked once to clear it).
  bool PlaneRow(int plane, uint32_t size) {
    bytes += size;
    if (!allocate_) return true;
    if (AllocBlock(size, &h_.planeRows[plane]) != kCSOk) return false;
    ScopedLock lock;
    if (lock.Lock(h_.planeRows[plane]) != kHTOk) return false;
    std::memset(lock.bytes(), 0, size);
    return lock.Unlock() == kCSOk;
  }
  // Error and diffusion rows are cleared by the page's first band.
  bool Row(CSMemObject* slot, uint32_t size) {
    bytes += size;
    return !allocate_ || AllocBlock(size, slot) == kCSOk;
  }
  bool Matrix(uint32_t id, uint32_t counted) {
    bytes += counted;
    return !allocate_ || LoadMatrix(id, &h_.thresholdMatrix) == kHTOk;
  }
  bool Noise(uint32_t id) {
    bytes += kDiffusionTablesSize;
    return !allocate_ || LoadTable(id, kDiffusionTablesSize, &h_.noiseTable) == kHTOk;
  }

 private:
  THTConfigHandles& h_;
  bool allocate_;
};

// Adds up the work buffers and, with allocate, allocates them. False when
// the configuration cannot be sized (an allocation failing, or an algorithm
// without kernels).
bool Size(THTWorld* w, const THTConfiguration& c, bool allocate, uint32_t* out) {
  THTConfigHandles& h = w->work.handles;
  const uint32_t wk = uint32_t(w->kScaleX) * c.maxInputWidth;
  const uint32_t wc = uint32_t(w->cScaleX) * c.maxInputWidth;
  // One byte per output pixel: 2400 input pixels at scale 2 give rows of 4800 bytes. These fields
  // are written even when nothing is allocated, which is why MemoryRequirement passes a scratch
  // world.
  h.kRowBytes = wk;
  h.cRowBytes = wc;
  const bool black = w->inkSet != kHTInkColour, colour = w->inkSet != kHTInkBlack, six = w->inkSet == kHTInkSix;
  Sizer s(w, allocate);
  bool ok = true;
  switch (w->inkSet) {
    case kHTInkBlack:
      ok = s.PlaneRow(0, wk);
      break;
    case kHTInkColour:
      for (int p = 0; p < 3 && ok; ++p) ok = s.PlaneRow(p, wc);
      break;
    case kHTInkFour:
      ok = s.PlaneRow(0, wk);
      for (int p = 1; p <= 3 && ok; ++p) ok = s.PlaneRow(p, wc);
      break;
    default:
      ok = s.PlaneRow(0, wk);
      for (int p = 1; p <= 5 && ok; ++p) ok = s.PlaneRow(p, wc);
      break;
  }
  const int colour_planes = six ? 5 : 3;
  switch (c.algorithm) {
    case kHTBayer:
      ok = ok && s.Matrix(kResBayer, kBayerSize);
      break;
    case kHTErrorDiffusion:
      ok = ok && s.Matrix(kResBlueNoise, kBlueNoiseSize) && s.Noise(kResFedTables);
      // Two bytes per output pixel and four more: a row of 4800 pixels takes 9604.
      if (black) ok = ok && s.Row(&h.errorRows[0], 2 * wk + 4);
      if (colour)
        for (int p = 1; p <= 3; ++p) ok = ok && s.Row(&h.errorRows[p], 2 * wc + 4);
      // Rows 4 and 5 are taken here only for kHTZephra with six inks; the dot-spacing algorithms
      // take them for any six-ink product.
      if (c.productType == kHTZephra && six)
        for (int p = 4; p <= 5; ++p) ok = ok && s.Row(&h.errorRows[p], 2 * wc + 4);
      break;
    // SetConfiguration refuses kHTFDAC and kHTSprings before it gets to Size, so their cases
    // matter only to MemoryRequirement.
    case kHTFDAC:
      ok = ok && s.Matrix(kResMatrix101, kBlueNoiseSize);
      break;
    case kHTSprings:
    case kHTSpringsFED:
    case kHTPlaneDependentFED:
      if (c.algorithm == kHTSprings)
        ok = ok && s.Matrix(kResMatrix101, kBlueNoiseSize) && s.Noise(kResSpringsTables);
      else
        ok = ok && s.Matrix(kResBlueNoise, kBlueNoiseSize) && s.Noise(kResFedTables);
      if (black) ok = ok && s.Row(&h.diffusionRows[0], wk + 1) && s.Row(&h.errorRows[0], 2 * wk + 4);
      if (colour)
        for (int p = 1; p <= colour_planes; ++p)
          ok = ok && s.Row(&h.diffusionRows[p], wc + 1) && s.Row(&h.errorRows[p], 2 * wc + 4);
      break;
    case kHTCluster:
    case kHTIMED:
    case 8:
      ok = false;
      break;
    default:  // codes above 8: nothing to size
      break;
  }
  // The palette is 256 entries of four bytes inside the world, so it is counted but not allocated.
  if (c.inputFormat == kHTInputIndex8) s.bytes += 1024;  // the palette
  *out = static_cast<uint32_t>(std::min<uint64_t>(s.bytes, UINT32_MAX));
  // Frees what the earlier steps took, so SetConfiguration can simply return when Size fails.
  if (!ok && allocate) ReleaseConfiguration(w);
  return ok;
}

// ---- product steps ----

int32_t LoadLevels(CVResource* slots, std::initializer_list<uint32_t> ids) {
  // Tables fill consecutive slots in list order. On a failure those already loaded stay in their
  // slots for ReleaseConfiguration.
  CVResource* slot = slots;
  for (uint32_t id : ids)
    if (int32_t st = LoadTable(id, kLevelTableSize, slot++); st != kHTOk) return st;
  return kHTOk;
}

// Level tables of products 7, 10 and 12.
int32_t AnisoLevels(THTWorld* w) {
  THTConfigHandles& h = w->work.handles;
  if (w->inkSet != kHTInkColour && w->kAniso)
    if (int32_t st = LoadLevels(h.kLevels, {153, 152}); st != kHTOk) return st;
  if (w->inkSet != kHTInkBlack && w->cAniso)
    if (int32_t st = LoadLevels(h.cLevels, {251, 250}); st != kHTOk) return st;
  return kHTOk;
}

int32_t ColourLevelsByCount(THTWorld* w) {
  THTConfigHandles& h = w->work.handles;
  // Three levels take two tables; any other count takes three. The kHTOstrel and kHTOstrelPlus
  // branch calls this without testing the count.
  if (w->cLevels == 3) return LoadLevels(h.cLevels, {753, 754});
  return LoadLevels(h.cLevels, {755, 756, 757});
}

// Print-mode records by quality (Best, Normal) and media slot; any other
// quality prints plain paper (media 0) only, with its own record.
struct RecordChoice {
  uint32_t best[5];
  uint32_t normal[5];
  uint32_t other;
  bool photo_slots;  // slots 0, 2, 3/5/9, 4/6, 8 instead of 0, 2, 3/5/9, 4, 6
};

// Returns the index into a RecordChoice row, or -1 for media the product refuses. Media 6 has slot
// 4 to itself without photo_slots, but shares slot 3 with media 4 when it is set, which leaves
// slot 4 for media 8.
int MediaSlot(int32_t media, bool photo_slots) {
  switch (media) {
    case 0:
      return 0;
    case 2:
      return 1;
    case 3:
    case 5:
    case 9:
      return 2;
    case 4:
      return 3;
    case 6:
      return photo_slots ? 3 : 4;
    case 8:
      return photo_slots ? 4 : -1;
    default:
      return -1;
  }
}

int32_t ChosenRecord(const RecordChoice& r, const THTConfiguration& c, uint32_t* id) {
  if (c.printQuality != kHTBest && c.printQuality != kHTNormal) {
    if (c.mediaType != kHTMediaPlain) return kHTError;
    *id = r.other;
    return kHTOk;
  }
  int slot = MediaSlot(c.mediaType, r.photo_slots);
  // For kBrannock, media 4 is slot 3, so Best picks record 459 and Normal 458.
  if (slot < 0) return kHTError;
  *id = c.printQuality == kHTBest ? r.best[slot] : r.normal[slot];
  return kHTOk;
}

constexpr RecordChoice kBrannock = {{453, 455, 461, 459, 457}, {452, 454, 460, 458, 456}, 451, false};
constexpr RecordChoice kDunmere = {{466, 468, 473, 472, 470}, {465, 467, 473, 471, 469}, 464, false};
constexpr RecordChoice kQuenby = {{479, 481, 487, 485, 483}, {478, 480, 486, 484, 482}, 477, false};
constexpr RecordChoice kHalvorn = {{492, 494, 499, 498, 496}, {491, 493, 499, 497, 495}, 490, false};
constexpr RecordChoice kOstrel = {{505, 507, 513, 511, 509}, {504, 506, 512, 510, 508}, 503, true};
constexpr RecordChoice kSablewick = {{516, 518, 524, 522, 520}, {515, 517, 523, 521, 519}, 514, true};

// The one record of the early products: any media but Old Special.
int32_t GeneralRecord(const THTConfiguration& c, uint32_t* id) {
  // Passes 0 and 2 to 9; media 1, negative codes and codes above 9 are refused.
  if (c.mediaType != 0 && (c.mediaType < 2 || c.mediaType > 9)) return kHTError;
  *id = 450;
  return kHTOk;
}

// Apart from the early returns, a product first loads its level tables, then picks one print-mode
// record, from which LoadPrintMode builds the colour map. choice stays null for products that use
// the general record. Levels, resolutions and ink set must already be in the world.
int32_t ProductStep(THTWorld* w, const THTConfiguration& c) {
  THTConfigHandles& h = w->work.handles;
  const bool k_aniso = w->kAniso != 0, c_aniso = w->cAniso != 0;
  int32_t st = kHTOk;
  uint32_t record = 0;
  const RecordChoice* choice = nullptr;
  switch (c.productType) {
    case kHTMonoBV:
    case kHTOnePenBV:
    case kHTTwoPenBV:
      // These products take no level tables, print-mode record or colour map.
      return kHTOk;
    case kHTMonoBrisk:
      if (k_aniso) st = LoadLevels(h.kLevels, {151, 150});
      break;
    case kHTColorBrisk:
      if (w->inkSet != kHTInkColour && k_aniso) st = LoadLevels(h.kLevels, {151, 150});
      break;
    case kHTLunt:
      if (w->inkSet == kHTInkBlack && k_aniso) st = LoadLevels(h.kLevels, {151, 150});
      break;
    case kHTOnePCCastellan:
      if (w->inkSet != kHTInkBlack) {
        if (c_aniso) st = LoadLevels(h.cLevels, {251, 250});
      } else if (k_aniso) {
        st = LoadLevels(h.kLevels, {153, 152});
      }
      break;
    case kHTTwoPCCastellan:
    case kHTVantry:
      st = AnisoLevels(w);
      break;
    case kHTZephra:
      // No print-mode record is loaded on this path, so there is no colour map; six-ink palettes
      // hold plain colours and do not need one.
      return ZephraStep(w, c);
    case kHTBrannock:
    case kHTDunmere:
      if ((w->inkSet == kHTInkBlack || w->inkSet == kHTInkFour) && w->kLevels == 4)
        st = LoadLevels(h.kLevels, {750, 751, 752});
      if (st == kHTOk && w->inkSet == kHTInkFour && (w->cLevels == 3 || w->cLevels == 4)) st = ColourLevelsByCount(w);
      choice = c.productType == kHTBrannock ? &kBrannock : &kDunmere;
      break;
    case kHTQuenby:
    case kHTHalvorn:
      if (w->inkSet != kHTInkBlack && w->cResX == 300 && w->cResY == 300 && (w->cLevels == 3 || w->cLevels == 4))
        st = ColourLevelsByCount(w);
      choice = c.productType == kHTQuenby ? &kQuenby : &kHalvorn;
      break;
    case kHTOstrel:
    case kHTOstrelPlus:
    case kHTSablewick:
      if ((w->inkSet == kHTInkBlack || w->inkSet == kHTInkFour) && w->kResX == 300 && w->kLevels == 4)
        st = LoadLevels(h.kLevels, {750, 751, 752});
      if (st == kHTOk && w->inkSet == kHTInkFour) {
        // kHTSablewick goes by resolution: 300 by 300 chooses by level count, 600 by 600 takes
        // three tables whatever the count, and anything else takes none.
        if (c.productType != kHTSablewick)
          st = ColourLevelsByCount(w);
        else if (w->cResX == 300 && w->cResY == 300)
          st = ColourLevelsByCount(w);
        else if (w->cResX == 600 && w->cResY == 600)
          st = LoadLevels(h.cLevels, {755, 756, 757});
      }
      choice = c.productType == kHTSablewick ? &kSablewick : &kOstrel;
      break;
    default:  // 14, 15 and codes above 18
      return kHTError;
  }
  if (st != kHTOk) return st;
  st = choice ? ChosenRecord(*choice, c, &record) : GeneralRecord(c, &record);
  if (st != kHTOk) return st;
  return LoadPrintMode(w, c, record);
}

void ChooseGenerator(THTWorld* w, const THTConfiguration& c) {
  const bool six = w->inkSet == kHTInkSix;
  switch (c.inputFormat) {
    case kHTInputChunky:
      // Six inks come first, whatever the processor. The direct generator depends on the same
      // format and processor test that makes LoadPrintMode skip the colour cache, so the two
      // conditions must change together.
      w->pixelGenerator = six ? kHTGenSixInk : w->sysArch == kArchPentiumMMX ? kHTGenChunkyDirect : kHTGenChunky;
      break;
    case kHTInputRGB32:
      w->pixelGenerator = six ? kHTGenSixInk : kHTGen32;
      break;
    case kHTInputIndex8:
      w->pixelGenerator = six ? kHTGenSixInk : kHTGenIndexed;
      break;
    default:
      w->pixelGenerator = kHTGenNone;
      break;
  }
}

}  // namespace

bool ValidateInkSet(THTWorld* w, const THTConfiguration& c) {
  if (c.dyeCount != 1 && c.dyeCount != 4 && c.dyeCount != 6) return false;
  const THTDye& k = DyeOfKind(c, kHTDyeKHigh);
  const THTDye& cy = DyeOfKind(c, kHTDyeCHigh);
  w->kLevels = k.levels, w->kResX = k.resX, w->kResY = k.resY;
  w->cLevels = cy.levels, w->cResX = cy.resX, w->cResY = cy.resY;
  w->kAniso = k.resX != k.resY;
  w->cAniso = cy.resX != cy.resY;
  // Inks that are absent keep scale 0, which makes Size work out a zero row width for them.
  w->kScaleX = w->kScaleY = w->cScaleX = w->cScaleY = 0;
  bool ok = false;
  switch (c.dyeCount) {
    case 1:
      ok = PrintableResolution(k, true) && ScalesOf(k, c, &w->kScaleX, &w->kScaleY);
      // With one dye both lookups gave entry 0, so a 600 by 300 black dye would otherwise mark the
      // colour planes as uneven too.
      w->cAniso = 0;
      w->inkSet = kHTInkBlack;
      break;
    case 4:
      // Colour may not be finer than black in either direction. Black 600 by 600 with colour 300
      // by 300 at input 300 gives scales 2 and 1, the taller case of SetMatrixRows.
      ok = SameAcross(c, {kHTDyeCHigh, kHTDyeMHigh, kHTDyeYHigh}) && PrintableResolution(k, true) &&
           PrintableResolution(cy, true) && ScalesOf(k, c, &w->kScaleX, &w->kScaleY) &&
           ScalesOf(cy, c, &w->cScaleX, &w->cScaleY) && w->cScaleX <= w->kScaleX && w->cScaleY <= w->kScaleY;
      w->inkSet = kHTInkFour;
      break;
    case 6:
      // Six inks stop at 600 by 600, and black need not be at least as fine as the colours.
      ok = SameAcross(c, {kHTDyeCHigh, kHTDyeCLow, kHTDyeMHigh, kHTDyeMLow, kHTDyeYHigh}) &&
           PrintableResolution(k, false) && PrintableResolution(cy, false) &&
           ScalesOf(k, c, &w->kScaleX, &w->kScaleY) && ScalesOf(cy, c, &w->cScaleX, &w->cScaleY);
      w->inkSet = kHTInkSix;
      break;
  }
  if (!ok) return false;
  w->sysArch = CVSystemArchitecture();
  w->colorHiRes4 = w->cResX == 600 && w->cResY == 600 && w->cLevels == 4;
  return true;
}

int32_t ReleaseConfiguration(THTWorld* w) {
  THTConfigHandles& h = w->work.handles;
  int32_t last = kHTOk;
  // A failed free does not stop the rest, so as much as possible is given back.
  auto note = [&](int32_t st) {
    if (st != 0) last = st;
  };
  note(FreeTable(&h.thresholdMatrix));
  for (CVResource& r : h.kLevels) note(FreeTable(&r));
  for (CVResource& r : h.cLevels) note(FreeTable(&r));
  note(FreeTable(&h.interpOffsets));
  note(FreeBlock(&h.colorCache));
  note(FreeBlock(&h.colorMap));
  for (CVResource& r : h.unused) note(FreeTable(&r));
  for (CVResource& r : h.mediaTables) note(FreeTable(&r));
  for (CSMemObject& m : h.planeRows) note(FreeBlock(&m));
  note(FreeTable(&h.noiseTable));
  for (CSMemObject& m : h.diffusionRows) note(FreeBlock(&m));
  for (CSMemObject& m : h.errorRows) note(FreeBlock(&m));
  // The palette may have been worked out from the colour map freed above, so it must not stay
  // marked as fetched.
  w->paletteState = 0;
  w->configurationApplied = 0;
  return last;
}

int32_t ZephraStep(THTWorld* w, const THTConfiguration& c) {
  if (int32_t st = AnisoLevels(w); st != kHTOk) return st;
  uint32_t first = 0;
  switch (c.mediaType) {
    case 0:
      first = 172;
      break;
    case 2:
      first = 174;
      break;
    case 3:
    case 5:
      first = 176;
      break;
    case 4:
    case 6:
      first = 170;
      break;
    case 7:
      first = 178;
      break;
    case 8:
      first = 180;
      break;
    default:
      return kHTError;
  }
  THTConfigHandles& h = w->work.handles;
  // The media tables come in pairs of consecutive ids: media 3 loads 176 and 177.
  if (int32_t st = LoadTable(first, kMediaTableSize, &h.mediaTables[0]); st != kHTOk) return st;
  return LoadTable(first + 1, kMediaTableSize, &h.mediaTables[1]);
}

int32_t SetConfiguration(THTWorld* w, THTConfiguration* c) {
  // The changes to the record come before the comparison, so a caller passing the same unadjusted
  // record again still matches the applied one.
  if (c->productType == kHTZephra && c->dyeCount != 6) c->productType = kHTVantry;
  if (c->dyeCount == 1) c->grayscale = 1;
  if (c->algorithm == kHTFDAC || c->algorithm == kHTSprings) {
    ReleaseConfiguration(w);
    return kHTError;
  }
  // One such dye is enough: 300 by 300 with two or three levels on any of the four moves the whole
  // page to kHTErrorDiffusion.
  if (c->algorithm == kHTPlaneDependentFED && c->dyeCount == 4)
    for (int i = 0; i < 4; ++i) {
      const THTDye& d = c->dyes[i];
      if (d.resX == 300 && d.resY == 300 && (d.levels == 2 || d.levels == 3)) {
        c->algorithm = kHTErrorDiffusion;
        break;
      }
    }
  if (c->algorithm == kHTPlaneDependentFED && c->dyeCount == 1) {
    ReleaseConfiguration(w);
    return kHTError;
  }
  if (w->configurationApplied == 1) {
    // Tables, palette and random sequence all carry on unchanged here.
    if (SameAsApplied(*w, *c)) return kHTOk;
    ReleaseConfiguration(w);
  }
  // Restarting from the same seed means that what the generator gives next does not depend on
  // earlier pages.
  SeedRandom(1);
  const bool valid = ValidateInkSet(w, *c);
  // Written before the result is tested, so configurations that fail validation are dumped too.
  if (w->diagnostics && w->diagnostics->dumpOn) WriteConfigurationDump(w->diagnostics, *c, CVSystemArchitecture());
  if (!valid) {
    ReleaseConfiguration(w);
    return kHTError;
  }
  // Nothing is held here any more; a step run on its own may have left
  // tables behind, so free before clearing.
  ReleaseConfiguration(w);
  w->work = THTConfigState{};
  ChooseGenerator(w, *c);
  if (w->pixelGenerator == kHTGenNone) return kHTError;
  uint32_t bytes = 0;
  if (!Size(w, *c, true, &bytes)) return kHTError;
  if (int32_t st = ProductStep(w, *c); st < 0) {
    ReleaseConfiguration(w);
    return st;
  }
  // Recorded only once the steps above have succeeded, so SameAsApplied compares with a complete
  // configuration.
  w->configuration = *c;
  std::memcpy(w->appliedDyes, c->dyes, sizeof(THTDye) * c->dyeCount);
  w->configurationApplied = 1;
  return kHTOk;
}

uint32_t MemoryRequirement(const THTConfiguration& c) {
  THTWorld scratch{};
  uint32_t bytes = 0;
  // The scratch world takes the values both calls write, so a configuration in use is not
  // disturbed. Algorithms that Size refuses, such as kHTCluster, give 65536.
  if (!ValidateInkSet(&scratch, c) || !Size(&scratch, c, false, &bytes)) return kUnsizable;
  return bytes;
}

}  // namespace dotscrn
