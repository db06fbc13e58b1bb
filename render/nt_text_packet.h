#pragma once
// The fields of a kernel text packet that the NT text path reads. The
// packet comes from another process: its glyph count and the offsets of
// the face name, the characters and the positions are checked against the
// packet's own size before anything is read through them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct NTTextPacket {
  std::array<int32_t, 4> opaque{};  // left, top, right, bottom; all 0: none
  int32_t fontHeight = 0;           // units per em
  uint32_t charset = 0;
  uint32_t pitchFamily = 0;
  uint32_t style = 0;                 // 0x01 italic, 0x02 underline, 0x10 strike-out, 0x20 bold
  std::array<float, 6> transform{};   // M11, M12, M21, M22, Dx, Dy
  uint32_t foreground = 0, background = 0;  // COLORREF
  bool simItalic = false, simBold = false;
  std::u16string face;                // up to its terminator or the packet's end
  std::u16string characters;          // one per glyph
  std::vector<std::array<int32_t, 2>> positions;  // x, y per glyph, in drawing resolution
};

// Reads the packet whose total size is at its offset 4 (the caller has
// made sure that many bytes are there). False, with nothing read, when
// that size is under the fixed header or a glyph count or an offset would
// reach past it.
bool ReadNTTextPacket(const uint8_t* packet, NTTextPacket* out);
