/*
 * Builds byte vectors for tests: hex text becomes bytes, and several vectors are joined into one
 * in list order.
 */
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine_test {

using Bytes = std::vector<uint8_t>;

// "01 0a ff" -> {0x01, 0x0a, 0xff}; spaces and '|' are skipped.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    // The first digit of a pair waits in high, with -1 for none; "0a" gives 0 << 4 | 10 = 10. An
    // unpaired last digit is dropped.
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace engine_test
