// Replication detection and reduction on pictures of any size and content,
// delivered whole or in pieces to one document handle: every call answers
// a status and reads and writes only the buffers it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugins/upscutil/upscutil.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  REFINAHANDLE handle{};
  handle.horizontalCount = 1;
  const int pieces = 1 + in.Byte() % 3;
  int destY = int(int8_t(in.Byte()));
  for (int piece = 0; piece < pieces; ++piece) {
    const int width = in.Byte() % 48, height = in.Byte() % 48;
    const int bytesPerRow = 3 * width + in.Byte() % 5;
    // A few colours, so that runs form.
    const int colours = 1 + in.Byte() % 4;
    std::vector<uint8_t> bits(size_t(bytesPerRow) * size_t(height) + 1);
    for (size_t i = 0; i + 1 < bits.size(); ++i) bits[i] = uint8_t(in.Byte() % colours * 60);
    const uint8_t* top = bits.data() + (height > 0 ? size_t(bytesPerRow) * size_t(height - 1) : 0);

    uint16_t count = 0, pattern = 0, newWidth = 0, newHeight = 0, vertical = 0;
    if (CheckPixelCounts(&handle, &count, &pattern, top, bytesPerRow, width, height) != 0) __builtin_trap();
    std::vector<uint16_t> columns(size_t(width) + 1), rows(size_t(height) + 1);
    if (SetReplicationArrays(&handle, &newWidth, &newHeight, &vertical, columns.data(), rows.data(), top, bytesPerRow,
                             destY, height, width, height) != 0)
      __builtin_trap();
    if (newWidth > width || newHeight > height) __builtin_trap();
    const int outRow = 3 * newWidth;
    std::vector<uint8_t> out(size_t(outRow) * newHeight + 1);
    // Arrays made for this picture never reach outside it.
    if (DownSampleDIB(&handle, columns.data(), rows.data(), top, out.data(), bytesPerRow, outRow) != 0) __builtin_trap();
    // The next piece lies below this one, or above it.
    destY += in.Byte() % 2 ? height : -int(in.Byte() % 48);
  }
  return 0;
}
