// Printer bytes read by the host's MLC engine: random bytes arrive on an
// in-memory port behind open channels, and PollForData and the direct read
// of slot 0 read and act on them. Nothing reads past what arrived, and nothing crashes; a link that
// a fault reset comes up again for the next input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/chanlink_port.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::AttachChanlink("fuzz_chanlink_root");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!chanlink::State().ports[0].fMlcInitDone) fuzz::BringUp();
  fuzz::Reverse().insert(fuzz::Reverse().end(), data, data + size);
  // The poll and the direct read of slot 0 take turns.
  for (int i = 0; i < 256 && !fuzz::Reverse().empty(); ++i) {
    if (i % 2) {
      uint8_t buffer[64];
      uint32_t length = sizeof buffer;
      RetrieveData(0, buffer, &length);
      if (length > sizeof buffer) abort();
    } else {
      chanlink::PollOut out;
      chanlink::PollForData(0, 0, &out);
    }
  }
  fuzz::EndInput();
  return 0;
}
