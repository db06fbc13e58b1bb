#pragma once
// Builders of the halftoning library's table resources. Each returns the
// resource's bytes; every builder is deterministic (fixed seeds only).
#include <cstdint>
#include <map>
#include <vector>

namespace tablegen {

using Bytes = std::vector<uint8_t>;

Bytes BayerMatrix();           // 100
Bytes BlueNoiseMatrix();       // 105
Bytes FedTables();             // 131: noise, G, S
Bytes SpringsTables();         // 130: noise, A, B and C
Bytes InterpolationOffsets();  // 132
// Colour maps by id (350 to 361 and 363).
std::map<uint32_t, Bytes> ColorMaps();
// Print-mode records 450 to 476.
std::map<uint32_t, Bytes> PrintModeRecords();
// Slider curves 600-604, black curves 650-661, level tables 750-759.
std::map<uint32_t, Bytes> Curves();
std::map<uint32_t, Bytes> LevelTables();
Bytes DiagnosticsSwitch();  // 995
Bytes DiagnosticsPath();    // 996

inline void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A small fixed-seed generator for the tables (splitmix64): the tables must
// come out the same on every build.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t s_;
};

}  // namespace tablegen
