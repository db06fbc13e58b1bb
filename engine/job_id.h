#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/prncore_api.h"

// Builds a print job's identifier into out (at least 33 bytes): the current
// time in seconds since 1970, then the CRC-16/ARC of the data's bytes
// (length UTF-16 characters, low byte first), both in lower-case
// hexadecimal without leading zeros, then the document name in the 8-bit
// code page cut to 20 bytes. Answers its length; 0 for a null out.
extern "C" PRNCORE_API int32_t GenerateJobID(char* out, const char16_t* data, uint32_t length,
                                             const char16_t* document, const void* reserved);

// Continues a CRC-16/ARC (reflected polynomial 0xA001, start 0) over bytes.
PRNCORE_API uint16_t JobIdCrc16(uint16_t crc, const uint8_t* bytes, size_t count);
