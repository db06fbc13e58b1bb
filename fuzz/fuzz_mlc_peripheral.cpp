// The printer's side of the MLC link, on any host bytes in any pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/printer/mlc_peripheral.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  printer::MlcPeripheral printer([](std::span<const uint8_t> packet) {
    // Everything the printer sends on its own is one whole packet.
    if (packet.size() < 6 || (size_t{packet[2]} << 8 | packet[3]) != packet.size()) abort();
  });
  printer.SetSocketData([](uint8_t, std::span<const uint8_t> b) {
    return std::vector<uint8_t>(b.begin(), b.begin() + (b.size() > 3 ? 3 : b.size()));
  });
  // The first byte sets the size of the pieces the rest arrives in and
  // whether the port cuts the host's write after each piece.
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const bool cuts = data[0] & 0x10;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    printer.Take({data + at, n});
    if (cuts) printer.HostWriteCut();
  }
  return 0;
}
