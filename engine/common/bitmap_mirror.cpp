#include "engine/common/bitmap_mirror.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/common/bit_reversal.h"
#include "engine/common/bitmap_obj.h"

namespace {

// out = in read backwards, for a row of `width` one-bit pixels in `bytes`
// bytes (most significant bit first). Output byte j takes its bits from
// input bytes m - 1 and m, m = bytes - 1 - j, shifted by the padding so that
// the row's last pixel lands first; what lies before the row's start reads
// as ones, which become the padding at the end.
void TurnMonoRow(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t bytes) {
  const uint32_t shift = (8 - width % 8) % 8;
  for (uint32_t j = 0; j < bytes; ++j) {
    const uint32_t m = bytes - 1 - j;
    const uint32_t before = m > 0 ? in[m - 1] : 0xFF;
    const uint32_t pair = in[m] | (before << 8);
    out[j] = kBitReversal[(pair >> shift) & 0xFF];
  }
}

void TurnByteRow(const uint8_t* in, uint8_t* out, uint32_t bytes) {
  for (uint32_t j = 0; j < bytes; ++j) out[j] = in[bytes - 1 - j];
}

}  // namespace

void MirrorBitmapRows(BITMAP_OBJ* bitmap, uint16_t rows) {
  if (!bitmap || !bitmap->header) return;
  const DEVBITMAP& h = *bitmap->header;
  if (!h.bits || h.planes == 0 || h.width == 0 || rows > h.height) return;
  const bool mono = h.bitsPixel == 1;
  if (!mono && h.bitsPixel != 8) return;
  const uint32_t bytes = mono ? (h.width - 1u) / 8 + 1 : h.width;
  if (bytes > h.widthBytes) return;

  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[2 * bytes]);
  if (!scratch) return;
  uint8_t* first = scratch.get();
  uint8_t* second = first + bytes;
  auto turn = [&](const uint8_t* in, uint8_t* out) {
    if (mono)
      TurnMonoRow(in, out, h.width, bytes);
    else
      TurnByteRow(in, out, bytes);
  };
  auto row = [&](uint32_t r, uint32_t plane) { return h.bits + (size_t{r} * h.planes + plane) * h.widthBytes; };

  // Pairs meet in the middle; an odd count turns its middle row alone.
  for (uint32_t top = 0, bottom = rows; top < bottom; ++top) {
    --bottom;
    for (uint32_t p = 0; p < h.planes; ++p) {
      uint8_t* a = row(top, p);
      uint8_t* b = row(bottom, p);
      turn(b, first);
      if (a != b) {
        turn(a, second);
        std::memcpy(b, second, bytes);
      }
      std::memcpy(a, first, bytes);
    }
  }
}
