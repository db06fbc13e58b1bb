/*
 * Copies a kernel text packet from raw bytes into an NTTextPacket, checking its offsets and counts
 * against the packet's stated size first. Fits makes those checks, and the arrays are sized and
 * read only once they pass. The caller must supply as many readable bytes as the size field
 * claims.
 */
#include "render/nt_text_packet.h"

#include <cstring>

#include "kernel/km_packets.h"
#include "render/rl_bytes.h"

namespace {

// Whether count items of `item` bytes at `offset` lie between the header
// and the packet's end.
bool Fits(uint32_t offset, uint64_t count, uint32_t item, uint32_t size) {
  // Testing offset <= size first keeps the subtraction from wrapping, and the 64-bit count keeps
  // the product from overflowing. Three 8-byte items do not fit in a remaining 20 bytes.
  return offset >= KM_TEXTOUT_HEADER_BYTES && offset <= size && count * item <= size - offset;
}

}  // namespace

bool ReadNTTextPacket(const uint8_t* p, NTTextPacket* out) {
  if (!p || !out) return false;
  const uint32_t size = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, size));
  // Comes before the other header fields are read, as a shorter packet may not contain them.
  if (size < KM_TEXTOUT_HEADER_BYTES) return false;
  const uint32_t glyphs = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, glyphs));
  const uint32_t face = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, face_offset));
  const uint32_t text = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, text_offset));
  const uint32_t positions = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, positions_offset));
  // The face name has no stored length, so just its offset is tested here; the loop that reads it
  // stops at the packet's end.
  if (!Fits(face, 0, 2, size) || !Fits(text, glyphs, 2, size) || !Fits(positions, glyphs, 8, size)) return false;

  NTTextPacket t;
  for (int i = 0; i < 4; ++i)
    t.opaque[i] = static_cast<int32_t>(rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, opaque) + 4 * i));
  t.fontHeight = static_cast<int32_t>(rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, units_per_em)));
  t.charset = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, charset));
  t.pitchFamily = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, pitch_family));
  t.style = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, selection));
  std::memcpy(t.transform.data(), p + offsetof(KM_TEXTOUT_PACKET, transform), sizeof t.transform);
  t.foreground = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, foreground));
  t.background = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, background_color));
  t.simItalic = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, sim_italic)) != 0;
  t.simBold = rl::Get32(p + offsetof(KM_TEXTOUT_PACKET, sim_bold)) != 0;
  // Ends at a zero character or the end of the packet, so an unterminated name is accepted.
  for (uint32_t at = face; at + 2 <= size; at += 2) {
    const char16_t c = rl::Get16(p + at);
    if (c == 0) break;
    t.face.push_back(c);
  }
  // The checks above bound glyphs by the packet's size, so a false count cannot cause a huge
  // allocation.
  t.characters.resize(glyphs);
  t.positions.resize(glyphs);
  for (uint32_t i = 0; i < glyphs; ++i) {
    t.characters[i] = rl::Get16(p + text + 2 * i);
    t.positions[i] = {static_cast<int32_t>(rl::Get32(p + positions + 8 * i)),
                      static_cast<int32_t>(rl::Get32(p + positions + 8 * i + 4))};
  }
  *out = std::move(t);
  return true;
}
