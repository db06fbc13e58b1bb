#pragma once
// Test builds only: the system CSGetOSVersion answers is the one a test puts
// in place, so tests can run the branches kept for the other systems.
#include <cstdint>

#include "comsvc/cs_types.h"

// CSGetOSVersion answers `version` from now on, in every thread; 0 restores
// the platform's own answer.
void CSSetOSVersionForTest(int32_t version);
