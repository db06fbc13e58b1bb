/*
 * Holds a name by binding a Unix socket to it. The bind tests and takes the name in one step, so
 * two holders cannot both succeed, and NameHeld finds out by trying to take the name itself.
 */
#include "platform/spooler/held_name.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/win/root.h"

namespace spl {

std::string RootHeldName(const std::string& kind, const std::string& what) {
  const uint64_t root = win::RuntimeRootId();
  if (root == 0) return {};
  char id[17];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(root));
  return "brv-" + kind + "-" + std::string(id) + "-" + what;
}

HeldName::HeldName() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

HeldName::~HeldName() {
  if (fd_ >= 0) ::close(fd_);
}

int HeldName::Take(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte of sun_path goes to the leading zero, so a name may have at most one byte less than
  // the array.
  if (name.empty() || name.size() + 1 > sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_path[0] = '\0';  // abstract: in no folder
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length ends with the name's last byte, because in an abstract address trailing zeros would
  // count as part of the name.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0) return 1;
  return errno == EADDRINUSE ? 0 : -1;
}

int HeldName::Release() { return std::exchange(fd_, -1); }

int NameHeld(const std::string& name) {
  HeldName probe;
  if (!probe.valid()) return -1;
  const int taken = probe.Take(name);
  return taken < 0 ? -1 : taken == 0 ? 1 : 0;  // closing the probe lets a name it took go at once
}

}  // namespace spl
