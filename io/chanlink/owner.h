#pragma once
// The port-owner program's binding: MLCSetup and MLCCleanup, the window
// process detach.
#include <cstdint>

#include "platform/ui/types.h"

namespace chanlink {

int Setup(uint32_t window);
void Cleanup();

}  // namespace chanlink
