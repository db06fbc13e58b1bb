#include "gfxdrv/pooled_ports.h"

namespace {

// The entry that starts at `start`, up to the next comma.
std::u16string EntryAt(std::u16string_view ports, size_t start) {
  if (start > ports.size()) return {};
  const size_t end = ports.find(u',', start);
  return std::u16string(ports.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
}

}  // namespace

bool HasPooledPorts(std::u16string_view ports) { return ports.find(u',') != std::u16string_view::npos; }

std::u16string FirstPooledPort(std::u16string_view ports) { return EntryAt(ports, 0); }

std::u16string NextPooledPort(std::u16string_view ports, size_t* position) {
  const size_t comma = *position < ports.size() ? ports.find(u',', *position) : std::u16string_view::npos;
  if (comma == std::u16string_view::npos) {
    *position = ports.size() + 1;
    return {};
  }
  *position = comma + 1;
  std::u16string next = EntryAt(ports, *position);
  // An empty entry ends the walk for good.
  if (next.empty()) *position = ports.size() + 1;
  return next;
}
