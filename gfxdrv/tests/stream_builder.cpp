/*
 * Lays out packets field by field at fixed little-endian offsets and gathers them into the blocks
 * a test sends. Each packet function takes a zero-filled buffer of the packet's full size, so
 * offsets it does not write read as zero. The builder appends packets to an open block and moves
 * that block to the stream before anything that needs a block of its own. A group is ended by
 * setting a flag in a block already in the stream, so that block must begin with a type word.
 */
#include "gfxdrv/tests/stream_builder.h"

#include <algorithm>
#include <cstring>

#include "engine/common/devmode.h"

namespace gfxtest {

// at() throws past the end, so a wrong offset fails the test instead of writing outside the
// packet.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b.at(at + i)) << (8 * i);
  return v;
}

Bytes SimplePacket(uint32_t type) {
  Bytes b(4);
  Put32(b, 0, type);
  return b;
}

Bytes ClipPacket(const std::vector<Rect>& rects) {
  // The header is 17 bytes and leaves the rectangles unaligned: two of them start at 17 and 33 and
  // make 49 bytes.
  Bytes b(17 + 16 * rects.size());
  Put32(b, 0, kClip);
  Put32(b, 9, uint32_t(b.size()));
  Put32(b, 13, uint32_t(rects.size()));
  for (size_t i = 0; i < rects.size(); ++i) {
    const size_t at = 17 + 16 * i;
    Put32(b, at, uint32_t(rects[i].left));
    Put32(b, at + 4, uint32_t(rects[i].top));
    Put32(b, at + 8, uint32_t(rects[i].right));
    Put32(b, at + 12, uint32_t(rects[i].bottom));
  }
  return b;
}

Bytes PaintPacket(bool clip, uint32_t brush_kind, uint32_t brush_value, uint32_t mix) {
  Bytes b(32);
  Put32(b, 0, kPaint);
  Put32(b, 4, clip);
  Put32(b, 8, brush_kind);
  Put32(b, 12, brush_value);
  Put32(b, 28, mix);
  return b;
}

Bytes BitBltPacket(bool source, bool mask, bool clip) {
  Bytes b(88);
  Put32(b, 0, kBitBlt);
  Put32(b, 4, source);
  Put32(b, 8, mask);
  Put32(b, 12, clip);
  Put32(b, 16, 1);  // target rectangle
  // Left 10, top 20, right 18, bottom 21: 8 by 1 pixels, the size of a default BitmapSpec.
  Put32(b, 20, 10), Put32(b, 24, 20), Put32(b, 28, 18), Put32(b, 32, 21);
  Put32(b, 80, 0xCCCC);
  return b;
}

Bytes BrushPacket(uint32_t hatch, uint32_t colour0, uint32_t colour1, bool mask) {
  Bytes b(20);
  Put32(b, 0, kBrush);
  Put32(b, 4, hatch);
  Put32(b, 8, colour0);
  Put32(b, 12, colour1);
  Put32(b, 16, mask);
  return b;
}

Bytes StartDocPacket(const Bytes& devmode, uint32_t resumed) {
  Bytes b(1382);
  Put32(b, 0, kStartDoc);
  // The device mode has the 1374 bytes from 4 up to 1378. A longer one is cut so that it cannot
  // run into the resumed field, a shorter one leaves zeros.
  std::copy_n(devmode.begin(), std::min<size_t>(devmode.size(), 1374), b.begin() + 4);
  Put32(b, 1378, resumed);
  return b;
}

Bytes ErrorPacket(int32_t status) {
  Bytes b(12);
  Put32(b, 0, kError | kGroupEnd);
  Put32(b, 4, uint32_t(status));
  Put32(b, 8, 0x19283746);
  return b;
}

Bytes FontQueryPacket(const std::u16string& face) {
  Bytes b(68);
  Put32(b, 0, kFontQuery | kGroupEnd);
  // The name field holds 32 units, 4 + 64 = 68 bytes. Stopping at 31 keeps the last one zero as
  // the terminator.
  for (size_t i = 0; i < face.size() && i < 31; ++i) Put16(b, 4 + 2 * i, face[i]);
  return b;
}

Bytes BitmapHeader(const BitmapSpec& spec, uint32_t data_size, uint32_t chunk_count) {
  const size_t n = spec.palette.size();
  // Room for two entries is kept even when fewer are given: 0 to 2 make 50 bytes, 3 make 54.
  Bytes b(n <= 2 ? 50 : 42 + 4 * n);
  Put32(b, 0, kBitmap);
  Put32(b, 4, spec.width);
  Put32(b, 8, spec.height);
  Put32(b, 12, data_size);
  Put32(b, 16, spec.stride);
  Put32(b, 24, spec.format);
  Put16(b, 36, uint16_t(n));
  Put32(b, 38, chunk_count);
  for (size_t i = 0; i < n; ++i) Put32(b, 42 + 4 * i, spec.palette[i]);
  return b;
}

StreamBuilder& StreamBuilder::Packet(const Bytes& packet) {
  current_.insert(current_.end(), packet.begin(), packet.end());
  ends_with_data_ = false;
  return *this;
}

void StreamBuilder::CloseBlock() {
  if (current_.empty()) return;
  stream_.push_back(current_);
  current_.clear();
}

StreamBuilder& StreamBuilder::Break() {
  CloseBlock();
  return *this;
}

StreamBuilder& StreamBuilder::Bitmap(const BitmapSpec& spec, const Bytes& data, uint32_t chunk_bytes) {
  CloseBlock();
  // Rounded up, so 0x40001 bytes in chunks of 0x40000 make 2, and no data makes 0. chunk_bytes
  // must not be zero.
  const uint32_t chunks = uint32_t((data.size() + chunk_bytes - 1) / chunk_bytes);
  const uint32_t size = spec.data_size >= 0 ? uint32_t(spec.data_size) : uint32_t(data.size());
  const uint32_t count = spec.chunk_count >= 0 ? uint32_t(spec.chunk_count) : chunks;
  // Taken before the push, so it is the index the header is about to get.
  last_header_ = stream_.size();
  stream_.push_back(BitmapHeader(spec, size, count));
  for (size_t at = 0; at < data.size(); at += chunk_bytes)
    stream_.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + chunk_bytes));
  ends_with_data_ = true;
  return *this;
}

StreamBuilder& StreamBuilder::EndGroup() {
  CloseBlock();
  // Data chunks have no type word to mark, so a header at index 4 with chunks at 5 and 6 is marked
  // itself. In a block of several packets the flag lands on the first.
  const size_t completing = ends_with_data_ ? last_header_ : stream_.size() - 1;
  Put32(stream_.at(completing), 0, Get32(stream_[completing], 0) | kGroupEnd);
  last_header_ = SIZE_MAX;
  ends_with_data_ = false;
  return *this;
}

StreamBuilder& StreamBuilder::Abandon() {
  CloseBlock();
  stream_.push_back(SimplePacket(kAbandon | kGroupEnd));
  ends_with_data_ = false;
  return *this;
}

StreamBuilder& StreamBuilder::Error(int32_t status) {
  CloseBlock();
  stream_.push_back(ErrorPacket(status));
  return *this;
}

StreamBuilder& StreamBuilder::Raw(const Bytes& block) {
  CloseBlock();
  stream_.push_back(block);
  return *this;
}

Bytes DevMode(const std::u16string& printer) {
  DRIVERDEVMODE dm{};
  FillDefaultDevMode(&dm, printer.c_str(), 0);
  Bytes b(sizeof dm);
  std::memcpy(b.data(), &dm, sizeof dm);
  return b;
}

void SetWord(Bytes& devmode, size_t offset, uint16_t value) { Put16(devmode, offset, value); }
void SetDword(Bytes& devmode, size_t offset, uint32_t value) { Put32(devmode, offset, value); }

}  // namespace gfxtest
