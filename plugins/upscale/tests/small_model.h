#pragma once
#include <vector>

#include "plugins/upscale/refina_model.h"

// A model of a few classes for the tests: every mean at `far` (so no class
// ends the search early), biases and coefficients 0, offsets 0.
inline refina::Model SmallModel(uint32_t classes, float far = 100.0f) {
  refina::Model m;
  m.classes = classes;
  m.means.assign(size_t{classes} * refina::kFeatures, far);
  m.biases.assign(size_t{classes} * refina::kOutputs, 0.0f);
  m.offsets.assign(size_t{classes} * refina::kTaps, 0.0f);
  m.coefficients.assign(size_t{classes} * refina::kTaps * refina::kOutputs, 0.0f);
  return m;
}
