#include "platform/win/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win/root.h"

namespace win {

namespace {

// The socket address of a path. A path too long for an address is reached
// through its folder, held open for the call: "/proc/self/fd/N/name".
class Address {
 public:
  explicit Address(const std::filesystem::path& p) {
    std::memset(&a_, 0, sizeof a_);
    a_.sun_family = AF_UNIX;
    std::string s = p.native();
    if (s.size() >= sizeof a_.sun_path) {
      dir_ = ::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_ < 0) return;
      s = "/proc/self/fd/" + std::to_string(dir_) + "/" + p.filename().native();
      if (s.size() >= sizeof a_.sun_path) return;
    }
    std::memcpy(a_.sun_path, s.c_str(), s.size());
    ok_ = true;
  }
  ~Address() {
    if (dir_ >= 0) ::close(dir_);
  }
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;

  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&a_); }
  socklen_t size() const { return sizeof a_; }

 private:
  sockaddr_un a_;
  int dir_ = -1;
  bool ok_ = false;
};

enum class Reach { Connected, Busy, Absent };

// One connection attempt that never blocks.
Reach TryConnect(const Address& a, int* out) {
  *out = -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Reach::Absent;
  int r;
  do r = ::connect(fd, a.get(), a.size());
  while (r != 0 && errno == EINTR);
  if (r == 0) {
    *out = fd;
    return Reach::Connected;
  }
  const int e = errno;
  ::close(fd);
  return e == EAGAIN || e == EINPROGRESS ? Reach::Busy : Reach::Absent;
}

// Names a listener binds under before it moves into place; one that is
// taken (by chance, or left by a listener that died in between) makes it
// try another.
constexpr int kBindTries = 8;

// ".bind-" and 16 hex digits, unlike any other name: from the system's
// random bytes, else from the time, the pid and a count.
std::string BindingName() {
  static std::atomic<uint64_t> count{0};
  uint64_t r = 0;
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    r ^= (static_cast<uint64_t>(::getpid()) << 40) ^ (count++ * 0x9E3779B97F4A7C15ull);
  }
  char name[24];
  std::snprintf(name, sizeof name, ".bind-%016llx", static_cast<unsigned long long>(r));
  return name;
}

bool WaitFor(int fd, short events, int timeout_ms) {
  for (;;) {
    pollfd pf{fd, events, 0};
    int r = ::poll(&pf, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

int ListenLocal(const std::filesystem::path& path) {
  // Bound and listening under a name of its own, then moved into place: a
  // client that finds the path connects at once, where between the bind
  // and the listen it would be refused and take the listener for gone. The
  // name is short and of one length, in the same folder: its address (the
  // folder reached through its descriptor when the path is long) always
  // fits, whatever the process's descriptor numbers, pid and count of
  // calls. A name another listener binds under is never taken from it.
  for (int tries = 0; tries < kBindTries; ++tries) {
    const std::filesystem::path bound = path.parent_path() / BindingName();
    Address a(bound);
    if (!a.ok()) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, a.get(), a.size()) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EADDRINUSE) continue;
      return -1;
    }
    // On a failure only its own binding goes: the path may be another
    // listener's live socket, never touched before the rename.
    if (::chmod(bound.c_str(), 0600) != 0 || ::listen(fd, 64) != 0 || ::rename(bound.c_str(), path.c_str()) != 0) {
      const int e = errno;
      ::close(fd);
      ::unlink(bound.c_str());
      errno = e;
      return -1;
    }
    return fd;
  }
  return -1;
}

int ConnectLocal(const std::filesystem::path& path, uint32_t timeout_ms) {
  Address a(path);
  if (!a.ok()) return -1;
  const Deadline deadline(timeout_ms);
  auto backoff = std::chrono::microseconds(200);
  for (;;) {
    int fd;
    switch (TryConnect(a, &fd)) {
      case Reach::Connected:
        // Blocking again for the caller; this file's own calls never block.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      case Reach::Absent: return -1;
      case Reach::Busy: break;
    }
    if (deadline.Passed()) return -1;
    std::this_thread::sleep_for(backoff);
    if (backoff < std::chrono::milliseconds(10)) backoff *= 2;
  }
}

bool ListenerAt(const std::filesystem::path& path) {
  Address a(path);
  if (!a.ok()) return false;
  int fd;
  const Reach r = TryConnect(a, &fd);
  if (fd >= 0) ::close(fd);
  return r != Reach::Absent;
}

bool SendAll(int fd, const uint8_t* p, size_t n, uint32_t stall_ms) {
  Deadline stall(stall_ms);
  while (n) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      p += w, n -= size_t(w);
      stall = Deadline(stall_ms);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (stall.Passed()) return false;
    WaitFor(fd, POLLOUT, std::min(stall.LeftMs(), 10));
  }
  return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n, const Deadline& deadline) {
  while (n) {
    // Bytes that have arrived are read even past the deadline, so a reader
    // that was not scheduled in time does not drop what it already has.
    const ssize_t got = ::recv(fd, p, n, MSG_DONTWAIT);
    if (got > 0) {
      p += got, n -= size_t(got);
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (deadline.Passed()) return false;
    WaitFor(fd, POLLIN, std::min(deadline.LeftMs(), 10));
  }
  return true;
}

bool Readable(int fd, int timeout_ms) { return WaitFor(fd, POLLIN, timeout_ms); }

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace win
