#pragma once
// Applying a page's configuration: validation of the ink set, the work
// buffers, the product's tables and the colour map.
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

// The whole configuration step. May change the caller's record (product,
// grayscale flag, algorithm) as the rules say; 0 or a negative status.
int32_t SetConfiguration(THTWorld* world, THTConfiguration* config);

// Bytes of work memory the configuration needs, or 65,536 when it cannot
// be validated or sized. Allocates nothing.
uint32_t MemoryRequirement(const THTConfiguration& config);

// Frees every per-configuration handle; the status of the last free that
// failed, else 0.
int32_t ReleaseConfiguration(THTWorld* world);

// The product-12 step: level tables as for product 7, then the media tables.
int32_t ZephraStep(THTWorld* world, const THTConfiguration& config);

// Derives the ink-set values of the world from the dyes; false when the
// dyes are not a set the library prints.
bool ValidateInkSet(THTWorld* world, const THTConfiguration& config);

}  // namespace dotscrn
