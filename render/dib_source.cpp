/*
 * Checks a caller's bitmap header into a DibInfo, then serves its palette and rows and moves
 * single pixels in and out of packed rows. ReadDibInfo has to succeed first, because its limits
 * keep the stride and row offsets in range. A DibInfo only points into the caller's header and
 * pixels, so both must outlive it.
 */
#include "render/dib_source.h"

#include "render/rl_bytes.h"

bool ReadDibInfo(const void* info, const void* bits, DibInfo* dib) {
  if (!info || !bits) return false;
  const auto* h = static_cast<const uint8_t*>(info);
  dib->width = static_cast<int32_t>(rl::Get32(h + 4));
  dib->height = static_cast<int32_t>(rl::Get32(h + 8));
  const uint16_t planes = rl::Get16(h + 12);
  dib->bpp = rl::Get16(h + 14);
  dib->compression = rl::Get32(h + 16);
  dib->sizeImage = rl::Get32(h + 20);
  dib->clrUsed = rl::Get32(h + 32);
  dib->bits = static_cast<const uint8_t*>(bits);
  dib->colours = h + 40;
  if (planes != 1 || dib->width <= 0 || dib->height <= 0 || dib->width > 0x7FFF || dib->height > 0x7FFF) return false;
  if (dib->bpp != 1 && dib->bpp != 4 && dib->bpp != 8 && dib->bpp != 24) return false;
  switch (dib->compression) {
    case 0:
      break;
    case 1:
      if (dib->bpp != 8 || dib->sizeImage == 0) return false;
      break;
    case 2:
      if (dib->bpp != 4 || dib->sizeImage == 0) return false;
      break;
    default:
      return false;
  }
  // Rounds the bits up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
  // 8 words, so 32 bytes.
  dib->stride = (uint32_t(dib->width) * dib->bpp + 31) / 32 * 4;
  return true;
}

uint16_t DibPalette(const DibInfo& dib, bool black_lift, uint8_t* bgr) {
  if (dib.bpp == 24) return 0;
  uint32_t n = 1u << dib.bpp;
  if (dib.clrUsed && dib.clrUsed < n) n = dib.clrUsed;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* q = dib.colours + 4 * i;
    uint8_t* e = bgr + 3 * i;
    e[0] = q[0], e[1] = q[1], e[2] = q[2];
    if (black_lift && e[0] == 0 && e[1] == 0 && e[2] == 0) e[0] = e[1] = e[2] = 1;
  }
  return static_cast<uint16_t>(n);
}

const uint8_t* DibRows::Row(int32_t m) {
  if (m < 0 || m >= dib_.height) return zeros_;
  if (!rle_) return dib_.bits + uint64_t(m) * dib_.stride;
  // Asking again for the row just decoded costs nothing, but asking for another overwrites the
  // buffer, so an encoded row's pointer is good only until then.
  if (m != last_) rle_->ReadRow(m, buffer_);
  last_ = m;
  return buffer_;
}

uint32_t GetPixel(const uint8_t* row, int32_t x, uint16_t bpp) {
  switch (bpp) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8:
      return row[x];
    default:
      return uint32_t{row[3 * x]} | uint32_t{row[3 * x + 1]} << 8 | uint32_t{row[3 * x + 2]} << 16;
  }
}

void PutPixel(uint8_t* row, int32_t j, uint16_t bpp, uint32_t v) {
  switch (bpp) {
    case 1:
      // Pixel 10 sets 0x80 >> 2 = 0x20 in byte 1; a zero value leaves the bit as it was.
      if (v & 1) row[j / 8] = static_cast<uint8_t>(row[j / 8] | 0x80 >> (j % 8));
      break;
    case 4:
      row[j / 2] = static_cast<uint8_t>(row[j / 2] | ((j & 1) ? (v & 0x0F) : (v & 0x0F) << 4));
      break;
    case 8:
      row[j] = static_cast<uint8_t>(v);
      break;
    default:
      row[3 * j] = static_cast<uint8_t>(v), row[3 * j + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * j + 2] = static_cast<uint8_t>(v >> 16);
  }
}
