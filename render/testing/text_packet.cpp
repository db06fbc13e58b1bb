/*
 * Lays out a text packet as a 132-byte header, the face name, the text and one 8-byte position per
 * character, with the header holding the offsets of the three parts.
 */
#include "render/testing/text_packet.h"

#include <cstring>

namespace rptest {

namespace {

// Stores the low byte first and does not grow the buffer, which must already reach at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> TextPacket(const TextRun& run) {
  constexpr size_t kHeader = 132;
  // With a 12-character face and the text "AB", the text starts at 132 + 26 = 158, the positions
  // at 164, and the packet has 180 bytes.
  const size_t face_at = kHeader, text_at = face_at + 2 * (run.face.size() + 1);
  const size_t positions_at = text_at + 2 * (run.text.size() + 1);
  // The zero fill supplies both string terminators and the positions a run leaves out.
  std::vector<uint8_t> b(positions_at + 8 * run.text.size(), 0);
  Put32(b, 0, 0x200000);
  Put32(b, 4, static_cast<uint32_t>(b.size()));
  for (int i = 0; i < 4; ++i) Put32(b, 32 + 4 * i, static_cast<uint32_t>(run.opaque[i]));
  Put32(b, 48, static_cast<uint32_t>(run.unitsPerEm));
  Put32(b, 52, run.charset), Put32(b, 56, run.pitchFamily), Put32(b, 60, run.style);
  for (int i = 0; i < 6; ++i) {
    uint32_t v;
    // Copies the float's bits unchanged; a cast would convert the value to an integer.
    std::memcpy(&v, &run.transform[i], 4);
    Put32(b, 64 + 4 * i, v);
  }
  Put32(b, 88, static_cast<uint32_t>(run.text.size()));
  Put32(b, 96, run.foreground), Put32(b, 100, run.background);
  Put32(b, 120, static_cast<uint32_t>(face_at)), Put32(b, 124, static_cast<uint32_t>(text_at));
  Put32(b, 128, static_cast<uint32_t>(positions_at));
  for (size_t i = 0; i < run.face.size(); ++i) b[face_at + 2 * i] = run.face[i] & 0xFF, b[face_at + 2 * i + 1] = run.face[i] >> 8;
  for (size_t i = 0; i < run.text.size(); ++i) b[text_at + 2 * i] = run.text[i] & 0xFF, b[text_at + 2 * i + 1] = run.text[i] >> 8;
  for (size_t i = 0; i < run.positions.size() && i < run.text.size(); ++i) {
    Put32(b, positions_at + 8 * i, static_cast<uint32_t>(run.positions[i][0]));
    Put32(b, positions_at + 8 * i + 4, static_cast<uint32_t>(run.positions[i][1]));
  }
  return b;
}

}  // namespace rptest
