#pragma once
// Blocks of the kernel packet stream for the tests, laid out from the
// stream's description alone (its own offsets and type values, none of the
// kernel module's records): whole groups as the kernel module writes them,
// and anything else a test wants to send.
#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest {

using Bytes = std::vector<uint8_t>;
using Stream = std::vector<Bytes>;

// Packet types.
enum : uint32_t {
  kBitBlt = 0x1,
  kFillPath = 0x8,
  kClip = 0x10,
  kBitmap = 0x80,
  kBrush = 0x200,
  kPaint = 0x800,
  kStartDoc = 0x4000,
  kStartPage = 0x8000,
  kStartBanding = 0x10000,
  kNextBand = 0x20000,
  kError = 0x40000,
  kAbandon = 0x100000,
  kText = 0x200000,
  kFontQuery = 0x400000,
  kSuppress = 0x800000,
  kGroupEnd = 0x80000000u,
};

void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
uint32_t Get32(const Bytes& b, size_t at);

struct Rect {
  int32_t left, top, right, bottom;
};

// Single packets.
Bytes SimplePacket(uint32_t type);                      // 4 bytes
Bytes ClipPacket(const std::vector<Rect>& rects);        // 17 + 16 n
Bytes PaintPacket(bool clip, uint32_t brush_kind, uint32_t brush_value, uint32_t mix);  // 32
Bytes BitBltPacket(bool source, bool mask, bool clip);   // 88, ROP4 0xCCCC
Bytes BrushPacket(uint32_t hatch, uint32_t colour0, uint32_t colour1, bool mask);  // 20
Bytes StartDocPacket(const Bytes& devmode, uint32_t resumed);  // 1382
Bytes ErrorPacket(int32_t status);                       // 12
Bytes FontQueryPacket(const std::u16string& face);       // 68

struct BitmapSpec {
  uint32_t width = 8, height = 1, stride = 4, format = 1;
  std::vector<uint32_t> palette = {0x000000, 0xFFFFFF};
  // When set, the header announces these instead of the data's own.
  int64_t data_size = -1;
  int64_t chunk_count = -1;
};
// A bitmap header: 50 bytes with up to two palette entries, else 42 + 4 n.
Bytes BitmapHeader(const BitmapSpec& spec, uint32_t data_size, uint32_t chunk_count);

// Groups of packets as blocks. Packets go into the current block until a
// break; a bitmap is a header block of its own followed by its data in
// chunks; EndGroup marks the group's completing block (the last block, or
// the last bitmap's header when the group ends with data).
class StreamBuilder {
 public:
  StreamBuilder& Packet(const Bytes& packet);
  StreamBuilder& Break();
  StreamBuilder& Bitmap(const BitmapSpec& spec, const Bytes& data, uint32_t chunk_bytes = 0x40000);
  StreamBuilder& EndGroup();
  // A group of one packet, complete in one block.
  StreamBuilder& Single(const Bytes& packet) { return Packet(packet).EndGroup(); }
  // The kernel module's abandon packet, completing the open group.
  StreamBuilder& Abandon();
  StreamBuilder& Error(int32_t status);
  // A block as given.
  StreamBuilder& Raw(const Bytes& block);
  const Stream& blocks() const { return stream_; }

 private:
  void CloseBlock();
  Stream stream_;
  Bytes current_;
  size_t last_header_ = SIZE_MAX;  // the open group's last bitmap header block
  bool ends_with_data_ = false;
};

// A device mode of the driver's layout with the system's defaults for a
// printer name, then changed by byte offset.
Bytes DevMode(const std::u16string& printer);
void SetWord(Bytes& devmode, size_t offset, uint16_t value);
void SetDword(Bytes& devmode, size_t offset, uint32_t value);

}  // namespace gfxtest
