#pragma once
// Kernel text packets for tests, laid out byte by byte at the offsets of
// the packet description (not through the kernel's own writer).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rptest {

struct TextRun {
  std::u16string face = u"Brevant Test";
  std::u16string text;
  std::vector<std::array<int32_t, 2>> positions;  // one per character
  int32_t unitsPerEm = 16;
  std::array<float, 6> transform{1, 0, 0, 1, 0, 0};
  std::array<int32_t, 4> opaque{};
  uint32_t foreground = 0, background = 0xFFFFFF;
  uint32_t style = 0, charset = 0, pitchFamily = 0;
};

std::vector<uint8_t> TextPacket(const TextRun& run);

}  // namespace rptest
