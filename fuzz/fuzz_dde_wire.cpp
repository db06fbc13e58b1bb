// The frames and answers a DDE peer sends over a conversation's socket.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/dde/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int answers = 0; answers < 2; ++answers) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    // Small inputs fit the socket's buffer; the writer ends the stream.
    size_t n = size < 65536 ? size : 65536;
    if (n) (void)!::write(fds[0], data, n);
    ::close(fds[0]);
    if (answers) {
      dde::wire::Answer a;
      while (dde::wire::ReadAnswer(fds[1], &a)) {
      }
    } else {
      dde::wire::Frame f;
      while (dde::wire::ReadFrame(fds[1], &f)) {
      }
    }
    ::close(fds[1]);
  }
  return 0;
}
