/*
 * Packs three words and a payload behind a 16-byte header for sending, and rebuilds such frames on
 * the other side, where bytes_ carries a partial frame from one Take to the next.
 */
#include "platform/parport/wire.h"

#include <sys/socket.h>

#include <cerrno>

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

Inbox::Result Inbox::Take(int fd, Frame* frame) {
  for (;;) {
    // Only the current frame's bytes are read: the next stays in the socket.
    size_t need = kHeaderBytes;
    if (bytes_.size() >= kHeaderBytes) {
      const uint32_t length = le::Load32(bytes_.data() + 12);
      // Checked before the buffer grows to the claimed length; the header stays in bytes_, so
      // later calls return kGone too.
      if (length > kMaxPayload) return kGone;
      need += length;
      // A payload of 5 raises need from 16 to 21, while an empty one completes the frame at 16
      // without another recv.
      if (bytes_.size() == need) {
        frame->w0 = le::Load32(bytes_.data());
        frame->w1 = le::Load32(bytes_.data() + 4);
        frame->w2 = le::Load32(bytes_.data() + 8);
        frame->payload.assign(bytes_.begin() + kHeaderBytes, bytes_.end());
        bytes_.clear();
        return kFrame;
      }
    }
    const size_t have = bytes_.size();
    bytes_.resize(need);
    const ssize_t got = ::recv(fd, bytes_.data() + have, need - have, MSG_DONTWAIT);
    // Trimmed even after an error, because the size of bytes_ counts what has arrived.
    bytes_.resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got > 0) continue;
    if (got == 0) return kGone;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWaiting : kGone;
  }
}

}  // namespace par::wire
