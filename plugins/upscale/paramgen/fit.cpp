/*
 * Fits the doubling model to training samples: first the class means, then one linear filter per
 * class. FitMeans moves the free means and hands back the class of each sample; FitFilters needs
 * that assignment in the same sample order and writes each class's offsets, coefficients and
 * biases. The first two means must be in the model before FitMeans runs, since seeding measures
 * distances from them. A class that can't be fitted gets the weights of SetInterpolationFilter
 * instead.
 */
#include "plugins/upscale/paramgen/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace paramgen {

namespace {

using refina::kFeatures;
using refina::kOutputs;
using refina::kTaps;

// FitFilters solves for 25 weights per output: a class of 59 samples takes the interpolation, one
// of 60 is fitted.
constexpr size_t kMinSamples = 60;
constexpr double kRidge = 2.0;  // per sample, on the centred taps

// Left squared because FitMeans uses squared distances as its seeding weights.
float SquaredDistance(const float* a, const float* b) {
  float d = 0;
  for (uint32_t i = 0; i < kFeatures; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// Solves a x = b in place by Gaussian elimination with partial pivoting;
// false when a is singular.
bool Solve(std::vector<double>& a, std::vector<double>& b, size_t n) {
  // Clears the column below each diagonal entry in turn. Both a and b are overwritten, and b ends
  // up holding the solution.
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
    if (std::abs(a[pivot * n + col]) < 1e-12) return false;
    if (pivot != col) {
      for (size_t c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
      std::swap(b[col], b[pivot]);
    }
    // The pivot is the largest entry left in its column, so f stays between -1 and 1, which limits
    // rounding error.
    for (size_t r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (size_t c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  // Back substitution, last unknown first: b[c] for c > i is already solved. Testing i before
  // lowering it lets the unsigned index reach 0 without wrapping.
  for (size_t i = n; i-- > 0;) {
    double s = b[i];
    for (size_t c = i + 1; c < n; ++c) s -= a[i * n + c] * b[c];
    b[i] = s / a[i * n + i];
  }
  return true;
}

}  // namespace

void SetInterpolationFilter(refina::Model* model, uint32_t k, float offset) {
  // Output m less the centre: 0.44 centre, 0.12 on the two sides next to
  // the block's corner, -0.3 on the two opposite sides, -0.02 per diagonal.
  // The weights sum to 0, so the offsets drop out.
  float* coef = &model->coefficients[size_t{k} * kTaps * kOutputs];
  // Only nine taps are set below, so the other 16 must be cleared of what the class held before.
  std::fill(coef, coef + kTaps * kOutputs, 0.0f);
  auto set = [&](int dy, int dx, const float w[kOutputs]) {
    // Taps run row by row, each with its four outputs side by side: dy = -1, dx = 0 is tap 7, at
    // coefficients 28 to 31.
    for (uint32_t m = 0; m < kOutputs; ++m) coef[size_t(5 * (dy + 2) + dx + 2) * kOutputs + m] = w[m];
  };
  static constexpr float kCentre[] = {0.44f, 0.44f, 0.44f, 0.44f};
  static constexpr float kNorth[] = {0.12f, 0.12f, -0.3f, -0.3f};
  static constexpr float kSouth[] = {-0.3f, -0.3f, 0.12f, 0.12f};
  static constexpr float kWest[] = {0.12f, -0.3f, 0.12f, -0.3f};
  static constexpr float kEast[] = {-0.3f, 0.12f, -0.3f, 0.12f};
  static constexpr float kDiagonal[] = {-0.02f, -0.02f, -0.02f, -0.02f};
  set(0, 0, kCentre);
  set(-1, 0, kNorth);
  set(1, 0, kSouth);
  set(0, -1, kWest);
  set(0, 1, kEast);
  for (int dy : {-1, 1})
    for (int dx : {-1, 1}) set(dy, dx, kDiagonal);
  std::fill_n(&model->offsets[size_t{k} * kTaps], kTaps, offset);
  std::fill_n(&model->biases[size_t{k} * kOutputs], kOutputs, 0.0f);
}

void FitMeans(const std::vector<Sample>& samples, Random& random, int iterations, refina::Model* model,
              std::vector<int>* assignment) {
  const uint32_t k = model->classes;
  // k-means++ seeding for the free classes, from the fixed ones.
  std::vector<float> nearest(samples.size(), std::numeric_limits<float>::max());
  // Classes 0 and 1 only lower the distances; each later class is first placed on a sample, then
  // lowers them for the next.
  for (uint32_t c = 0; c < k; ++c) {
    if (c >= 2) {
      double total = 0;
      for (float d : nearest) total += d;
      // Picks a sample with a chance proportional to its distance. With distances 1, 3, 6 and a
      // draw of 0.35, pick starts at 3.5, falls to 2.5, then to -0.5, which chooses index 1. The
      // last sample is taken if rounding leaves pick above 0.
      double pick = random.Uniform() * total;
      size_t chosen = 0;
      for (; chosen + 1 < samples.size(); ++chosen) {
        pick -= nearest[chosen];
        if (pick <= 0) break;
      }
      std::copy(samples[chosen].features.begin(), samples[chosen].features.end(), &model->means[size_t{c} * kFeatures]);
    }
    for (size_t i = 0; i < samples.size(); ++i)
      nearest[i] = std::min(nearest[i], SquaredDistance(samples[i].features.data(), model->Mean(c)));
  }

  assignment->assign(samples.size(), 0);
  for (int it = 0; it < iterations; ++it) {
    std::vector<double> sums(size_t{k} * kFeatures, 0.0);
    std::vector<size_t> counts(k, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int c = refina::RefinaClassify(samples[i].features.data(), *model);
      (*assignment)[i] = c;
      ++counts[size_t(c)];
      for (uint32_t f = 0; f < kFeatures; ++f) sums[size_t(c) * kFeatures + f] += samples[i].features[f];
    }
    // A class without samples keeps its mean, which also avoids dividing by zero.
    for (uint32_t c = 2; c < k; ++c)
      if (counts[c] > 0)
        for (uint32_t f = 0; f < kFeatures; ++f)
          model->means[size_t{c} * kFeatures + f] = float(sums[size_t{c} * kFeatures + f] / double(counts[c]));
  }
  // The last round moved the means after sorting the samples, so sort again to make the assignment
  // agree with the final means.
  for (size_t i = 0; i < samples.size(); ++i)
    (*assignment)[i] = refina::RefinaClassify(samples[i].features.data(), *model);
}

void FitFilters(const std::vector<Sample>& samples, const std::vector<int>& assignment, refina::Model* model) {
  for (uint32_t c = 0; c < model->classes; ++c) {
    std::vector<const Sample*> mine;
    for (size_t i = 0; i < samples.size(); ++i)
      if (assignment[i] == int(c)) mine.push_back(&samples[i]);
    if (mine.size() < kMinSamples) {
      SetInterpolationFilter(model, c, 128.0f);
      continue;
    }
    const double n = double(mine.size());
    double meanX[kTaps] = {}, meanT[kOutputs] = {};
    for (const Sample* s : mine) {
      for (uint32_t p = 0; p < kTaps; ++p) meanX[p] += s->window[p] / n;
      for (uint32_t m = 0; m < kOutputs; ++m) meanT[m] += s->target[m] / n;
    }
    std::vector<double> a(kTaps * kTaps, 0.0);
    std::vector<double> b[kOutputs];
    for (auto& v : b) v.assign(kTaps, 0.0);
    for (const Sample* s : mine) {
      double x[kTaps];
      // Centring window and target removes the constant term from the equations; the means return
      // as offsets and biases below.
      for (uint32_t p = 0; p < kTaps; ++p) x[p] = s->window[p] - meanX[p];
      for (uint32_t p = 0; p < kTaps; ++p) {
        for (uint32_t q = 0; q < kTaps; ++q) a[p * kTaps + q] += x[p] * x[q];
        for (uint32_t m = 0; m < kOutputs; ++m) b[m][p] += x[p] * (s->target[m] - meanT[m]);
      }
    }
    // The diagonal sums squares over n samples, so the damping scales with n: 100 samples add 200.
    // It pulls the weights towards 0 and keeps the system solvable when taps vary together.
    for (uint32_t p = 0; p < kTaps; ++p) a[p * kTaps + p] += kRidge * n;
    bool solved = true;
    for (uint32_t m = 0; m < kOutputs && solved; ++m) {
      // Solve destroys its matrix, and the four outputs share this one.
      std::vector<double> copy = a;
      solved = Solve(copy, b[m], kTaps);
    }
    if (!solved) {
      SetInterpolationFilter(model, c, 128.0f);
      continue;
    }
    // Stored in the form the doubling evaluates: bias plus the sum of coefficient times (pixel -
    // offset).
    for (uint32_t p = 0; p < kTaps; ++p) {
      model->offsets[size_t{c} * kTaps + p] = float(meanX[p]);
      for (uint32_t m = 0; m < kOutputs; ++m) model->coefficients[(size_t{c} * kTaps + p) * kOutputs + m] = float(b[m][p]);
    }
    for (uint32_t m = 0; m < kOutputs; ++m) model->biases[size_t{c} * kOutputs + m] = float(meanT[m]);
  }
}

}  // namespace paramgen
