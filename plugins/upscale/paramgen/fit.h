#pragma once
#include <vector>

#include "plugins/upscale/paramgen/training.h"
#include "plugins/upscale/refina_model.h"

namespace paramgen {

// Class 0 sits near the zero vector and class 1 has a fixed mean; both stay
// where they are. The other means are spread by k-means over the samples,
// each sample going to the class the doubling's own search picks.
void FitMeans(const std::vector<Sample>& samples, Random& random, int iterations, refina::Model* model,
              std::vector<int>* assignment);

// Each class's filter by least squares over its samples (ridge-damped);
// classes with too few samples take the fixed interpolation's
// coefficients.
void FitFilters(const std::vector<Sample>& samples, const std::vector<int>& assignment, refina::Model* model);

// The fixed interpolation as a class filter: its weights on the inner
// 3 x 3 taps, offsets of `offset` and biases of 0.
void SetInterpolationFilter(refina::Model* model, uint32_t k, float offset);

}  // namespace paramgen
