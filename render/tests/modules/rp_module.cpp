// A renderer module for the tests: realises brushes into 28-byte cells and
// counts what it was asked.
#include <cstdint>
#include <cstring>

#include "engine/common/rp_entries.h"

namespace {

struct Calls {
  int sizeQueries = 0, realised = 0, released = 0;
  int32_t lastStyle = -1;
  uint32_t lastOrigin = 0, lastForeground = 0, lastBackground = 0;
  uint16_t lastPatternHandle = 0;
};
Calls g_calls;

// The two pointers select the request: both null asks for the size, a brush without a destination
// releases it, and otherwise the brush is realised.
int32_t RealizeBrush(DeviceContext*, void* brush, RPBRUSH* realised, uint32_t origin, uint8_t, uint8_t,
                     uint32_t foreground, uint32_t background) {
  if (!brush && !realised) {
    ++g_calls.sizeQueries;
    return 28;
  }
  if (brush && !realised) {
    ++g_calls.released;
    return 0;
  }
  ++g_calls.realised;
  const auto* b = static_cast<const uint8_t*>(brush);
  // The brush record is read bytewise, low byte first: bytes 0 and 1 as a signed style, so FF FF
  // gives -1, and bytes 6 and 7 as the handle.
  g_calls.lastStyle = int16_t(b[0] | b[1] << 8);
  g_calls.lastPatternHandle = static_cast<uint16_t>(b[6] | b[7] << 8);
  g_calls.lastOrigin = origin;
  g_calls.lastForeground = foreground;
  g_calls.lastBackground = background;
  std::memset(realised, 0x5A, 28);
  return 28;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) RPCAPS* RPGetCapabilities(RPCAPS* caps) {
  *caps = RPCAPS{};
  caps->realizeBrush = &RealizeBrush;
  return caps;
}

// Calls is local to this module, so whoever reads through the untyped pointer must use the same
// field order and types.
extern "C" __attribute__((visibility("default"))) const void* RPTestCalls() { return &g_calls; }
