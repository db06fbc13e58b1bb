#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The trained model of the classified doubling, kept as a parameter block
// of little-endian 32-bit words and IEEE floats:
//
//   0                 u32 feature length (8)
//   4                 u32 class count K
//   8                 three floats kept with the model, not computed with
//   20                u32 0
//   24                K floats: one weight per class, not computed with
//   24 + 4K           K x 8 floats: the class means
//   24 + 36K          float 0.25, then u32 2, 1, 2, 4, V, 8, T, O, 0
//   64 + 36K          K x V floats: per class 4 output biases, T tap offsets
//   64 + 36K + 4KV    K x T x O floats: coefficient of (class, tap, output)
//
// with V = 29 (the class vector), T = 25 (the 5 x 5 window, row by row from
// the top left) and O = 4 (the 2 x 2 block: top left, top right, bottom
// left, bottom right). The module's own block has K = 96: 53,056 bytes.
namespace refina {

inline constexpr uint32_t kFeatures = 8;
inline constexpr uint32_t kTaps = 25;
inline constexpr uint32_t kOutputs = 4;
inline constexpr uint32_t kVectorLength = kOutputs + kTaps;
inline constexpr uint32_t kModuleClasses = 96;
inline constexpr uint32_t kSmallValues[9] = {2, 1, 2, 4, kVectorLength, kFeatures, kTaps, kOutputs, 0};
inline constexpr float kHeaderFloats[3] = {0.1720077f, 5.8136945f, -0.3106431f};
inline constexpr float kSmallFloat = 0.25f;

struct BlockLayout {
  size_t weights, means, small, vectors, coefficients, end;
};
constexpr BlockLayout LayoutFor(uint32_t classes) {
  const size_t k = classes;
  const size_t means = 24 + 4 * k;
  const size_t small = means + 4 * k * kFeatures;
  const size_t vectors = small + 40;
  const size_t coefficients = vectors + 4 * k * kVectorLength;
  return {24, means, small, vectors, coefficients, coefficients + 4 * k * kTaps * kOutputs};
}
inline constexpr size_t kModuleBlockSize = LayoutFor(kModuleClasses).end;
static_assert(kModuleBlockSize == 53056);
static_assert(LayoutFor(kModuleClasses).small == 3480 && LayoutFor(kModuleClasses).vectors == 3520);

// The block's tables in the form the doubling reads them.
struct Model {
  uint32_t classes = 0;
  std::vector<float> means;         // class k: 8 at 8k
  std::vector<float> biases;        // class k: 4 at 4k
  std::vector<float> offsets;       // class k: 25 at 25k
  std::vector<float> coefficients;  // class k, tap p, output m: at (25k + p) x 4 + m

  const float* Mean(uint32_t k) const { return &means[size_t{k} * kFeatures]; }
  const float* Bias(uint32_t k) const { return &biases[size_t{k} * kOutputs]; }
  const float* Offsets(uint32_t k) const { return &offsets[size_t{k} * kTaps]; }
  const float* Coefficients(uint32_t k) const { return &coefficients[size_t{k} * kTaps * kOutputs]; }
};

// Reads a parameter block of any class count; false when its size, feature
// length or small values do not describe this layout.
bool ReadModel(const uint8_t* block, size_t size, Model* out);

// The block's bytes for a model (with its class weights); the inverse of
// ReadModel.
std::vector<uint8_t> WriteModel(const Model& model, const std::vector<float>& weights);

// The nearest class mean. Classes are tried in order; a class is dropped
// once its first three components are no closer than the best so far, and a
// squared distance below 2 ends the search at once. Ties keep the earlier
// class.
int32_t RefinaClassify(const float features[kFeatures], const Model& model);

}  // namespace refina
