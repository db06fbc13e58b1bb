#pragma once
// setup's own resources (its two window templates), compiled into it.
#include <cstdint>
#include <span>

namespace setup {

std::span<const uint8_t> EmbeddedResources();

}  // namespace setup
