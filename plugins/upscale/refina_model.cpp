/*
 * Converts the parameter block between little-endian bytes and the float tables of a Model, and
 * picks the class for a feature vector. Reading and writing take their offsets from LayoutFor, so
 * the two directions agree on where each table lies. The search then walks the class means that
 * were read.
 */
#include "plugins/upscale/refina_model.h"

#include <bit>
#include <cstring>

namespace refina {

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const uint8_t* p) { return std::bit_cast<float>(U32(p)); }

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { PutU32(b, at, std::bit_cast<uint32_t>(v)); }

void ReadFloats(const uint8_t* from, size_t count, std::vector<float>* out) {
  out->resize(count);
  for (size_t i = 0; i < count; ++i) (*out)[i] = F32(from + 4 * i);
}

}  // namespace

bool ReadModel(const uint8_t* block, size_t size, Model* out) {
  if (!block || !out || size < 24) return false;
  const uint32_t classes = U32(block + 4);
  if (U32(block) != kFeatures || classes == 0 || classes > 0xFFFF) return false;
  // The class count is bounded before it sizes anything, and the exact size match comes before any
  // table read, so later reads stay inside the block. One class gives 24 + 4 + 32 + 40 + 116 + 400
  // = 616 bytes.
  const BlockLayout l = LayoutFor(classes);
  if (size != l.end) return false;
  for (size_t i = 0; i < 9; ++i)
    if (U32(block + l.small + 4 + 4 * i) != kSmallValues[i]) return false;

  // Every refusal comes before this point, so a false return leaves the caller's model as it was.
  out->classes = classes;
  ReadFloats(block + l.means, size_t{classes} * kFeatures, &out->means);
  out->biases.resize(size_t{classes} * kOutputs);
  out->offsets.resize(size_t{classes} * kTaps);
  for (uint32_t k = 0; k < classes; ++k) {
    const uint8_t* v = block + l.vectors + size_t{k} * kVectorLength * 4;
    for (uint32_t m = 0; m < kOutputs; ++m) out->biases[size_t{k} * kOutputs + m] = F32(v + 4 * m);
    for (uint32_t p = 0; p < kTaps; ++p) out->offsets[size_t{k} * kTaps + p] = F32(v + 4 * (kOutputs + p));
  }
  ReadFloats(block + l.coefficients, size_t{classes} * kTaps * kOutputs, &out->coefficients);
  return true;
}

std::vector<uint8_t> WriteModel(const Model& model, const std::vector<float>& weights) {
  const uint32_t k = model.classes;
  const BlockLayout l = LayoutFor(k);
  std::vector<uint8_t> b(l.end, 0);
  PutU32(b, 0, kFeatures);
  PutU32(b, 4, k);
  for (size_t i = 0; i < 3; ++i) PutF32(b, 8 + 4 * i, kHeaderFloats[i]);
  // Classes beyond the end of a short weight list keep the 0 from the buffer's fill; surplus
  // weights are ignored.
  for (size_t i = 0; i < k && i < weights.size(); ++i) PutF32(b, l.weights + 4 * i, weights[i]);
  for (size_t i = 0; i < size_t{k} * kFeatures; ++i) PutF32(b, l.means + 4 * i, model.means[i]);
  PutF32(b, l.small, kSmallFloat);
  for (size_t i = 0; i < 9; ++i) PutU32(b, l.small + 4 + 4 * i, kSmallValues[i]);
  for (uint32_t c = 0; c < k; ++c) {
    const size_t at = l.vectors + size_t{c} * kVectorLength * 4;
    for (uint32_t m = 0; m < kOutputs; ++m) PutF32(b, at + 4 * m, model.Bias(c)[m]);
    for (uint32_t p = 0; p < kTaps; ++p) PutF32(b, at + 4 * (kOutputs + p), model.Offsets(c)[p]);
  }
  for (size_t i = 0; i < size_t{k} * kTaps * kOutputs; ++i) PutF32(b, l.coefficients + 4 * i, model.coefficients[i]);
  return b;
}

int32_t RefinaClassify(const float f[kFeatures], const Model& model) {
  // If no class comes below this starting distance, the answer stays class 0.
  float best = 1e11f;
  int32_t answer = 0;
  for (uint32_t k = 0; k < model.classes; ++k) {
    const float* mean = model.Mean(k);
    float d = 0;
    for (uint32_t i = 0; i < 3; ++i) d += (f[i] - mean[i]) * (f[i] - mean[i]);
    // Squares only add to the sum, so a class that is no closer after three components cannot win.
    // The negated test also drops a NaN distance.
    if (!(d < best)) continue;
    for (uint32_t i = 3; i < kFeatures; ++i) d += (f[i] - mean[i]) * (f[i] - mean[i]);
    if (d < best) {
      best = d;
      answer = int32_t(k);
      if (d < 2.0f) return answer;
    }
  }
  return answer;
}

}  // namespace refina
