// The stored form of a job context comes back from a spool file that may
// be damaged: any 2,186 bytes decode, and what decoded encodes again to a
// form that decodes to the same context.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/dev_cont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t stored[kDCStoredSize] = {};
  std::memcpy(stored, data, size < kDCStoredSize ? size : kDCStoredSize);
  DeviceContext context;
  DCDecode(stored, &context);
  uint8_t again[kDCStoredSize];
  DCEncode(context, again);
  DeviceContext second;
  DCDecode(again, &second);
  uint8_t third[kDCStoredSize];
  DCEncode(second, third);
  if (std::memcmp(again, third, kDCStoredSize) != 0) __builtin_trap();
  return 0;
}
