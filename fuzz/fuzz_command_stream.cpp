// The simulated printer's reader of frames and SCP packets, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/printer/command_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const printer::StreamResult r = printer::ReadCommandStream(data, size);
  // A stream read whole is exactly its frames; a fault lies inside the input.
  size_t covered = 0;
  for (const auto& item : r.items) {
    if (item.offset != covered) abort();
    covered += 4 + (item.type == printer::FrameType::Data ? item.data.size() : 16 + item.command.params.size());
  }
  if (r.ok() ? covered != size : (r.fault_offset >= size || r.fault_offset < covered)) abort();
  return 0;
}
