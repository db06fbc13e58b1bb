#pragma once
#include <cstddef>
#include <cstdint>

// The module's trained parameter block, generated at build time
// (paramgen) with a fixed seed.
namespace refina {
extern const uint8_t kParameterBlock[];
extern const size_t kParameterBlockSize;
}  // namespace refina
