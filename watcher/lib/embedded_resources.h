#pragma once
// WATCHER's own resources (its icons), compiled from watcher/watcher.rc into
// the library; the program hands them to win::SetProgramResources at start.
#include <cstdint>
#include <span>

namespace watcher {

std::span<const uint8_t> EmbeddedResources();

}  // namespace watcher
