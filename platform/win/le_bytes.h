#pragma once
// Little-endian fields read and written in place, whatever the host's byte
// order: the system's own records and tables, and the stand-ins' frames.
// Header only, so that any library can use it without linking.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace le {

namespace detail {
template <class T>
inline T FromLittle(T v) {
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
    if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(v));
    if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(v));
  }
  return v;
}
template <class T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return FromLittle(v);
}
template <class T>
inline void Store(uint8_t* p, T v) {
  v = FromLittle(v);  // the swap is its own inverse
  std::memcpy(p, &v, sizeof v);
}
template <class T>
inline void Append(std::vector<uint8_t>& out, T v) {
  v = FromLittle(v);  // the swap is its own inverse
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + sizeof v);
}
}  // namespace detail

inline uint16_t Load16(const uint8_t* p) { return detail::Load<uint16_t>(p); }
inline uint32_t Load32(const uint8_t* p) { return detail::Load<uint32_t>(p); }
inline uint64_t Load64(const uint8_t* p) { return detail::Load<uint64_t>(p); }

inline void Store16(uint8_t* p, uint16_t v) { detail::Store(p, v); }
inline void Store32(uint8_t* p, uint32_t v) { detail::Store(p, v); }
inline void Store64(uint8_t* p, uint64_t v) { detail::Store(p, v); }

inline void Append16(std::vector<uint8_t>& out, uint16_t v) { detail::Append(out, v); }
inline void Append32(std::vector<uint8_t>& out, uint32_t v) { detail::Append(out, v); }
inline void Append64(std::vector<uint8_t>& out, uint64_t v) { detail::Append(out, v); }

// A UTF-16 text field of `chars` characters: read up to its first zero
// within the field; written cut to leave room for the terminator, the rest
// zero.
inline std::u16string LoadText16(const uint8_t* p, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    const char16_t c = static_cast<char16_t>(Load16(p + 2 * i));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}
inline void StoreText16(uint8_t* p, size_t chars, std::u16string_view text) {
  const size_t n = chars == 0 ? 0 : std::min(text.size(), chars - 1);
  for (size_t i = 0; i < chars; ++i) Store16(p + 2 * i, i < n ? text[i] : 0);
}

}  // namespace le
