#pragma once
// The requests a port handle sends to its device over the device's socket,
// and the answers. Little-endian, one frame each way per request:
//   request  {u32 op, u32 a, u32 b, u32 length} + length bytes
//   answer   {u32 ok, u32 error, u32 value, u32 length} + length bytes
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The frames coming in on one socket, gathered from whatever has arrived:
// a frame that comes in pieces, or long after it was asked for, is kept
// until it is whole, so that a peer that is slow or stopped a while never
// puts the stream out of step. Holds at most one frame.
class Inbox {
 public:
  enum Result { kFrame, kWaiting, kGone };
  // Reads what has arrived without waiting and takes out a whole frame.
  // kWaiting while none is whole yet; kGone once the peer closed or reset
  // the stream, or claimed a payload over kMaxPayload.
  Result Take(int fd, Frame* frame);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace par::wire
