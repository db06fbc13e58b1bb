#include "engine/device/column_encoder.h"

#include <cstring>

namespace {

constexpr uint32_t kZeroRunMax = 128;
constexpr uint32_t kPieceMax = 64;
constexpr uint8_t kRunCode = 0x80;
constexpr uint8_t kLiteralCode = 0xC0;

}  // namespace

uint32_t ColumnEncoder::Encode(const uint8_t* source, uint32_t n, uint8_t* destination) const {
  const uint8_t* in = source;
  const uint8_t* const end = source + n;
  uint8_t* out = destination;
  while (in < end) {
    const uint8_t value = *in;
    // A run: a zero, the last byte, or a byte its successor repeats.
    if (value == 0 || in + 1 == end || in[1] == value) {
      const uint8_t* run_end = in + 1;
      while (run_end < end && *run_end == value) ++run_end;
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
    // A literal, up to two equal zeros, three equal non-zero bytes or the
    // end; those equal bytes then start a run.
    const uint8_t* literal_end = in + 1;
    while (literal_end < end) {
      const uint8_t b = *literal_end;
      const uint8_t* next = literal_end + 1;
      if (next < end && *next == b && (b == 0 || (next + 1 < end && next[1] == b))) break;
      ++literal_end;
    }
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
