#pragma once
#include <cstdint>

// The frame that wraps every buffer on its way to the printer: '$', a type
// byte and the payload length, big-endian.
constexpr uint8_t kFrameMark = 0x24;
constexpr uint32_t kFrameHeaderSize = 4;
enum : uint8_t { kFrameData = 0, kFrameCommand = 1 };

inline void EncodeFrameHeader(uint8_t out[kFrameHeaderSize], uint8_t type, uint16_t length) {
  out[0] = kFrameMark;
  out[1] = type;
  out[2] = static_cast<uint8_t>(length >> 8);
  out[3] = static_cast<uint8_t>(length);
}
