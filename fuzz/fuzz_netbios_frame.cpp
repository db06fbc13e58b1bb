// The datagram frames an adapter takes from the LAN.
#include <cstddef>
#include <cstdint>

#include "platform/netbios/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t limit : {512u, 1024u, 65535u}) {
    nb::wire::Frame f;
    if (nb::wire::ParseFrame(data, size, limit, &f) &&
        (f.data.size() > limit || nb::wire::EncodeFrame(f).size() != size))
      __builtin_trap();
  }
  return 0;
}
