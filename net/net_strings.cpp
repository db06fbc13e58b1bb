/*
 * Packs two texts into one buffer and unpacks them again with bounds checks, and copies raw bytes.
 */
#include "net/net_strings.h"

#include <cstring>

std::string JoinStrings(std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(first.size() + second.size() + 2);
  // A text ends at its first NUL, so "AB" and "C" give 5 bytes.
  out.append(first.substr(0, first.find('\0'))).push_back('\0');
  out.append(second.substr(0, second.find('\0'))).push_back('\0');
  return out;
}

bool SplitStrings(const uint8_t* data, size_t length, std::string* first, std::string* second) {
  if (!data) return false;
  const auto* p = reinterpret_cast<const char*>(data);
  const void* end1 = std::memchr(p, 0, length);
  if (!end1) return false;
  size_t n1 = static_cast<size_t>(static_cast<const char*>(end1) - p);
  // With nothing left behind the first NUL the search length is 0 and finds nothing.
  const void* end2 = std::memchr(p + n1 + 1, 0, length - n1 - 1);
  if (!end2) return false;
  size_t n2 = static_cast<size_t>(static_cast<const char*>(end2) - (p + n1 + 1));
  if (first) first->assign(p, n1);
  if (second) second->assign(p + n1 + 1, n2);
  return true;
}

std::unique_ptr<uint8_t[]> DuplicateBytes(const uint8_t* data, size_t length) {
  if (!data) return nullptr;
  // One byte at least, so an empty source still gives a non-null copy.
  auto copy = std::make_unique<uint8_t[]>(length ? length : 1);
  if (length) std::memcpy(copy.get(), data, length);
  return copy;
}
