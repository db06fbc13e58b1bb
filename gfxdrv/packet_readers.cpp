// Readers of the clip, clip-lines, bitmap and line-attributes sub-packets.
#include "gfxdrv/packet_readers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/packet_group.h"
#include "kernel/km_packets.h"

namespace {

// Bounds what ReadBitmapPacket keeps of a palette: 0x3FFF is 16383 entries, and a longer palette
// is cut to its first 16383.
constexpr uint32_t kMaxPaletteCopy = 0x3FFF;

// Ends a reader in one statement: the status goes to the job and the 0 becomes the reader's
// answer. Malformed sizes take the same default status as a failed allocation.
int32_t Fail(DeviceContext* dc, int32_t status = kGfxNoMemory) {
  ReportJobError(dc, status);
  return 0;
}

// Null for a context without playback state, which the readers treat like a packet of another
// type: they answer 0 and report nothing.
PacketGroup* GroupOf(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  return ps ? &ps->group : nullptr;
}

}  // namespace

// The read position's distance from the start of its entry, taken off the entry's size: 24 bytes
// into an entry of 40 leaves 16. The index test comes first because an exhausted group has no
// entry to look up.
uint32_t PacketBytesLeft(const PacketGroup& g) {
  if (g.ReadIndex >= g.EntryCount) return 0;
  return g.EntrySizes[g.ReadIndex] - static_cast<uint32_t>(g.ReadPointer - g.Entries[g.ReadIndex]);
}

// The group-end bit shares the type word, so it is masked off before callers compare types.
uint32_t PacketType(const PacketGroup& g) {
  if (PacketBytesLeft(g) < sizeof(uint32_t)) return 0;
  return LoadField<uint32_t>(g.ReadPointer) & ~KM_GROUP_END;
}

// A failed move leaves *ended as it was, so callers start it at false.
bool ConsumePacket(DeviceContext* dc, uint32_t n, bool* ended) {
  const int32_t st = ReadPacketBytes(dc, n);
  if (st < 0) {
    ReportJobError(dc, st);
    return false;
  }
  if (ended) *ended = st == 2;
  return true;
}

// Gathers a run of consecutive clip packets and stops at the group's end or at another type. The
// list keeps addresses inside the group's entries, so it must not be used after the group is
// dropped. On failure *out is untouched, but packets already passed stay consumed.
int32_t ReadClipPacket(DeviceContext* dc, std::unique_ptr<CLIPLIST>* out) {
  PacketGroup* g = GroupOf(dc);
  if (!g || PacketType(*g) != KM_CLIP) return 0;
  auto list = std::make_unique<CLIPLIST>();
  uint64_t total = 0;
  for (bool ended = false; !ended && PacketType(*g) == KM_CLIP;) {
    const uint8_t* p = g->ReadPointer;
    if (PacketBytesLeft(*g) < KM_CLIP_HEADER_BYTES) return Fail(dc);
    const uint32_t size = LoadField<uint32_t>(p + offsetof(KM_CLIP_PACKET, size));
    const uint32_t count = LoadField<uint32_t>(p + offsetof(KM_CLIP_PACKET, count));
    // The sum is done in 64 bits because a count of 0x10000000 times 16 would wrap to 0 in 32. The
    // test also forces size to cover the header, so each turn of the loop moves on. packetCount
    // has 16 bits, hence the stop at 65535 packets.
    if (KM_CLIP_HEADER_BYTES + 16 * uint64_t{count} > size || list->packets.size() >= UINT16_MAX) return Fail(dc);
    total += count;
    if (total > UINT32_MAX) return Fail(dc);
    // The address kept is that of the count field, not of the packet's start as in
    // ReadClipLinesPacket.
    list->packets.push_back(p + offsetof(KM_CLIP_PACKET, count));
    // A size that runs past the entry is caught here; the list built so far is then discarded with
    // its owner.
    if (!ConsumePacket(dc, size, &ended)) return 0;
  }
  list->total = static_cast<uint32_t>(total);
  list->packetCount = static_cast<uint16_t>(list->packets.size());
  *out = std::move(list);
  return 1;
}

// The same walk as ReadClipPacket, but packetCount is 32 bits wide here, so there is no separate
// limit on the number of packets.
int32_t ReadClipLinesPacket(DeviceContext* dc, std::unique_ptr<CLIPLINESLIST>* out) {
  PacketGroup* g = GroupOf(dc);
  if (!g || PacketType(*g) != KM_CLIPLINES) return 0;
  auto list = std::make_unique<CLIPLINESLIST>();
  uint64_t total = 0;
  for (bool ended = false; !ended && PacketType(*g) == KM_CLIPLINES;) {
    const uint8_t* p = g->ReadPointer;
    if (PacketBytesLeft(*g) < sizeof(KM_CLIPLINES_PACKET)) return Fail(dc);
    const uint32_t size = LoadField<uint32_t>(p + offsetof(KM_CLIPLINES_PACKET, size));
    total += LoadField<uint32_t>(p + offsetof(KM_CLIPLINES_PACKET, count));
    // A size of 0 would leave the read position in place and the loop would take the same packet
    // again, so the fixed structure is the least that is accepted.
    if (size < sizeof(KM_CLIPLINES_PACKET) || total > UINT32_MAX) return Fail(dc);
    list->packets.push_back(p);
    if (!ConsumePacket(dc, size, &ended)) return 0;
  }
  list->total = static_cast<uint32_t>(total);
  list->packetCount = static_cast<uint32_t>(list->packets.size());
  *out = std::move(list);
  return 1;
}

// Takes two entries of the group: the header with its palette, then the raw data. The description
// is built in a local owner and handed over only at the end, so a failure leaves *out unchanged.
int32_t ReadBitmapPacket(DeviceContext* dc, bool copy, OwnedBitmapDesc* out) {
  PacketGroup* g = GroupOf(dc);
  if (!g || PacketType(*g) != KM_BITMAP) return 0;
  const uint8_t* h = g->ReadPointer;
  const uint32_t header_bytes = PacketBytesLeft(*g);  // the header is a block of its own
  if (header_bytes < KM_BITMAP_HEADER_BYTES) return Fail(dc);
  const uint16_t palette = LoadField<uint16_t>(h + offsetof(KM_BITMAP_PACKET, palette_count));
  if (KM_BITMAP_HEADER_BYTES + 4 * uint32_t{palette} > header_bytes) return Fail(dc);
  OwnedBitmapDesc desc(new (std::nothrow) BITMAPDESC{});
  if (!desc) return Fail(dc);
  desc->width = LoadField<uint32_t>(h + offsetof(KM_BITMAP_PACKET, width));
  desc->height = LoadField<uint32_t>(h + offsetof(KM_BITMAP_PACKET, height));
  desc->dataBytes = LoadField<uint32_t>(h + offsetof(KM_BITMAP_PACKET, data_size));
  const int32_t stride = LoadField<int32_t>(h + offsetof(KM_BITMAP_PACKET, stride));
  // Only the magnitude is kept: -640 becomes 640. Subtracting as unsigned also covers the lowest
  // 32-bit value, whose negation would overflow as signed.
  desc->stride = stride < 0 ? 0u - static_cast<uint32_t>(stride) : static_cast<uint32_t>(stride);
  desc->bitmapId = LoadField<uint32_t>(h + offsetof(KM_BITMAP_PACKET, bitmap_id));
  desc->format = LoadField<uint32_t>(h + offsetof(KM_BITMAP_PACKET, format));
  desc->colourLayout = LoadField<uint16_t>(h + offsetof(KM_BITMAP_PACKET, color_layout));
  desc->bitmapFlags = LoadField<uint16_t>(h + offsetof(KM_BITMAP_PACKET, flags));
  desc->identity = LoadField<uint32_t>(h + offsetof(KM_BITMAP_PACKET, color_order));
  const uint16_t kept = static_cast<uint16_t>(std::min<uint32_t>(palette, kMaxPaletteCopy));
  if (kept) {
    desc->palette = new (std::nothrow) uint32_t[kept];
    if (!desc->palette) return Fail(dc);
    std::memcpy(desc->palette, h + KM_BITMAP_HEADER_BYTES, 4 * size_t{kept});
    desc->paletteCount = kept;
  }
  bool ended = false;
  // Consuming all the bytes left steps over the palette too, including entries beyond the copy
  // limit, and puts the read position on the data entry.
  if (!ConsumePacket(dc, header_bytes, &ended)) return 0;
  // The data entry follows the header and holds exactly its data bytes.
  if (ended || g->EntrySizes[g->ReadIndex] != desc->dataBytes) return Fail(dc);
  // The data entry is the group's own copy of the raw blocks.
  auto* bits = const_cast<uint8_t*>(g->Entries[g->ReadIndex]);
  // Bits used in place leave ownsBits unset and live only as long as the group. An empty bitmap
  // takes that path even when a copy was asked for.
  if (copy && desc->dataBytes) {
    desc->bits = new (std::nothrow) uint8_t[desc->dataBytes];
    if (!desc->bits) return Fail(dc);
    std::memcpy(desc->bits, bits, desc->dataBytes);
    desc->ownsBits = 1;
  } else {
    desc->bits = bits;
  }
  // The check needs the size, stride, format and bits together, so it waits until all are filled
  // in.
  if (!SurfaceFits(*desc)) return Fail(dc);
  if (!ConsumePacket(dc, desc->dataBytes)) return 0;
  *out = std::move(desc);
  return 1;
}

int32_t ReadLineAttrs(DeviceContext* dc, LineAttrs* out) {
  PacketGroup* g = GroupOf(dc);
  if (!g || PacketType(*g) != KM_LINEATTRS) return 0;
  if (PacketBytesLeft(*g) < KM_LINEATTRS_HEADER_BYTES) return Fail(dc);
  const uint32_t count = LoadField<uint32_t>(g->ReadPointer + offsetof(KM_LINEATTRS_PACKET, style_count));
  // Counts 0 and 1 take the whole fixed structure; from 2 on, the header is followed by 4 bytes
  // per style, so a count of 3 adds 12. The 64-bit sum keeps a huge count from wrapping below the
  // bytes left.
  const uint64_t size = count < 2 ? sizeof(KM_LINEATTRS_PACKET) : KM_LINEATTRS_HEADER_BYTES + 4 * uint64_t{count};
  if (size > PacketBytesLeft(*g)) return Fail(dc);
  // The address has to be taken before ConsumePacket moves the read pointer past the packet.
  out->packet = g->ReadPointer;
  return ConsumePacket(dc, static_cast<uint32_t>(size)) ? 1 : 0;
}
