// Threshold matrices: the 8 x 8 Bayer matrix and a 128 x 128 blue-noise
// matrix made by the void-and-cluster method.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "halftone/ht_tables.h"
#include "halftone/tablegen/tables.h"

namespace tablegen {

namespace {

// Recursive Bayer index: each step doubles the side, placing 4B, 4B+2,
// 4B+3, 4B+1 in the four quadrants.
std::vector<int> BayerIndex(int side) {
  std::vector<int> b{0};
  for (int n = 1; n < side; n *= 2) {
    std::vector<int> next(4 * n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int v = 4 * b[y * n + x];
        next[y * 2 * n + x] = v;
        next[y * 2 * n + x + n] = v + 2;
        next[(y + n) * 2 * n + x] = v + 3;
        next[(y + n) * 2 * n + x + n] = v + 1;
      }
    b = std::move(next);
  }
  return b;
}

// Void-and-cluster on a torus. Energies are integers (a Gaussian kernel
// scaled and rounded), so the ranking is exact and the same everywhere.
class VoidAndCluster {
 public:
  static constexpr int kSide = 128;
  static constexpr int kCells = kSide * kSide;
  static constexpr int kRadius = 7;
  static constexpr double kSigma = 1.5;

  VoidAndCluster() : bits_(kCells, 0), energy_(kCells, 0), rows_(kSide) {
    for (int dy = -kRadius; dy <= kRadius; ++dy)
      for (int dx = -kRadius; dx <= kRadius; ++dx)
        kernel_.push_back(
            static_cast<int64_t>(std::lround(1e6 * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma)))));
    for (int r = 0; r < kSide; ++r) Rescan(r);
  }

  // Rank of every cell: the order in which a growing dot count turns it on.
  std::vector<int> Ranks() {
    Rng rng(0x0D075C2Eull);
    const int initial = kCells / 10;
    for (int placed = 0; placed < initial;) {
      int p = static_cast<int>(rng.Below(kCells));
      if (!bits_[p]) {
        Set(p, 1);
        ++placed;
      }
    }
    // Move dots from the tightest cluster to the largest void until the
    // dot just removed is the one that would be put back.
    for (int guard = 0; guard < kCells; ++guard) {
      int c = TightestCluster();
      Set(c, 0);
      int v = LargestVoid();
      Set(v, 1);
      if (v == c) break;
    }
    const auto proto_bits = bits_;
    const auto proto_energy = energy_;
    std::vector<int> rank(kCells, -1);
    for (int r = initial - 1; r >= 0; --r) {
      int c = TightestCluster();
      Set(c, 0);
      rank[c] = r;
    }
    bits_ = proto_bits;
    energy_ = proto_energy;
    for (int r = 0; r < kSide; ++r) Rescan(r);
    // Filling the largest void of the dots is filling the tightest cluster
    // of the gaps, so one rule serves up to the full matrix.
    for (int r = initial; r < kCells; ++r) {
      int v = LargestVoid();
      Set(v, 1);
      rank[v] = r;
    }
    return rank;
  }

 private:
  struct RowBest {
    int64_t max_one = 0, min_zero = 0;
    int at_max_one = -1, at_min_zero = -1;
  };

  void Set(int p, uint8_t bit) {
    bits_[p] = bit;
    const int64_t sign = bit ? 1 : -1;
    const int py = p / kSide, px = p % kSide;
    int k = 0;
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
      int row = ((py + dy) % kSide + kSide) % kSide * kSide;
      for (int dx = -kRadius; dx <= kRadius; ++dx, ++k)
        energy_[row + ((px + dx) % kSide + kSide) % kSide] += sign * kernel_[k];
    }
    for (int dy = -kRadius; dy <= kRadius; ++dy) Rescan(((py + dy) % kSide + kSide) % kSide);
  }

  void Rescan(int r) {
    RowBest b;
    for (int x = 0; x < kSide; ++x) {
      int p = r * kSide + x;
      if (bits_[p]) {
        if (b.at_max_one < 0 || energy_[p] > b.max_one) b.max_one = energy_[p], b.at_max_one = p;
      } else if (b.at_min_zero < 0 || energy_[p] < b.min_zero) {
        b.min_zero = energy_[p], b.at_min_zero = p;
      }
    }
    rows_[r] = b;
  }

  int TightestCluster() const {
    int best = -1;
    for (const RowBest& b : rows_)
      if (b.at_max_one >= 0 && (best < 0 || b.max_one > energy_[best])) best = b.at_max_one;
    if (best < 0) std::abort();
    return best;
  }

  int LargestVoid() const {
    int best = -1;
    for (const RowBest& b : rows_)
      if (b.at_min_zero >= 0 && (best < 0 || b.min_zero < energy_[best])) best = b.at_min_zero;
    if (best < 0) std::abort();
    return best;
  }

  std::vector<uint8_t> bits_;
  std::vector<int64_t> energy_;
  std::vector<int64_t> kernel_;
  std::vector<RowBest> rows_;
};

}  // namespace

Bytes BayerMatrix() {
  Bytes b(dotscrn::kBayerSize);
  b[0] = 7;  // mask
  b[1] = 3;  // log2 of the side
  b[2] = 0;  // phase step
  b[3] = 0;
  std::vector<int> index = BayerIndex(8);
  for (int i = 0; i < 64; ++i) b[dotscrn::kMatrixHeader + i] = static_cast<uint8_t>(4 * index[i] + 2);
  return b;
}

Bytes BlueNoiseMatrix() {
  constexpr int kCells = VoidAndCluster::kCells;
  Bytes b(dotscrn::kBlueNoiseSize);
  b[0] = 127;
  b[1] = 7;
  b[2] = 64;
  b[3] = 1;
  VoidAndCluster vac;
  std::vector<int> rank = vac.Ranks();
  // Ranks spread evenly over the thresholds 1 to 255: 64 or 65 cells each.
  for (int p = 0; p < kCells; ++p)
    b[dotscrn::kMatrixHeader + p] = static_cast<uint8_t>(1 + static_cast<int64_t>(rank[p]) * 255 / kCells);
  return b;
}

}  // namespace tablegen
