#include "engine/device/column_encoder.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kZeroRunMax = 128;
constexpr uint32_t kPieceMax = 64;
constexpr uint8_t kRunCode = 0x80;
constexpr uint8_t kLiteralCode = 0xC0;

// Eight bytes at a time: a word of the input and the bytes of it that are
// zero (0x80 in each such byte, exact: no carries cross bytes).
uint64_t Load(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The byte index, in memory order, of the first byte a mask marks.
unsigned FirstMarked(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(mask)) / 8;
  else
    return static_cast<unsigned>(std::countl_zero(mask)) / 8;
}

// The end of the run of `value` that starts at p.
const uint8_t* RunEnd(const uint8_t* p, const uint8_t* end, uint8_t value) {
  const uint64_t repeated = 0x0101010101010101ull * value;
  while (end - p >= 8) {
    const uint64_t differ = Load(p) ^ repeated;
    if (differ != 0) return p + FirstMarked(~ZeroBytes(differ) & 0x8080808080808080ull);
    p += 8;
  }
  while (p < end && *p == value) ++p;
  return p;
}

// The end of a literal that goes on from p: the first byte that two equal
// zeros or three equal non-zero bytes start, or the end.
const uint8_t* LiteralEnd(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 10) {
    const uint64_t w = Load(p);
    const uint64_t w1 = Load(p + 1);
    const uint64_t w2 = Load(p + 2);
    const uint64_t stop = ZeroBytes(w ^ w1) & (ZeroBytes(w) | ZeroBytes(w ^ w2));
    if (stop != 0) return p + FirstMarked(stop);
    p += 8;
  }
  for (; p < end; ++p) {
    const uint8_t b = *p;
    if (p + 1 < end && p[1] == b && (b == 0 || (p + 2 < end && p[2] == b))) break;
  }
  return p;
}

}  // namespace

uint32_t ColumnEncoder::Encode(const uint8_t* source, uint32_t n, uint8_t* destination) const {
  const uint8_t* in = source;
  const uint8_t* const end = source + n;
  uint8_t* out = destination;
  while (in < end) {
    const uint8_t value = *in;
    // A run: a zero, the last byte, or a byte its successor repeats.
    if (value == 0 || in + 1 == end || in[1] == value) {
      const uint8_t* run_end = RunEnd(in + 1, end, value);
      uint32_t length = static_cast<uint32_t>(run_end - in);
      in = run_end;
      if (value == 0) {
        for (; length > kZeroRunMax; length -= kZeroRunMax) *out++ = 0x00;
        *out++ = static_cast<uint8_t>(length & 0x7F);
      } else {
        for (; length > kPieceMax; length -= kPieceMax) {
          *out++ = kRunCode;
          *out++ = value;
        }
        *out++ = static_cast<uint8_t>(kRunCode | (length & 0x3F));
        *out++ = value;
      }
      continue;
    }
    // A literal; the equal bytes that end it start the next run.
    const uint8_t* literal_end = LiteralEnd(in + 1, end);
    uint32_t length = static_cast<uint32_t>(literal_end - in);
    while (length > 0) {
      const uint32_t piece = length < kPieceMax ? length : kPieceMax;
      *out++ = static_cast<uint8_t>(kLiteralCode | (piece & 0x3F));
      std::memcpy(out, in, piece);
      out += piece;
      in += piece;
      length -= piece;
    }
  }
  return static_cast<uint32_t>(out - destination);
}
