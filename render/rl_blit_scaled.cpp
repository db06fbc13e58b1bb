// Integer enlargement of bitmap objects for the blit: whole pixels
// replicated, and 1-bit images doubled with their edges followed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/rasterisers.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"

namespace {

// Entry v holds the bits of v each written twice, high byte first so the leftmost pixels come
// first in memory: v = 0xA0 sets bits 7 and 5, which become 0xC000 and 0x0C00, giving {0xCC,
// 0x00}.
constexpr std::array<std::array<uint8_t, 2>, 256> MakeDoubleTable() {
  std::array<std::array<uint8_t, 2>, 256> t{};
  for (int v = 0; v < 256; ++v) {
    uint16_t d = 0;
    for (int b = 0; b < 8; ++b)
      if ((v >> b) & 1) d = static_cast<uint16_t>(d | 3u << (2 * b));
    t[v] = {static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)};
  }
  return t;
}
// Index 0 is the leftmost pixel, which is the byte's highest bit, so 0xA0 unpacks to 1, 0, 1 and
// five zeros.
constexpr std::array<std::array<uint8_t, 8>, 256> MakeUnpackTable() {
  std::array<std::array<uint8_t, 8>, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b) t[v][b] = static_cast<uint8_t>((v >> (7 - b)) & 1);
  return t;
}

// The source pixels of a 1-bit row from the phase, one byte of 0 or 1 each;
// pixels past the width count as 1.
void Unpack(const RLBITMAPDESC& s, const uint8_t* row, uint8_t* out) {
  // The output needs room for every stored pixel of the row, padding included, not just for the
  // width.
  const uint32_t n = 8u * s.rowBytes;
  for (uint32_t byte = 0; byte < s.rowBytes; ++byte) std::memcpy(out + 8 * byte, PixelUnpackTable[row[byte]].data(), 8);
  // The ranges overlap, hence memmove. It leaves stale pixels in the last phase bytes, and the
  // fill below covers them as long as phase plus width fits the row.
  if (s.phase) std::memmove(out, out + s.phase, n - s.phase);
  std::fill(out + std::min<uint32_t>(s.width, n), out + n, uint8_t{1});
}

// The first pixel goes to the highest bit and any nonzero value counts as set. Bits not reached
// stay 0, and pixels beyond the given bytes are dropped.
void Pack(const uint8_t* pixels, uint32_t count, uint8_t* out, uint32_t bytes) {
  std::memset(out, 0, bytes);
  for (uint32_t i = 0; i < count && i / 8 < bytes; ++i)
    if (pixels[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | 0x80 >> (i % 8));
}

}  // namespace

const std::array<std::array<uint8_t, 2>, 256> PixelDoubleTable = MakeDoubleTable();
const std::array<std::array<uint8_t, 8>, 256> PixelUnpackTable = MakeUnpackTable();

// Slides a window of three unpacked rows down the source: u above, c current, nx below. The offset
// first applies to the source only; output starts at the target's top row, two rows for each
// source row.
int16_t RLDoubleMonoBitmap(DeviceContext*, const RLBITMAPDESC& source, const RLBITMAPDESC& target, bool plain,
                           uint16_t first, uint16_t rows) {
  const uint32_t n = 8u * source.rowBytes;
  // Three unpacked source rows and two unpacked output rows.
  std::vector<uint8_t> scratch(size_t{n} * 7 + 2);
  uint8_t* u = scratch.data();
  uint8_t* c = u + n;
  uint8_t* nx = c + n;
  uint8_t* out0 = nx + n;
  uint8_t* out1 = out0 + 2 * n;
  const uint32_t w = source.width;
  auto src_row = [&](uint32_t i) { return source.bits + size_t(first + i) * source.rowBytes; };
  for (uint32_t i = 0; i < rows; ++i) {
    if (i == 0) Unpack(source, src_row(0), c);
    // The two swaps rotate the buffers without copying: the old current row becomes u, the old
    // next row becomes c, and the old u is free to take the row below.
    if (i > 0) std::swap(u, c), std::swap(c, nx);
    if (i + 1 < rows) Unpack(source, src_row(i + 1), nx);
    uint8_t* t0 = target.bits + size_t(2 * i) * target.rowBytes;
    uint8_t* t1 = t0 + target.rowBytes;
    // Smoothing needs a row above, a row below and an inner column. The outer rows of the call,
    // and images under three pixels wide, are therefore only doubled.
    if (plain || i == 0 || i + 1 == rows || w < 3) {
      // Each source byte doubled through the table; a last partial byte
      // (1 bits past the width) gives one byte when it holds 4 pixels or
      // fewer.
      uint8_t packed[2] = {};
      // A width of 12 writes 3 bytes: two for pixels 0 to 7, then one for the remaining 4 pixels.
      uint32_t at = 0;
      for (uint32_t j = 0; j < w && at < target.rowBytes; j += 8) {
        Pack(c + j, 8, packed, 1);
        const auto& d = PixelDoubleTable[packed[0]];
        t0[at++] = d[0];
        if (w - j > 4 && at < target.rowBytes) t0[at++] = d[1];
      }
      std::memcpy(t1, t0, target.rowBytes);
      continue;
    }
    for (uint32_t j = 0; j < w; ++j) {
      uint8_t tl = c[j], tr = c[j], bl = c[j], br = c[j];
      if (j > 0 && j + 1 < w) {
        // Sobel gradients of the 3 by 3 neighbourhood. Their signs tell which diagonal the edge's
        // corners lie on.
        const int gx = 2 * (c[j + 1] - c[j - 1]) + (u[j + 1] - u[j - 1]) + (nx[j + 1] - nx[j - 1]);
        const int gy = 2 * (nx[j] - u[j]) + (nx[j - 1] + nx[j + 1]) - (u[j - 1] + u[j + 1]);
        if (gx == 0 && gy == 0) {
        } else if (gx == 0 || (gx > 0 && gy > 0) || (gx < 0 && gy < 0)) {
          // With u = 0 0 1, c = 0 1 1 and nx = 1 1 1 both gradients are 3. The three neighbours at
          // the top left agree on 0, so tl becomes 0, while br stays 1: the step is cut
          // diagonally.
          if (u[j - 1] == u[j] && u[j] == c[j - 1]) tl = u[j - 1];
          if (nx[j + 1] == nx[j] && nx[j] == c[j + 1]) br = nx[j + 1];
        } else {
          // Gradients of opposite sign, or a purely horizontal one, use the other diagonal. A
          // corner changes only when its three neighbours agree.
          if (u[j + 1] == u[j] && u[j] == c[j + 1]) tr = u[j + 1];
          if (nx[j - 1] == nx[j] && nx[j] == c[j - 1]) bl = nx[j - 1];
        }
      }
      out0[2 * j] = tl, out0[2 * j + 1] = tr;
      out1[2 * j] = bl, out1[2 * j + 1] = br;
    }
    Pack(out0, 2 * w, t0, target.rowBytes);
    Pack(out1, 2 * w, t1, target.rowBytes);
  }
  return 0;
}

// Builds one enlarged row per source row and copies it down factor - 1 times. Any depth other than
// 1 bit is handled as three planes of one byte per pixel.
int16_t RLReplicateBitmap(DeviceContext* context, const RLBITMAPDESC& source, const RLBITMAPDESC& target,
                          uint16_t first, uint16_t rows, uint16_t factor) {
  if (factor == 2 && source.bitsPixel == 1 && source.width > 8)
    return RLDoubleMonoBitmap(context, source, target, false, first, rows);
  const uint32_t planes = source.bitsPixel == 1 ? 1 : 3;
  for (uint32_t i = 0; i < rows; ++i) {
    const uint8_t* s = source.bits + size_t(first + i) * planes * source.rowBytes;
    uint8_t* t = target.bits + size_t(i) * factor * planes * target.rowBytes;
    // The 1-bit path only sets ones, so the row must start out cleared; this also zeroes its
    // padding.
    std::memset(t, 0, size_t{planes} * target.rowBytes);
    for (uint32_t j = 0; j < source.width; ++j) {
      if (source.bitsPixel == 1) {
        const uint32_t p = source.phase + j;
        if (!((s[p / 8] >> (7 - p % 8)) & 1)) continue;
        for (uint32_t k = 0; k < factor; ++k) {
          // With factor 3, source pixel 2 covers target pixels 6, 7 and 8: the last two bits of
          // byte 0 and the first bit of byte 1.
          const uint32_t q = j * factor + k;
          t[q / 8] = static_cast<uint8_t>(t[q / 8] | 0x80 >> (q % 8));
        }
      } else {
        for (uint32_t pl = 0; pl < 3; ++pl)
          std::memset(t + pl * target.rowBytes + size_t(j) * factor, s[pl * source.rowBytes + source.phase + j], factor);
      }
    }
    for (uint32_t k = 1; k < factor; ++k)
      std::memcpy(t + size_t(k) * planes * target.rowBytes, t, size_t{planes} * target.rowBytes);
  }
  return 0;
}

// Enlarges the bitmap chunk by chunk into a temporary record, makes that the current bitmap and
// lets the ordinary blit slot draw it. The caller's bitmap and row are put back before the return.
int16_t RLBlitScaled(RLRENDERER* r, uint16_t factor) {
  RLPLAYSTATE& s = r->play;
  const RLObjectView object = s.bitmap;
  if (!object.record || !object.bits || object.size < sizeof(RPLBITMAPOBJ)) return static_cast<int16_t>(kRPErrRenderList);
  const uint8_t* d = object.record + 12;
  RLBITMAPDESC src{};
  src.phase = d[1];
  src.rows = rl::Get16(d + 2);
  src.width = rl::Get16(d + 4);
  src.bitsPixel = d[7];
  src.rowBytes = rl::Get16(d + 8);
  src.bits = const_cast<uint8_t*>(object.bits);
  const uint8_t planes = d[6];
  const bool mono = planes == 1 && src.bitsPixel == 1, rgb = planes == 3 && src.bitsPixel == 8;
  if ((!mono && !rgb) || factor == 0) return static_cast<int16_t>(kRPErrRenderList);
  // Phase and width must fit the row, and all rows must fit the object. The sums are 64-bit so
  // that large 16-bit fields cannot wrap past the test.
  if ((uint64_t{src.phase} + src.width) * src.bitsPixel > uint64_t{src.rowBytes} * 8 ||
      uint64_t(object.bits - object.record) + uint64_t{src.rows} * planes * src.rowBytes > object.size)
    return static_cast<int16_t>(kRPErrRenderList);
  if (src.rows == 0 || src.width == 0) return 0;
  // The enlarged rows are described by a record of their own, in 16-bit
  // fields: refused when they do not fit.
  const uint64_t width = uint64_t{src.width} * factor;
  const uint64_t row_bytes = (src.bitsPixel * width + 7) / 8;
  if (width > 0xFFFF || row_bytes > 0xFFFF) return static_cast<int16_t>(kRPErrRenderList);
  const uint64_t size = uint64_t{planes} * row_bytes * factor * src.rows;
  uint32_t chunk = src.rows;
  // For 100 rows enlarging to 200000 bytes the divisor is 3 + 1, so a chunk is 25 rows and 50000
  // bytes. The minimum of 1 keeps the loop below advancing.
  if (size > 0xFFFF) chunk = std::max<uint32_t>(src.rows / uint32_t(size / 65536 + 1), 1);
  const uint64_t buffer = uint64_t{planes} * row_bytes * chunk * factor;
  const uint32_t palette = 3u * rl::Get16(d + 16);
  // Rounds up to a multiple of 4 that lies past the palette's end.
  const uint32_t bits_at = (sizeof(RPLBITMAPOBJ) + palette + 4) & ~3u;
  // The chunk's header travels with its buffer; only the buffer is kept
  // under 64 KB, and a single enlarged row larger than that is still drawn.
  if (uint64_t(object.bits - object.record) < sizeof(RPLBITMAPOBJ) + palette)
    return static_cast<int16_t>(kRPErrRenderList);
  // A buffer no block size can describe is a buffer that cannot be had.
  if (bits_at + buffer > UINT32_MAX) return static_cast<int16_t>(kRPErrNoMemory);
  CSMemBlock* handle = nullptr;
  void* p = nullptr;
  if (RBPAAlloc(r->context, &handle, &p, kMemGeneral, static_cast<uint32_t>(bits_at + buffer)) < 0)
    return static_cast<int16_t>(kRPErrNoMemory);
  auto* record = static_cast<uint8_t*>(p);
  // Depth, plane count and palette carry over unchanged; the fields describing the enlarged rows
  // are then overwritten. The phase becomes 0 because those rows start at their first bit.
  std::memcpy(record, object.record, sizeof(RPLBITMAPOBJ) + palette);
  RLBITMAPDESC target{};
  target.width = static_cast<uint16_t>(width);
  target.rowBytes = static_cast<uint16_t>(row_bytes);
  target.bitsPixel = src.bitsPixel;
  target.bits = record + bits_at;
  uint8_t* td = record + 12;
  td[1] = 0;
  rl::Put16(td + 4, target.width);
  rl::Put16(td + 8, target.rowBytes);
  rl::Put16(td + 10, 0), rl::Put16(td + 12, 0), rl::Put16(td + 14, 0);
  const uint16_t row = s.row;
  int16_t st = 0;
  // Ten rows in chunks of 4 go as 4, 4 and 2. The row count is rewritten for each chunk, and a
  // negative status ends the loop.
  for (uint32_t first = 0; first < src.rows && st >= 0; first += chunk) {
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(chunk, src.rows - first));
    RLReplicateBitmap(r->context, src, target, static_cast<uint16_t>(first), n, factor);
    rl::Put16(td + 2, static_cast<uint16_t>(n * factor));
    s.bitmap = RLObjectView{record, static_cast<uint32_t>(bits_at + buffer), target.bits};
    if (r->slots.blit) st = static_cast<int16_t>(st | r->slots.blit(r));
    // The next chunk is drawn directly below this one.
    s.row = static_cast<uint16_t>(s.row + n * factor);
  }
  // The state must stop pointing into the temporary record before that memory is freed.
  s.bitmap = object;
  s.row = row;
  RBPAFree(r->context, &handle, kMemGeneral);
  return st;
}
