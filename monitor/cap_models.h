#pragma once
#include <cstddef>
#include <cstdint>

// The supported models and their capability files. The texts are those of
// DLGSVC's own strings 528-533 (model names) and 2480-2485 (file names).
constexpr uint16_t kNoModel = 254;
constexpr int kModelCount = 6;

// The model index 0-5 of a model name (exact, case-sensitive comparison),
// or kNoModel.
uint16_t CapModelIndex(const char16_t* model_name);
// The model's name and capability file name; null for an unknown index.
const char16_t* CapModelName(uint16_t index);
const char16_t* CapFileName(uint16_t index);
