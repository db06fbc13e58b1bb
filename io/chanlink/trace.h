#pragma once
// CHANLINK's trace classes, set in the flag word under key "MLC".
#include <cstdint>

#include "io/common/trace.h"

namespace chanlink {

inline constexpr uint16_t kTraceErrors = 1, kTraceDetails = 2, kTraceInternal = 4, kTraceExports = 8,
                          kTraceExits = 16, kTraceLocks = 32;
using io::TraceOn;

}  // namespace chanlink
