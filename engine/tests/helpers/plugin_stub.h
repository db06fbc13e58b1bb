#pragma once
#include <cstdint>

// What the plug-in stand-in's "StubLastCall" answers: the pointers of its
// last call (context or port, bitmap or model, extra) and its numbers. One
// type on both sides of the call: through another it would be undefined.
struct PluginStubCall {
  const void* pointers[4];
  int32_t values[6];
};
