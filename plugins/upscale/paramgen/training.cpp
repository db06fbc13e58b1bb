/*
 * Makes the training data for the model from random grey shapes. MakePictures draws a shape and
 * renders it at high resolution; CollectSamples halves each picture, skips the neighbourhoods that
 * the doubling would not classify, and pairs each remaining window with the four original pixels
 * it should give back. The randomness comes from the caller's generator alone, so the order of
 * draws decides the pictures.
 */
#include "plugins/upscale/paramgen/training.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "plugins/upscale/refina_double.h"

namespace paramgen {

namespace {

using Shape = std::function<double(double x, double y)>;

// The mean of 3 x 3 sub-samples of the shape over each pixel.
Picture Render(int size, const Shape& shape) {
  Picture p;
  p.width = p.height = size;
  p.pixels.resize(size_t(size) * size_t(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Sub-samples lie at 1/6, 1/2 and 5/6 of the pixel each way. A pixel with three of them at
      // 200 and six at 50 becomes 900 / 9 = 100.
      double sum = 0;
      for (int sy = 0; sy < 3; ++sy)
        for (int sx = 0; sx < 3; ++sx) sum += shape(x + (sx + 0.5) / 3, y + (sy + 0.5) / 3);
      p.pixels[size_t(y) * size_t(size) + size_t(x)] = uint8_t(std::clamp(std::lround(sum / 9), 0l, 255l));
    }
  return p;
}

// Two levels at least 60 apart.
void Levels(Random& r, double* a, double* b) {
  do {
    *a = r.Uniform(0, 255);
    *b = r.Uniform(0, 255);
  } while (std::abs(*a - *b) < 60);
}

// Draws all parameters before returning, and the shape captures them by value because it outlives
// this call. An added or reordered draw changes the pictures that follow.
Shape RandomShape(Random& r, int size) {
  const double cx = size * r.Uniform(0.3, 0.7), cy = size * r.Uniform(0.3, 0.7);
  const double angle = r.Uniform(0, std::numbers::pi);
  const double nx = std::cos(angle), ny = std::sin(angle);
  double a, b;
  Levels(r, &a, &b);
  // The upper bound is inclusive: 6 reaches the default case, so a new kind needs a wider range as
  // well as a case.
  switch (r.Int(0, 6)) {
    case 0:  // straight edge
      // (nx, ny) has length 1, so this is the signed distance in pixels from a line through (cx,
      // cy).
      return [=](double x, double y) { return (x - cx) * nx + (y - cy) * ny > 0 ? a : b; };
    case 1: {  // bar
      const double half = r.Uniform(0.5, 3);
      return [=](double x, double y) { return std::abs((x - cx) * nx + (y - cy) * ny) < half ? a : b; };
    }
    case 2: {  // disc
      const double radius = r.Uniform(3, size * 0.4);
      return [=](double x, double y) { return std::hypot(x - cx, y - cy) < radius ? a : b; };
    }
    case 3: {  // wedge
      const double opening = r.Uniform(0.3, 2.5);
      const double mx = std::cos(angle + opening), my = std::sin(angle + opening);
      // Level a fills the overlap of two half-planes, a sector of `opening` radians with its tip
      // at (cx, cy). This works only for openings below pi.
      return [=](double x, double y) {
        return (x - cx) * ny - (y - cy) * nx > 0 && (x - cx) * my - (y - cy) * mx < 0 ? a : b;
      };
    }
    case 4: {  // stripes, square or smooth
      const double period = r.Uniform(3, 16);
      const bool square = r.Int(0, 1) == 1;
      return [=](double x, double y) {
        const double s = std::sin(2 * std::numbers::pi * ((x - cx) * nx + (y - cy) * ny) / period);
        return square ? (s > 0 ? a : b) : (a + b) / 2 + (a - b) / 2 * s;
      };
    }
    case 5: {  // checker
      const double cell = r.Uniform(2, 9);
      return [=](double x, double y) {
        // Floor, not truncation: truncating would merge the cells on both sides of 0 into one of
        // double width.
        const long u = std::lround(std::floor(((x - cx) * nx + (y - cy) * ny) / cell));
        const long v = std::lround(std::floor(((y - cy) * nx - (x - cx) * ny) / cell));
        return ((u + v) & 1) ? a : b;
      };
    }
    default: {  // smooth texture: random levels on a coarse grid
      const int cell = r.Int(2, 6);
      // One entry for the part cell at the end and one for the right or lower neighbour: size 64
      // with cell 6 gives 12, and ix + 1 reaches 11 at most.
      const int n = size / cell + 2;
      std::vector<double> grid(size_t(n) * size_t(n));
      for (double& g : grid) g = r.Uniform(0, 255);
      return [=](double x, double y) {
        const double gx = x / cell, gy = y / cell;
        const int ix = int(gx), iy = int(gy);
        const double fx = gx - ix, fy = gy - iy;
        auto at = [&](int yy, int xx) { return grid[size_t(std::min(yy, n - 1)) * size_t(n) + size_t(std::min(xx, n - 1))]; };
        // Bilinear: blends along x in the two grid rows, then between the rows.
        return (at(iy, ix) * (1 - fx) + at(iy, ix + 1) * fx) * (1 - fy) + (at(iy + 1, ix) * (1 - fx) + at(iy + 1, ix + 1) * fx) * fy;
      };
    }
  }
}

}  // namespace

std::vector<Picture> MakePictures(Random& random, int count, int size) {
  std::vector<Picture> pictures;
  pictures.reserve(size_t(count));
  for (int i = 0; i < count; ++i) pictures.push_back(Render(size, RandomShape(random, size)));
  return pictures;
}

Picture Halve(const Picture& high) {
  Picture low;
  // An odd last row or column is dropped: width 7 gives 3.
  low.width = high.width / 2;
  low.height = high.height / 2;
  low.pixels.resize(size_t(low.width) * size_t(low.height));
  for (int y = 0; y < low.height; ++y)
    for (int x = 0; x < low.width; ++x) {
      const int sum = high.At(2 * y, 2 * x) + high.At(2 * y, 2 * x + 1) + high.At(2 * y + 1, 2 * x) +
                      high.At(2 * y + 1, 2 * x + 1);
      // Adding 2 rounds to nearest: 10, 11, 11, 11 sum to 43 and give 45 / 4 = 11.
      low.pixels[size_t(y) * size_t(low.width) + size_t(x)] = uint8_t((sum + 2) / 4);
    }
  return low;
}

std::vector<Sample> CollectSamples(const std::vector<Picture>& high) {
  std::vector<Sample> samples;
  for (const Picture& h : high) {
    const Picture low = Halve(h);
    // The 5 x 5 window needs two pixels on every side, so a halved picture under 5 pixels either
    // way yields no samples.
    for (int i = 2; i <= low.height - 3; ++i)
      for (int j = 2; j <= low.width - 3; ++j) {
        // A grey picture's luminance is the picture itself.
        int32_t y[9];
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) y[3 * (dy + 1) + dx + 1] = low.At(i + dy, j + dx);
        Sample s;
        refina::LuminanceFeatures(y, s.features.data());
        const auto [lo, hi] = std::minmax_element(s.features.begin(), s.features.end());
        // These tests must match the ones RefinaDouble makes before its class search, or the model
        // is fitted to neighbourhoods it won't meet. They come before normalising because 55 is in
        // grey levels.
        const int zeros = int(std::count(s.features.begin(), s.features.end(), 0.0f));
        const int repeats = zeros == 2 ? int(std::count(s.features.begin(), s.features.end(), s.features[2])) : zeros + 1;
        if (*hi - *lo < 55 || repeats > 5) continue;
        refina::NormaliseFeatures(s.features.data());
        const int c = low.At(i, j);
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) s.window[size_t(5 * (dy + 2) + dx + 2)] = low.At(i + dy, j + dx);
        // Differences from the centre, because Filter adds the centre back to its result.
        s.target = {float(h.At(2 * i, 2 * j) - c), float(h.At(2 * i, 2 * j + 1) - c),
                    float(h.At(2 * i + 1, 2 * j) - c), float(h.At(2 * i + 1, 2 * j + 1) - c)};
        samples.push_back(s);
      }
  }
  return samples;
}

}  // namespace paramgen
