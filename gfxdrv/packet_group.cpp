#include "gfxdrv/packet_group.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/packet_bytes.h"
#include "kernel/km_packets.h"

namespace {

constexpr uint32_t kTypeBits = ~KM_GROUP_END;
constexpr size_t kDataSizeAt = offsetof(KM_BITMAP_PACKET, data_size);
constexpr size_t kChunkCountAt = offsetof(KM_BITMAP_PACKET, chunk_count);
constexpr uint32_t kHeaderMinBytes = KM_BITMAP_HEADER_BYTES;

uint32_t TypeWord(const uint8_t* block) { return LoadField<uint32_t>(block); }

bool IsErrorPacket(const uint8_t* block, uint32_t size) {
  return size == sizeof(KM_ERROR_PACKET) && (TypeWord(block) & kTypeBits) == KM_ERROR &&
         LoadField<uint32_t>(block + offsetof(KM_ERROR_PACKET, marker)) == KM_ERROR_MARKER;
}

// A heap copy of a block; null when no memory is left.
uint8_t* CopyOf(const uint8_t* block, uint32_t size) {
  auto* copy = new (std::nothrow) uint8_t[size];
  if (copy) std::memcpy(copy, block, size);
  return copy;
}

void Append(PacketGroup& g, const uint8_t* entry, uint32_t size) {
  g.Entries[g.EntryCount] = entry;
  g.EntrySizes[g.EntryCount] = size;
  ++g.EntryCount;
}

// Drops the open group and fails the write: a block the stream's bounds do
// not allow, or memory that cannot be had.
int32_t Refuse(PacketGroup& g, GroupSink& sink) {
  DropGroup(g);
  sink.ReportError(kGfxNoMemory);
  return 0;
}

// The group is complete when its completing block's type word carries the
// group-end bit; an abandon bit there drops it unplayed.
int32_t CompleteIfEnded(PacketGroup& g, uint32_t completing_word, GroupSink& sink) {
  if (!(completing_word & KM_GROUP_END)) return 1;
  int32_t result = 1;
  if (!(completing_word & KM_ABANDON)) {
    g.ReadIndex = 0;
    g.ReadPointer = g.Entries[0];
    try {
      result = sink.PlayGroup(g);
    } catch (...) {
      DropGroup(g);
      throw;
    }
  }
  DropGroup(g);
  return result;
}

// The header copy's group-end bit, held back until its data is in.
void RestoreGroupEnd(PacketGroup& g, uint8_t* header) {
  if (!g.DeferredGroupEnd) return;
  StoreField<uint32_t>(header, TypeWord(header) | KM_GROUP_END);
  g.DeferredGroupEnd = 0;
}

int32_t ReceiveHeader(PacketGroup& g, const uint8_t* block, uint32_t size, GroupSink& sink) {
  if (size < kHeaderMinBytes || g.EntryCount + 2 > kMaxGroupEntries) return Refuse(g, sink);
  const uint32_t data_size = LoadField<uint32_t>(block + kDataSizeAt);
  const uint32_t chunks = LoadField<uint32_t>(block + kChunkCountAt);
  // Refused before anything is allocated: data that its chunks could not
  // carry would keep the group open for ever or overrun its entry.
  if (data_size > uint64_t{chunks} * KM_CHUNK_BYTES) return Refuse(g, sink);
  uint8_t* header = CopyOf(block, size);
  if (!header) return Refuse(g, sink);
  // The bit is cleared in the copy only: the spooler's buffer is not ours.
  if (TypeWord(header) & KM_GROUP_END) {
    StoreField<uint32_t>(header, TypeWord(header) & kTypeBits);
    g.DeferredGroupEnd = 1;
  }
  Append(g, header, size);
  Append(g, nullptr, 0);  // the data entry grows as the chunks come
  g.DataCapacity = 0;
  g.LastInPlace = 0;
  g.PendingChunks = chunks;
  if (chunks > 0) return 1;
  // No data at all: the header is complete at once.
  RestoreGroupEnd(g, header);
  return CompleteIfEnded(g, TypeWord(header), sink);
}

int32_t ReceiveChunk(PacketGroup& g, const uint8_t* block, uint32_t size, GroupSink& sink) {
  const uint16_t data = g.EntryCount - 1;
  auto* header = const_cast<uint8_t*>(g.Entries[data - 1]);  // a copy of ours
  const uint32_t data_size = LoadField<uint32_t>(header + kDataSizeAt);
  const uint32_t have = g.EntrySizes[data];
  if (size > data_size - have) return Refuse(g, sink);
  if (have + size > g.DataCapacity) {
    // Grown by doubling up to the header's size, so that memory follows the
    // data that really came. Left unfilled: only the bytes that came are
    // ever read (the entry's size).
    const uint32_t capacity = static_cast<uint32_t>(
        std::min<uint64_t>(data_size, std::max<uint64_t>(uint64_t{have} + size, uint64_t{g.DataCapacity} * 2)));
    auto* grown = new (std::nothrow) uint8_t[capacity];
    if (!grown) return Refuse(g, sink);
    if (have) std::memcpy(grown, g.Entries[data], have);
    delete[] g.Entries[data];
    g.Entries[data] = grown;
    g.DataCapacity = capacity;
  }
  if (size) std::memcpy(const_cast<uint8_t*>(g.Entries[data]) + have, block, size);
  g.EntrySizes[data] = have + size;
  if (--g.PendingChunks > 0) return 1;
  RestoreGroupEnd(g, header);
  // Fewer bytes than announced leave the group open: the next block joins it.
  if (g.EntrySizes[data] != data_size) return 1;
  return CompleteIfEnded(g, TypeWord(header), sink);
}

}  // namespace

void DropGroup(PacketGroup& g) {
  const uint16_t owned = g.LastInPlace && g.EntryCount > 0 ? g.EntryCount - 1 : g.EntryCount;
  for (uint16_t i = 0; i < owned; ++i) delete[] g.Entries[i];
  for (uint16_t i = 0; i < g.EntryCount; ++i) {
    g.Entries[i] = nullptr;
    g.EntrySizes[i] = 0;
  }
  g.EntryCount = 0;
  g.ReadIndex = 0;
  g.ReadPointer = nullptr;
  g.PendingChunks = 0;
  g.DeferredGroupEnd = 0;
  g.DataCapacity = 0;
  g.LastInPlace = 0;
}

int32_t ReceiveBlock(PacketGroup& g, const uint8_t* block, uint32_t size, GroupSink& sink) {
  if (!block || size == 0) return 1;
  if (IsErrorPacket(block, size)) {
    // The error joins no group: an open group goes on after it, unless
    // its bitmap data is still due; then the writer stopped inside the
    // bitmap, and what follows is not its data.
    if (g.PendingChunks > 0) DropGroup(g);
    sink.ReportError(LoadField<int32_t>(block + offsetof(KM_ERROR_PACKET, status)));
    return 1;
  }
  if (g.PendingChunks > 0) return ReceiveChunk(g, block, size, sink);
  if (size < sizeof(uint32_t) || g.EntryCount + 1 > kMaxGroupEntries) return Refuse(g, sink);
  const uint32_t word = TypeWord(block);
  if (word & KM_BITMAP) return ReceiveHeader(g, block, size, sink);
  if (word & KM_GROUP_END) {
    // Played straight from the spooler's buffer.
    Append(g, block, size);
    g.LastInPlace = 1;
  } else {
    const uint8_t* copy = CopyOf(block, size);
    if (!copy) return Refuse(g, sink);
    Append(g, copy, size);
  }
  return CompleteIfEnded(g, word, sink);
}

int32_t ReadPacketBytes(PacketGroup& g, uint32_t n) {
  if (g.ReadIndex >= g.EntryCount) return n == 0 ? 2 : kGfxNoMemory;
  const uint8_t* start = g.Entries[g.ReadIndex];
  const uint32_t size = g.EntrySizes[g.ReadIndex];
  const uint64_t consumed = uint64_t(g.ReadPointer - start) + n;
  if (consumed > size) return kGfxNoMemory;
  if (consumed < size) {
    g.ReadPointer += n;
    return 0;
  }
  if (++g.ReadIndex >= g.EntryCount) {
    g.ReadPointer = start + size;
    return 2;
  }
  g.ReadPointer = g.Entries[g.ReadIndex];
  return 0;
}

int32_t ReadPacketBytes(DeviceContext* context, uint32_t n) {
  PLAYBACKSTATE* state = PlaybackStateOf(context);
  return state ? ReadPacketBytes(state->group, n) : kGfxBadArg;
}

int32_t IsDrawingPacket(uint32_t type) {
  switch (type) {
    case KM_BITBLT:
    case KM_STROKEANDFILLPATH:
    case KM_STROKEPATH:
    case KM_FILLPATH:
    case KM_BRUSH:
    case KM_STRETCHBLT:
    case KM_PAINT:
    case KM_LINETO:
    case KM_COPYBITS:
    case KM_TEXTOUT:
      return 1;
    default:
      return 0;
  }
}
