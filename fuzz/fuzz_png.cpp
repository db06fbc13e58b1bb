// The PNG reader of the programs that take pictures: any bytes are refused
// with a reason or read row by row, in both output forms, within the
// memory their data can hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/png/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pngio::ReadLimits limits;
  limits.max_width = limits.max_height = 4096;
  limits.max_interlaced_bytes = 16 << 20;
  for (auto format : {pngio::PngReader::Format::kRgb, pngio::PngReader::Format::kRgba}) {
    pngio::PngReader png;
    if (!png.OpenMemory({data, size}, format, limits)) {
      if (png.error().empty()) __builtin_trap();
      continue;
    }
    std::vector<uint8_t> row(png.row_bytes());
    for (uint32_t y = 0; y < png.height(); ++y)
      if (!png.ReadRow(row.data())) {
        if (png.error().empty()) __builtin_trap();
        break;
      }
  }
  return 0;
}
