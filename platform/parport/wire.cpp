#include "platform/parport/wire.h"

#include "platform/win/le_bytes.h"
#include "platform/win/local_socket.h"

namespace par::wire {

bool Send(int fd, uint32_t w0, uint32_t w1, uint32_t w2, const uint8_t* data, uint32_t length) {
  std::vector<uint8_t> frame;
  frame.reserve(kHeaderBytes + length);
  le::Append32(frame, w0);
  le::Append32(frame, w1);
  le::Append32(frame, w2);
  le::Append32(frame, length);
  if (length) frame.insert(frame.end(), data, data + length);
  return win::SendAll(fd, frame.data(), frame.size());
}

std::optional<Frame> Receive(int fd, const win::Deadline& deadline) {
  uint8_t head[kHeaderBytes];
  if (!win::ReadAll(fd, head, sizeof head, deadline)) return std::nullopt;
  Frame f;
  f.w0 = le::Load32(head);
  f.w1 = le::Load32(head + 4);
  f.w2 = le::Load32(head + 8);
  const uint32_t length = le::Load32(head + 12);
  if (length > kMaxPayload) return std::nullopt;
  f.payload.resize(length);
  if (length && !win::ReadAll(fd, f.payload.data(), length, deadline)) return std::nullopt;
  return f;
}

}  // namespace par::wire
