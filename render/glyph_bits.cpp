/*
 * Turns one-bit glyph rows by quarter and half turns, doubles or halves them, and works out sines
 * and cosines in whole numbers. The turning functions go pixel by pixel through Pixel and Set,
 * while scaling works on whole bytes through two lookup tables built at compile time. Because Set
 * only adds bits, a turn needs a destination that was zeroed beforehand; scaling overwrites the
 * bytes it produces. Angles are folded into the first quarter turn, read from the sine table and
 * rounded through MulDiv16.
 */
#include "render/glyph_bits.h"

#include <cstdlib>
#include <cstring>

const std::array<int16_t, 92> kSineTable = {
    0,    175,  349,  523,  698,  872,  1045, 1219, 1392, 1564, 1736, 1908, 2079, 2250, 2419, 2588,  2756, 2924, 3090,
    3256, 3420, 3584, 3746, 3907, 4067, 4226, 4384, 4540, 4695, 4848, 5000, 5150, 5299, 5446, 5592,  5736, 5878, 6018,
    6157, 6293, 6428, 6561, 6691, 6820, 6947, 7071, 7193, 7314, 7431, 7547, 7660, 7771, 7880, 7986,  8090, 8192, 8290,
    8387, 8480, 8572, 8660, 8746, 8829, 8910, 8988, 9063, 9135, 9205, 9272, 9336, 9397, 9455, 9511,  9563, 9613, 9659,
    9703, 9744, 9781, 9816, 9848, 9877, 9903, 9925, 9945, 9962, 9976, 9986, 9994, 9998, 10000, 0};

namespace {

// Each nibble with every bit doubled: the byte a doubled half-row gives.
constexpr std::array<uint8_t, 16> kDoubledNibble = [] {
  std::array<uint8_t, 16> t{};
  // Bit b becomes bits 2b and 2b + 1, so nibble 0101 gives 00110011.
  for (int n = 0; n < 16; ++n)
    for (int b = 0; b < 4; ++b)
      if (n & (1 << b)) t[n] |= static_cast<uint8_t>(3 << (2 * b));
  return t;
}();

// Each byte's four pixel pairs as a nibble, a pair giving 1 when either
// pixel is 1.
constexpr std::array<uint8_t, 256> kHalvedByte = [] {
  std::array<uint8_t, 256> t{};
  // Mask 3 << 2b tests both pixels of pair b at once: 0x81 has ink in its outer pairs and gives
  // 1001.
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 4; ++b)
      if (v & (3 << (2 * b))) t[v] |= static_cast<uint8_t>(1 << b);
  return t;
}();

// Pixel 10 is in byte 1 under mask 0x20, the same place Set uses.
bool Pixel(const uint8_t* row, uint32_t x) { return (row[x / 8] << (x % 8)) & 0x80; }
void Set(uint8_t* row, uint32_t x) { row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }

}  // namespace

int32_t MulDiv16(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  // Adding half the divisor to the magnitude before dividing rounds 7 / 2 to 4; the sign goes back
  // on afterwards, so -7 / 2 gives -4.
  const int64_t q = (std::llabs(p) + std::llabs(int64_t{c}) / 2) / std::llabs(int64_t{c});
  return static_cast<int32_t>((p < 0) != (c < 0) ? -q : q);
}

int32_t SineTenths(int32_t scale, int32_t angle) {
  angle %= 3600;
  if (angle < 0) angle += 3600;
  const bool negative = angle > 1800;
  if (negative) angle -= 1800;
  // The second quarter mirrors the first: 1200 tenths reads as 600.
  if (angle > 900) angle = 1800 - angle;
  const int32_t k = angle / 10;
  // Interpolates between whole degrees: 305 tenths gives 5000 + 150 x 5 / 10 = 5075. At 900 tenths
  // k + 1 is 91, which the table's closing 0 keeps in range, and its weight is 0.
  const int32_t v = kSineTable[k] + MulDiv16(kSineTable[k + 1] - kSineTable[k], angle % 10, 10);
  const int32_t s = MulDiv16(v, scale, 10000);
  return negative ? -s : s;
}

// Reducing the angle first keeps the added 900 from overflowing.
int32_t CosineTenths(int32_t scale, int32_t angle) { return SineTenths(scale, angle % 3600 + 900); }

void RotateGlyph90(const uint8_t* source, uint32_t source_row_bytes, uint32_t pixels_per_row, uint32_t source_width,
                   uint8_t* dest, uint32_t dest_row_bytes, uint32_t output_rows) {
  // The bound on j also keeps source_width - 1 - j from wrapping below zero.
  for (uint32_t j = 0; j < output_rows && j < source_width; ++j)
    for (uint32_t i = 0; i < pixels_per_row; ++i)
      if (Pixel(source + size_t{i} * source_row_bytes, source_width - 1 - j)) Set(dest + size_t{j} * dest_row_bytes, i);
}

void RotateGlyph180(const uint8_t* source, uint32_t source_row_bytes, uint32_t pixels_per_row, uint32_t source_width,
                    uint8_t* dest, uint32_t dest_row_bytes, uint32_t output_rows) {
  for (uint32_t j = 0; j < output_rows; ++j) {
    const uint8_t* row = source + size_t{output_rows - 1 - j} * source_row_bytes;
    for (uint32_t i = 0; i < pixels_per_row && i < source_width; ++i)
      if (Pixel(row, source_width - 1 - i)) Set(dest + size_t{j} * dest_row_bytes, i);
  }
}

void RotateGlyph270(const uint8_t* source, uint32_t source_row_bytes, uint32_t pixels_per_row, uint32_t source_width,
                    uint8_t* dest, uint32_t dest_row_bytes, uint32_t output_rows) {
  for (uint32_t j = 0; j < output_rows && j < source_width; ++j)
    for (uint32_t i = 0; i < pixels_per_row; ++i)
      if (Pixel(source + size_t{pixels_per_row - 1 - i} * source_row_bytes, j)) Set(dest + size_t{j} * dest_row_bytes, i);
}

void ScaleGlyphBits(uint8_t* dest, const uint8_t* source, uint32_t width, uint32_t height, uint32_t dest_row_bytes,
                    uint32_t source_row_bytes, int x_factor, int y_factor) {
  const uint32_t bytes = (width + 7) / 8;
  uint32_t out = 0;
  for (uint32_t y = 0; y < height; y += y_factor < 0 ? 2 : 1) {
    const uint8_t* s = source + size_t{y} * source_row_bytes;
    uint8_t* d = dest + size_t{out} * dest_row_bytes;
    if (x_factor > 0) {
      // Writes 2 x bytes per row, which dest_row_bytes must hold.
      for (uint32_t i = 0; i < bytes; ++i) {
        d[2 * i] = kDoubledNibble[s[i] >> 4];
        d[2 * i + 1] = kDoubledNibble[s[i] & 0x0F];
      }
    } else if (x_factor < 0) {
      for (uint32_t i = 0; 2 * i < bytes; ++i) {
        // An odd byte count leaves the last output byte without a right half, so blank pixels fill
        // it.
        const uint8_t second = 2 * i + 1 < bytes ? s[2 * i + 1] : 0;
        d[i] = static_cast<uint8_t>(kHalvedByte[s[2 * i]] << 4 | kHalvedByte[second]);
      }
    } else {
      std::memcpy(d, s, bytes);
    }
    ++out;
    if (y_factor > 0) {
      // Copies the finished row at its full destination stride.
      std::memcpy(dest + size_t{out} * dest_row_bytes, d, dest_row_bytes);
      ++out;
    }
  }
}
