/*
 * Doubles a three-plane picture, turning each pixel at least two away from the edges into a 2 x 2
 * block. RefinaDouble fills flat planes at once with the centre value; for the others it makes one
 * choice per pixel from the luminance of the 3 x 3 neighbourhood: repeat the centre, use the fixed
 * interpolation, or apply the filter of the class found. The feature functions are shared with the
 * training code, so fitting and doubling compute the same numbers.
 */
#include "plugins/upscale/refina_double.h"

#include <algorithm>
#include <cmath>

namespace refina {

namespace {

// A plane whose 3 x 3 window stays this close to its centre on both sides
// is flat: red, green, blue.
constexpr int32_t kFlatLimit[kRefinaPlanes] = {25, 13, 68};
constexpr float kLowSpread = 15;
// In luminance levels, before normalising. CollectSamples has this limit and the repeat limit
// written out as 55 and 5; change them together.
constexpr float kClassSpread = 55;
constexpr int kMaxRepeats = 5;

uint8_t Clamp(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// The 5 x 5 window of one plane around (i, j), row by row from the top left.
struct Window {
  int32_t x[kTaps];
  int32_t Centre() const { return x[12]; }
  int32_t At(int dy, int dx) const { return x[5 * (dy + 2) + dx + 2]; }
};

// (i, j) must lie at least two pixels inside every edge.
Window Take(uint8_t* const* rows, int32_t i, int32_t j) {
  Window w;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) w.x[5 * (dy + 2) + dx + 2] = rows[i + dy][j + dx];
  return w;
}

bool Flat(const Window& w, int32_t limit) {
  int32_t lo = 255, hi = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      lo = std::min(lo, w.At(dy, dx));
      hi = std::max(hi, w.At(dy, dx));
    }
  const int32_t c = w.Centre();
  // Both tests are strict: with limit 13 and centre 100, neighbours from 88 to 112 are flat and
  // 113 is not.
  return hi - c < limit && c - lo < limit;
}

// Top left, top right, bottom left, bottom right.
void Interpolate(const Window& w, uint8_t out[kOutputs]) {
  // The weights sum to 1, and each output leans away from the two sides opposite its corner. With
  // centre, north, west and diagonals at 100 but east and south at 50, the top left comes near 130
  // and the bottom right near 88.
  const double c = w.Centre(), n = w.At(-1, 0), s = w.At(1, 0), west = w.At(0, -1), e = w.At(0, 1);
  const double d = w.At(-1, -1) + w.At(-1, 1) + w.At(1, -1) + w.At(1, 1);
  const double v[kOutputs] = {
      1.44 * c + 0.12 * (n + west) - 0.3 * (e + s) - 0.02 * d,
      1.44 * c + 0.12 * (n + e) - 0.3 * (west + s) - 0.02 * d,
      1.44 * c + 0.12 * (s + west) - 0.3 * (n + e) - 0.02 * d,
      1.44 * c + 0.12 * (s + e) - 0.3 * (n + west) - 0.02 * d,
  };
  for (uint32_t m = 0; m < kOutputs; ++m) out[m] = Clamp(int64_t(std::trunc(v[m])));
}

void Filter(const Model& model, uint32_t c, const Window& w, uint8_t out[kOutputs]) {
  const float* bias = model.Bias(c);
  const float* offset = model.Offsets(c);
  const float* coef = model.Coefficients(c);
  float sum[kOutputs] = {bias[0], bias[1], bias[2], bias[3]};
  for (uint32_t p = 0; p < kTaps; ++p) {
    const float x = float(w.x[p]) - offset[p];
    for (uint32_t m = 0; m < kOutputs; ++m) sum[m] += coef[p * kOutputs + m] * x;
  }
  // The sum is a change to the centre, cut towards 0 before the centre is added: 60.7 on a centre
  // of 200 makes 260, stored as 255.
  for (uint32_t m = 0; m < kOutputs; ++m) out[m] = Clamp(int64_t(std::trunc(sum[m])) + w.Centre());
}

void Put(uint8_t* const* rows, int32_t r, int32_t c, const uint8_t v[kOutputs]) {
  rows[r][c] = v[0];
  rows[r][c + 1] = v[1];
  rows[r + 1][c] = v[2];
  rows[r + 1][c + 1] = v[3];
}

bool HasPlanes(const REFINAIMAGE* img) {
  if (!img->planes) return false;
  for (int p = 0; p < kRefinaPlanes; ++p)
    if (!img->planes[p]) return false;
  return true;
}

}  // namespace

void LuminanceFeatures(const int32_t y[9], float f[kFeatures]) {
  // Index 4, the centre, is left out, so f[2] is the top right neighbour.
  static constexpr int kNeighbours[kFeatures] = {0, 1, 2, 3, 5, 6, 7, 8};
  for (uint32_t k = 0; k < kFeatures; ++k) f[k] = float(y[kNeighbours[k]] - y[4]);
}

void NormaliseFeatures(float f[kFeatures]) {
  float s = 0;
  for (uint32_t k = 0; k < kFeatures; ++k) s += f[k] * f[k];
  // s is the squared length, so a vector of length L ends with length L to the power 0.25: 16
  // becomes 2. Contrast is compressed, not removed. A zero vector stays zero instead of meeting an
  // infinite scale.
  const float scale = s > 0 ? std::pow(s, -0.375f) : 0.0f;
  for (uint32_t k = 0; k < kFeatures; ++k) f[k] *= scale;
}

int32_t RefinaDouble(const Model& model, const REFINAIMAGE* in, const REFINAIMAGE* out) {
  if (!in || !out) return kBadArgument;
  const int32_t rows = in->rows, cols = in->columns;
  // Too small for a single window: succeeds without writing, and before the planes are looked at.
  if (rows <= 4 || cols <= 4) return kOk;
  if (!HasPlanes(in) || !HasPlanes(out)) return kBadArgument;
  if (out->rows < RefinaOutputSize(rows) || out->columns < RefinaOutputSize(cols)) return kBadSize;

  uint8_t* const* src[kRefinaPlanes] = {in->planes[0], in->planes[1], in->planes[2]};
  uint8_t* const* dst[kRefinaPlanes] = {out->planes[0], out->planes[1], out->planes[2]};
  for (int32_t i = 2; i <= rows - 3; ++i) {
    for (int32_t j = 2; j <= cols - 3; ++j) {
      // The border is not carried over, so input (2, 2) lands at output (0, 0). Ten input rows
      // fill output rows 0 to 11.
      const int32_t orow = 2 * (i - 2), ocol = 2 * (j - 2);
      Window w[kRefinaPlanes];
      bool flat[kRefinaPlanes];
      bool allFlat = true;
      for (int p = 0; p < kRefinaPlanes; ++p) {
        w[p] = Take(src[p], i, j);
        flat[p] = Flat(w[p], kFlatLimit[p]);
        if (flat[p]) {
          const uint8_t c = uint8_t(w[p].Centre());
          const uint8_t same[kOutputs] = {c, c, c, c};
          Put(dst[p], orow, ocol, same);
        }
        allFlat = allFlat && flat[p];
      }
      if (allFlat) continue;

      // The weights 64, 160 and 32 add up to 256, so the shift by 8 keeps y within 0 to 255.
      int32_t y[9];
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          y[3 * (dy + 1) + dx + 1] = (64 * w[0].At(dy, dx) + 160 * w[1].At(dy, dx) + 32 * w[2].At(dy, dx)) >> 8;
      float f[kFeatures];
      LuminanceFeatures(y, f);
      // Features lie within -255 to 255, so the first one replaces both starting values.
      float hi = -300, lo = 300;
      int zeros = 0;
      for (float v : f) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
        zeros += v == 0;
      }
      // Counts the centre with the neighbours equal to it. With exactly two equal, it counts the
      // neighbours that match the top right one: a vertical line one pixel wide on an even ground
      // gives 6, over the limit.
      int repeats = zeros + 1;
      if (zeros == 2) repeats = int(std::count(f, f + kFeatures, f[2]));

      enum { kReplicate, kInterpolate, kClassFilter } how;
      int32_t c = 0;
      if (hi - lo < kLowSpread || repeats > kMaxRepeats) {
        how = kReplicate;
      } else {
        // A spread of 40 goes straight to the interpolation; one of 80 is searched, and class 0
        // still means interpolation. Normalising overwrites f, so the spread has to be taken
        // first.
        if (hi - lo >= kClassSpread) {
          NormaliseFeatures(f);
          c = RefinaClassify(f, model);
        }
        how = c != 0 ? kClassFilter : kInterpolate;
      }
      // The non-flat planes share the choice, but each is computed from its own window.
      for (int p = 0; p < kRefinaPlanes; ++p) {
        if (flat[p]) continue;
        uint8_t v[kOutputs];
        if (how == kReplicate) {
          std::fill(v, v + kOutputs, uint8_t(w[p].Centre()));
        } else if (how == kClassFilter) {
          Filter(model, uint32_t(c), w[p], v);
        } else {
          Interpolate(w[p], v);
        }
        Put(dst[p], orow, ocol, v);
      }
    }
  }
  return kOk;
}

}  // namespace refina
