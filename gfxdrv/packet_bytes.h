#pragma once
// Fields of packets as they lie in a block: little-endian and unaligned.
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
T LoadField(const uint8_t* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void StoreField(uint8_t* p, T v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &v, sizeof v);
}
