// A bitmap sub-packet: its header as one block, then its bits as raw
// blocks of at most KM_CHUNK_BYTES.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/km_device.h"
#include "kernel/km_packets.h"
#include "kernel/km_pool.h"

namespace {

constexpr uint64_t kMaxPaletteEntries = 0xFFFF;  // the header counts them in 16 bits

// Tells the receiver how to read 16-bit pixels: 1 five bits per colour
// (blue low), 3 six bits of green, 2 and 4 other layouts.
uint16_t ColorLayout16(const kgre::Translation* x) {
  if (!x) return 1;
  uint32_t c = kgre::XlateTranslate(x, 0x1F);
  if (c != 0xFF && c != 0xFF0000) return 4;
  if (kgre::XlateTranslate(x, 0x3E0) != 0xFF00) return 3;
  c = kgre::XlateTranslate(x, 0x7C00);
  return c != 0xFF && c != 0xFF0000 ? 2 : 1;
}

// 1 when the palette's entries are in the device's colour order: the first
// entry whose red and blue differ translates to itself.
uint32_t PaletteOrder(const kgre::Translation* x, const uint32_t* palette, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t e = palette[i];
    if ((e & 0xFF) != (e >> 16 & 0xFF)) return kgre::XlateTranslate(x, i) == e ? 1 : 0;
  }
  return 0;
}

// The header's bytes and, ahead of them in the same block, an aligned
// palette that the engine fills and that is then copied in at offset 42.
struct Header {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint32_t* palette = nullptr;
  KM_BITMAP_PACKET fixed{};
  uint32_t fixed_palette[2] = {};
  KMPoolPtr<> block;

  KM_BITMAP_PACKET* head() { return reinterpret_cast<KM_BITMAP_PACKET*>(bytes); }
  void CopyPalette(uint32_t n) { std::memcpy(bytes + KM_BITMAP_HEADER_BYTES, palette, 4ull * n); }
};

}  // namespace

int32_t KMWriteBitmap(KMDEVICE* device, const kgre::Surface* s, const kgre::Translation* x, uint32_t following) {
  if (!s || (!s->bits && s->bit_bytes)) {
    KMReportError(device, KM_BAD_OBJECT);
    return KM_BAD_OBJECT;
  }
  const bool two_colour = device->override_on != 0;
  const bool indexed = x && x->src_type == kgre::kPalIndexed;
  uint64_t n = 0;
  if (x) n = indexed ? kgre::XlateGetPalette(x, kgre::kSourcePalette, 0, nullptr) : x->entries;
  // Under the two-colour override the palette is the override's two colours.
  uint64_t count = two_colour ? 2 : n;

  Header h;
  if (count > 2) {
    uint64_t size = KM_BITMAP_HEADER_BYTES + 4 * count;
    if (count <= kMaxPaletteEntries) h.block = KMPoolAlloc(4 * count + size);
    if (!h.block) {
      KMReportError(device, KM_NO_MEMORY);
      return KM_NO_MEMORY;
    }
    h.palette = reinterpret_cast<uint32_t*>(h.block.get());
    h.bytes = h.block.get() + 4 * count;
    h.size = uint32_t(size);
  } else {
    h.palette = h.fixed_palette;
    h.bytes = reinterpret_cast<uint8_t*>(&h.fixed);
    h.size = sizeof h.fixed;
  }
  KM_BITMAP_PACKET* b = h.head();
  b->type = KM_BITMAP;
  b->width = uint32_t(s->size.cx);
  b->height = uint32_t(s->size.cy);
  b->data_size = s->bit_bytes;
  b->stride = uint32_t(std::abs(int64_t(s->delta)));
  b->bitmap_id = s->unique_id;
  b->format = s->format;
  b->flags = s->flags;
  const uint32_t data = s->bit_bytes;
  b->chunk_count = data == 0 ? 0 : two_colour ? 1 : (data + KM_CHUNK_BYTES - 1) / KM_CHUNK_BYTES;

  if (two_colour) {
    h.palette[0] = device->override_colors[0];
    h.palette[1] = device->override_colors[1];
    h.CopyPalette(2);
    b->palette_count = 2;
    b->color_order = 1;
  } else if (n != 0) {
    uint32_t got = 0;
    if (indexed) {
      got = kgre::XlateGetPalette(x, kgre::kSourcePalette, uint32_t(n), h.palette);
    } else {
      got = uint32_t(std::min<uint64_t>(n, x->table.size()));
      std::copy_n(x->table.begin(), got, h.palette);
    }
    if (got != n) {
      KMReportError(device, KM_BAD_OBJECT);
      return KM_BAD_OBJECT;
    }
    h.CopyPalette(uint32_t(n));
    b->palette_count = uint16_t(n);
    b->color_order = PaletteOrder(x, h.palette, uint32_t(n));
  } else if (s->format == kgre::kBmf16Bpp) {
    b->color_layout = ColorLayout16(x);
  } else if (x) {
    b->color_order = kgre::XlateTranslate(x, 0xFF) == 0xFF ? 1 : 0;
  }

  // The chunk buffer is had before anything of the bitmap goes out, so a
  // failure leaves no header without its data.
  KMPoolPtr<> chunk;
  if (data != 0 && !two_colour) {
    chunk = KMPoolAlloc(std::min(data, KM_CHUNK_BYTES));
    if (!chunk) {
      KMReportError(device, KM_NO_MEMORY);
      return KM_NO_MEMORY;
    }
  }
  // Until its last raw block, the receiver takes every block as data.
  int32_t status = KM_OK;
  auto data_due = [&](bool due) {
    if (status == KM_OK) device->group_sent = due ? KM_SENT_HEADER : following == 0 ? KM_SENT_NOTHING : KM_SENT_PART;
  };
  status = KMWritePacket(device, h.bytes, h.size, following, false);
  data_due(data != 0);
  if (status == KM_OK && two_colour && data != 0) {
    status = KMWritePacket(device, s->bits, data, 1, false);
    data_due(false);
  }
  const auto* bits = static_cast<const uint8_t*>(s->bits);
  for (uint32_t done = 0; status == KM_OK && chunk && done < data;) {
    uint32_t n_bytes = std::min(data - done, KM_CHUNK_BYTES);
    std::memcpy(chunk.get(), bits + done, n_bytes);
    status = KMWritePacket(device, chunk.get(), n_bytes, 1, false);
    done += n_bytes;
    data_due(done < data);
  }
  return status;
}
