#pragma once
// Writers of bitmap object records: types 3 (bitmap piece) and 12 (pattern
// of a brush) with a 34-byte header, type 11 (stretched DIB piece) with an
// 86-byte header; the palette (blue, green, red per entry), the padding and
// the rows (top row first, the planes of a row one after the other) follow.
#include <cstdint>
#include <memory>

#include "render/rendpipe.h"

class CSMemBlock;
class PageRecorder;

// What a record holds besides its header.
struct BitmapShape {
  uint8_t phase = 0;       // first pixel's position in the row's first byte
  uint8_t bitsPixel = 1;   // per plane
  uint8_t planes = 1;
  uint16_t width = 0;      // pixels
  uint16_t rows = 0;
  uint16_t paletteCount = 0;
  const uint8_t* palette = nullptr;  // paletteCount blue, green, red triples

  // Bytes per row of one plane: ((phase + width) x bits + 31) / 32 x 4.
  uint32_t RowBytes() const { return ((uint32_t{phase} + width) * bitsPixel + 31) / 32 * 4; }
};

// Bytes of a type 3 or 12 record up to its bits (header, palette, 1 to 4
// bytes of padding), and of a type 11 record (0 to 3 bytes of padding).
inline uint32_t BitmapBitsOffset(uint16_t palette_count) { return (34u + 3u * palette_count + 4) & ~3u; }
inline uint32_t StretchBitsOffset(uint16_t palette_count) { return (86u + 3u * palette_count + 3) & ~3u; }

// A type-3 record under construction in render-list memory: the id is
// taken at construction, Finish writes it and frees it.
class BitmapObjectWriter {
 public:
  // ok() is false when the shape is empty, the record would pass 64 KB or
  // no memory could be had.
  BitmapObjectWriter(PageRecorder* recorder, const BitmapShape& shape);
  ~BitmapObjectWriter();
  BitmapObjectWriter(const BitmapObjectWriter&) = delete;
  BitmapObjectWriter& operator=(const BitmapObjectWriter&) = delete;

  bool ok() const { return record_ != nullptr; }
  uint32_t id() const { return id_; }
  uint32_t rowBytes() const { return rowBytes_; }
  // Plane p of row r (0 = the top row).
  uint8_t* Row(uint32_t r, uint32_t p = 0) const { return bits_ + (r * planes_ + p) * rowBytes_; }
  // Writes the record unless the context failed, and frees it. 1 written.
  int Finish();

 private:
  PageRecorder* recorder_;
  CSMemBlock* block_ = nullptr;
  uint8_t* record_ = nullptr;
  uint8_t* bits_ = nullptr;
  uint32_t size_ = 0, rowBytes_ = 0, planes_ = 1;
  uint32_t id_ = 0;
};

// A type-11 record under construction; the id is taken at construction.
class StretchObjectWriter {
 public:
  StretchObjectWriter(PageRecorder* recorder, const BitmapShape& shape, uint32_t row_bytes);
  ~StretchObjectWriter();
  StretchObjectWriter(const StretchObjectWriter&) = delete;
  StretchObjectWriter& operator=(const StretchObjectWriter&) = delete;

  bool ok() const { return record_ != nullptr; }
  uint32_t id() const { return id_; }
  RPLSTRETCHOBJ* header() const { return reinterpret_cast<RPLSTRETCHOBJ*>(record_); }
  uint8_t* Row(uint32_t r) const { return bits_ + r * rowBytes_; }
  int Finish();

 private:
  PageRecorder* recorder_;
  CSMemBlock* block_ = nullptr;
  uint8_t* record_ = nullptr;
  uint8_t* bits_ = nullptr;
  uint32_t size_ = 0, rowBytes_ = 0;
  uint32_t id_ = 0;
};

// A brush's 8 x 8 pattern (type 12), kept in ordinary memory as long as
// the physical brush that names it by a handle; it is written whole, with a
// fresh id, on each page that uses the brush.
struct PatternObject {
  std::unique_ptr<uint8_t[]> record;
  uint32_t size = 0;
  uint32_t rowBytes = 0;
  uint16_t paletteCount = 0;
  uint8_t* bits() const { return record.get() + BitmapBitsOffset(paletteCount); }
};
// A handle (kind kRPHandlePattern) of a new pattern of the shape, or 0.
uint32_t NewPatternObject(const BitmapShape& shape, uint16_t band_count);
PatternObject* PatternOf(uint32_t handle);
void DeletePatternObject(uint32_t handle);
// Writes the pattern as a whole first record with the next id; the id, or
// 0 when it could not be written.
uint32_t WritePatternObject(PageRecorder* recorder, PatternObject* pattern);
