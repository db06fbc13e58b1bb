#pragma once
#include <cstdint>
#include <string>

namespace kgre {

// Information flags of font metrics.
enum : uint32_t { kInfoTrueType = 0x1 };
// Embedding flags.
enum : uint16_t { kEmbedReadOnly = 0x4 };

// What a driver reads of a realised font's metrics.
struct FontMetrics {
  std::u16string family_name;
  int32_t units_per_em = 2048;
  uint8_t charset = 0;
  uint8_t pitch_family = 0;
  uint16_t selection = 0;
  uint32_t info_flags = kInfoTrueType;
  uint16_t embedding = 0;
};

}  // namespace kgre
