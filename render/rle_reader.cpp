/*
 * Expands RLE4 or RLE8 bitmap data one row at a time into a caller's buffer. The stream position,
 * the next row and any delta carry over between calls, so rising rows are decoded in one pass
 * while going back starts over from the first byte.
 */
#include "render/rle_reader.h"

#include <algorithm>
#include <cstring>

#include "comsvc/cs_memory.h"

void RleRowReader::Restart() {
  // The first start is not counted, only real rewinds.
  if (started_ && restarts_) ++*restarts_;
  started_ = true;
  pos_ = 0;
  next_ = 0;
  pendingRows_ = 0;
  startX_ = 0;
  ended_ = false;
}

bool RleRowReader::Byte(uint8_t* value) {
  // Data that runs out ends the bitmap, leaving the rows after it zero.
  if (!bits_ || pos_ >= size_) {
    ended_ = true;
    return false;
  }
  *value = bits_[pos_++];
  return true;
}

void RleRowReader::Put(uint8_t* out, int32_t x, uint8_t index) const {
  if (x < 0 || x >= width_) return;
  if (!rle4_) {
    out[x] = index;
  } else {
    uint8_t& b = out[x / 2];
    // Even columns use the high nibble: x = 5 changes the low nibble of byte 2.
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
  }
}

void RleRowReader::ReadRow(int32_t row, uint8_t* out) {
  std::memset(out, 0, RowBytes());
  if (row < 0 || row >= height_) return;
  // next_ is the row the decoder would produce next, so asking for the same row twice also
  // rewinds.
  if (!started_ || row < next_) Restart();
  while (next_ < row) {
    DecodeRow(out);  // rows below the one asked for are passed over
    std::memset(out, 0, RowBytes());
  }
  DecodeRow(out);
}

void RleRowReader::DecodeRow(uint8_t* out) {
  ++next_;
  if (pendingRows_ > 0) {
    // A delta jumped over this row.
    --pendingRows_;
    return;
  }
  int32_t x = startX_;
  startX_ = 0;
  while (!ended_) {
    uint8_t count, value;
    if (!Byte(&count) || !Byte(&value)) return;
    if (count > 0) {
      // An encoded run: the value repeats (RLE4: its two nibbles in turn).
      for (int32_t i = 0; i < count && x < width_; ++i, ++x)
        Put(out, x, rle4_ ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        return;
      case 1:  // end of bitmap
        ended_ = true;
        return;
      case 2: {  // delta: right dx, down dy
        uint8_t dx, dy;
        if (!Byte(&dx) || !Byte(&dy)) return;
        x = std::min(x + dx, width_);
        if (dy > 0) {
          // With dy = 3 the next two rows stay blank and the third resumes at startX_.
          pendingRows_ = dy - 1;
          startX_ = x;
          return;
        }
        break;
      }
      default: {  // an absolute run of `value` pixels, padded to 16 bits
        const uint32_t bytes = rle4_ ? (value + 1u) / 2 : value;
        // Five RLE4 pixels take 3 bytes and occupy 4. A missing pad byte at the very end is
        // tolerated, missing pixels are not.
        const uint32_t padded = (bytes + 1) & ~1u;
        if (pos_ + bytes > size_) {
          ended_ = true;
          return;
        }
        const uint8_t* p = bits_ + pos_;
        if (!rle4_ && x < width_) {
          const int32_t n = std::min<int32_t>(value, width_ - x);
          CSCopyMemory(p, out + x, static_cast<uint32_t>(n));
          // Moves by the full run, even where the copy was clipped to the row.
          x += value;
        } else {
          for (int32_t i = 0; i < value; ++i, ++x)
            Put(out, x, rle4_ ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
        }
        x = std::min(x, width_);
        pos_ = std::min(size_, pos_ + padded);
      }
    }
  }
}
