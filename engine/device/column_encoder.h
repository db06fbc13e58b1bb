#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

// The run-length code of the sweep data stream, one column at a time. Codes:
//   0x00-0x7F  a run of that many zero bytes (0x00: 128)
//   0x80-0xBF  a run of (code & 0x3F) copies of the next byte (0x80: 64)
//   0xC0-0xFF  (code & 0x3F) literal bytes follow (0xC0: 64)
class PRNCORE_API ColumnEncoder {
 public:
  // The most bytes Encode can write for n input bytes: a literal's count
  // byte per 64 bytes, and a lone last byte written as a run of one.
  static constexpr uint32_t MaxEncodedSize(uint32_t n) { return n + (n + 63) / 64 + 1; }

  // Encodes n bytes (at most 65535) into `destination`, which holds at
  // least MaxEncodedSize(n) bytes; answers the encoded length.
  uint32_t Encode(const uint8_t* source, uint32_t n, uint8_t* destination) const;
};
