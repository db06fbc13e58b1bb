#pragma once
// CUSTSET's own resources (its program icon), compiled from
// tools/custset/custset.rc into the library; the program hands them to
// win::SetProgramResources at start.
#include <cstdint>
#include <span>

namespace custset {

std::span<const uint8_t> EmbeddedResources();

}  // namespace custset
