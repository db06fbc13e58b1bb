#pragma once
// Measures of a halftone against the ink values it stands for: coverage
// of a region, the radially averaged power spectrum of a patch, and the
// error a viewer sees (both blurred by a Gaussian) as a PSNR.
#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace ht_quality {

// A plane of values in [0, 1], row after row.
struct Field {
  int width = 0, height = 0;
  std::vector<double> v;
  Field() = default;
  Field(int w, int h) : width(w), height(h), v(size_t(w) * h, 0.0) {}
  double& at(int x, int y) { return v[size_t(y) * width + x]; }
  double at(int x, int y) const { return v[size_t(y) * width + x]; }
};

inline double Mean(const Field& f, int x0, int y0, int x1, int y1) {
  double s = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) s += f.at(x, y);
  return s / double((x1 - x0) * (y1 - y0));
}

// In-place radix-2 FFT; n a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / double(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const auto u = a[i + k], t = w * a[i + k + len / 2];
        a[i + k] = u + t;
        a[i + k + len / 2] = u - t;
      }
    }
  }
}

// The radially averaged power spectrum of a square patch (side a power of
// two) at (x0, y0), normalised by the variance of a random pattern of the
// same mean, so that white noise is 1 at every radius. Entry r averages the
// frequencies whose radius rounds to r (in units of 1 / side).
inline std::vector<double> RadialSpectrum(const Field& f, int x0, int y0, int side) {
  const double mean = Mean(f, x0, y0, x0 + side, y0 + side);
  const size_t n = static_cast<size_t>(side);
  std::vector<std::vector<std::complex<double>>> rows(n, std::vector<std::complex<double>>(n));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) rows[y][x] = f.at(x0 + x, y0 + y) - mean;
    Fft(rows[y]);
  }
  std::vector<std::complex<double>> column(n);
  for (int x = 0; x < side; ++x) {
    for (int y = 0; y < side; ++y) column[y] = rows[y][x];
    Fft(column);
    for (int y = 0; y < side; ++y) rows[y][x] = column[y];
  }
  const double variance = std::max(mean * (1 - mean), 1e-9);
  std::vector<double> sum(size_t(side), 0.0), count(size_t(side), 0.0);
  for (int v = 0; v < side; ++v)
    for (int u = 0; u < side; ++u) {
      if (u == 0 && v == 0) continue;
      const int fu = u <= side / 2 ? u : u - side, fv = v <= side / 2 ? v : v - side;
      const auto r = size_t(std::lround(std::sqrt(double(fu * fu + fv * fv))));
      if (r >= size_t(side / 2)) continue;
      sum[r] += std::norm(rows[v][u]) / (double(side) * side) / variance;
      count[r] += 1;
    }
  std::vector<double> out(size_t(side / 2), 0.0);
  for (size_t r = 1; r < out.size(); ++r) out[r] = count[r] ? sum[r] / count[r] : 0.0;
  return out;
}

// A separable Gaussian blur, edges clamped.
inline Field Blur(const Field& f, double sigma) {
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> k(size_t(2 * radius + 1));
  double total = 0;
  for (int i = -radius; i <= radius; ++i) total += k[size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& w : k) w /= total;
  Field across(f.width, f.height), out(f.width, f.height);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      double s = 0;
      for (int i = -radius; i <= radius; ++i) s += k[size_t(i + radius)] * f.at(std::clamp(x + i, 0, f.width - 1), y);
      across.at(x, y) = s;
    }
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      double s = 0;
      for (int i = -radius; i <= radius; ++i)
        s += k[size_t(i + radius)] * across.at(x, std::clamp(y + i, 0, f.height - 1));
      out.at(x, y) = s;
    }
  return out;
}

// PSNR in dB of the halftone against the tone it stands for, both seen
// through the blur, over the region that leaves out a margin.
inline double HvsPsnr(const Field& dots, const Field& tone, double sigma, int margin) {
  const Field a = Blur(dots, sigma), b = Blur(tone, sigma);
  double se = 0;
  int n = 0;
  for (int y = margin; y < dots.height - margin; ++y)
    for (int x = margin; x < dots.width - margin; ++x, ++n) se += (a.at(x, y) - b.at(x, y)) * (a.at(x, y) - b.at(x, y));
  return 10 * std::log10(1.0 / std::max(se / n, 1e-12));
}

// Plain Floyd-Steinberg, left to right on every row: the reference the
// library's algorithms are held against.
inline Field FloydSteinberg(const Field& tone) {
  Field out(tone.width, tone.height);
  std::vector<double> cur(size_t(tone.width) + 2, 0.0), next(size_t(tone.width) + 2, 0.0);
  for (int y = 0; y < tone.height; ++y) {
    std::fill(next.begin(), next.end(), 0.0);
    for (int x = 0; x < tone.width; ++x) {
      const double v = tone.at(x, y) + cur[size_t(x) + 1];
      const double dot = v >= 0.5 ? 1 : 0;
      const double e = v - dot;
      out.at(x, y) = dot;
      cur[size_t(x) + 2] += e * 7 / 16;
      next[size_t(x)] += e * 3 / 16;
      next[size_t(x) + 1] += e * 5 / 16;
      next[size_t(x) + 2] += e / 16;
    }
    std::swap(cur, next);
  }
  return out;
}

}  // namespace ht_quality
