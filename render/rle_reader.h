#pragma once
// Decodes BI_RLE8 and BI_RLE4 bitmaps one row at a time, from the bottom
// row (the first in the data) up. The data is read only within its size;
// runs, absolute runs and deltas are cut to the row and the image.
#include <cstdint>

class RleRowReader {
 public:
  // restarts (may be null) counts the times decoding starts again.
  RleRowReader(const uint8_t* bits, uint32_t size, int32_t width, int32_t height, bool rle4,
               uint32_t* restarts = nullptr)
      : bits_(bits), size_(size), width_(width), height_(height), rle4_(rle4), restarts_(restarts) {}

  // Bytes of a delivered row: width for RLE8, (width + 1) / 2 packed
  // nibbles for RLE4.
  uint32_t RowBytes() const { return rle4_ ? (uint32_t(width_) + 1) / 2 : uint32_t(width_); }
  // Fills out with row `row` (0 = the bottom row). Rows not encoded and rows
  // at or past the height are index 0. A row at or below the last one
  // delivered starts the decoding again from the first code.
  void ReadRow(int32_t row, uint8_t* out);

 private:
  void Restart();
  // Decodes the next row of the stream into out.
  void DecodeRow(uint8_t* out);
  void Put(uint8_t* out, int32_t x, uint8_t index) const;
  bool Byte(uint8_t* value);

  const uint8_t* bits_;
  uint32_t size_;
  int32_t width_, height_;
  bool rle4_;
  uint32_t pos_ = 0;
  int32_t next_ = 0;          // the row the stream stands at
  int32_t pendingRows_ = 0;   // rows a delta skips before the next one starts
  int32_t startX_ = 0;        // where the next row starts after a delta
  bool ended_ = false;        // end of bitmap, or the data ran out
  bool started_ = false;
  uint32_t* restarts_;
};
