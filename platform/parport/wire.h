#pragma once
// The requests a port handle sends to its device over the device's socket,
// and the answers. Little-endian, one frame each way per request:
//   request  {u32 op, u32 a, u32 b, u32 length} + length bytes
//   answer   {u32 ok, u32 error, u32 value, u32 length} + length bytes
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/clock.h"

namespace par::wire {

enum Op : uint32_t { kOpen = 1, kClose = 2, kWrite = 3, kRead = 4, kControl = 5 };

inline constexpr size_t kHeaderBytes = 16;
// In the error word of a write's successful answer: the device ends the
// write here, whatever it took.
inline constexpr uint32_t kWriteEnded = 1;
// No frame carries more; longer writes go in several requests.
inline constexpr uint32_t kMaxPayload = 1u << 20;

struct Frame {
  uint32_t w0 = 0, w1 = 0, w2 = 0;
  std::vector<uint8_t> payload;
};

// False when the peer is gone or stalls.
bool Send(int fd, uint32_t w0, uint32_t w1, uint32_t w2, const uint8_t* data, uint32_t length);
// Nothing when the stream ends, stalls past the deadline or claims a
// payload over kMaxPayload.
std::optional<Frame> Receive(int fd, const win::Deadline& deadline);

}  // namespace par::wire
