/*
 * Composes a job identifier from the clock, a checksum of the data and the document name.
 * GenerateJobID carries the checksum from one JobIdCrc16 call to the next, two bytes per
 * character.
 */
#include "engine/job_id.h"

#include <cstdio>
#include <ctime>

namespace {
constexpr size_t kNameBytes = 20;
}  // namespace

uint16_t JobIdCrc16(uint16_t crc, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // The low bit decides before the shift whether the polynomial is applied; from 0, the byte
    // 0x01 ends as 0xC0C1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

int32_t GenerateJobID(char* out, const char16_t* data, uint32_t length, const char16_t* document, const void*) {
  if (!out) return 0;
  uint16_t crc = 0;
  for (uint32_t i = 0; data && i < length; ++i) {
    const uint8_t unit[2] = {static_cast<uint8_t>(data[i]), static_cast<uint8_t>(data[i] >> 8)};
    crc = JobIdCrc16(crc, unit, 2);
  }
  // The 8-bit code page is single-byte (Latin-1): no character is ever cut
  // in half, and one outside it becomes '?'.
  char name[kNameBytes + 1] = {};
  size_t n = 0;
  for (; document && document[n] && n < kNameBytes; ++n) name[n] = document[n] <= 0xFF ? static_cast<char>(document[n]) : '?';
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  // At most 8 + 4 + 20 characters, which with the terminator fill the 33 bytes exactly.
  const int written = std::snprintf(out, 33, "%x%x%s", static_cast<unsigned>(now), static_cast<unsigned>(crc), name);
  return written < 0 ? 0 : written > 32 ? 32 : written;
}
