#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "plugins/upscale/refina_model.h"

namespace paramgen {

// A reproducible generator (splitmix64): the model must come out the same
// on every build.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return double(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }  // [lo, hi]

 private:
  uint64_t state_;
};

// A grey picture, one byte per pixel, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int y, int x) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Synthetic high-resolution pictures: edges, bars, discs, wedges, stripes,
// checkers and smooth textures, anti-aliased.
std::vector<Picture> MakePictures(Random& random, int count, int size);

// The picture halved: each output pixel the rounded mean of a 2 x 2 block.
Picture Halve(const Picture& high);

// One neighbourhood that the doubling classifies: its normalised features,
// its 5 x 5 window and the four pixels of the 2 x 2 block it stands for,
// less its centre.
struct Sample {
  std::array<float, refina::kFeatures> features;
  std::array<float, refina::kTaps> window;
  std::array<float, refina::kOutputs> target;
};

// The samples of every halved picture whose neighbourhood reaches the class
// search of the doubling.
std::vector<Sample> CollectSamples(const std::vector<Picture>& high);

}  // namespace paramgen
