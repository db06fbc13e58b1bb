// The command back end's readers of printer replies (version 257, items
// 393), on any bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/device/scp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto length = static_cast<uint32_t>(size);
  uint32_t version = 0;
  SCPParseVersionReply(data, length, &version);
  int32_t kind = -1;
  const int32_t parsed = SCPParseReply(data, length, &kind);
  for (int32_t k = -1; k <= 7; ++k) {
    uint32_t values[16];
    const uint32_t count = SCPItemValueCount(k);
    if (count > 16) abort();
    const int32_t read = SCPReadItem(data, length, k, values);
    if (read != kSCPReplyOk && read != kSCPReplyWrongCode && read != kSCPReplyWrongLength &&
        read != kSCPReplyWrongKind)
      abort();
    // An item is read only as the kind its reply names, and only whole.
    if (read == kSCPReplyOk && (parsed != kSCPReplyOk || k != kind || 20 + 4 * size_t{count} > size)) abort();
  }
  return 0;
}
