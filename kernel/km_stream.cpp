// The block writer: packets of a group gather in the staging buffer and go
// out as spooler writes; the block that completes a group carries the
// group-end bit in its first type word.
#include <cstring>

#include "kernel/km_device.h"
#include "kernel/km_packets.h"
#include "kernel/km_pool.h"
#include "platform/kgre/errors.h"
#include "platform/kgre/memory.h"

namespace {

void MarkGroupEnd(uint8_t* packet) {
  uint32_t type;
  std::memcpy(&type, packet, 4);
  type |= KM_GROUP_END;
  std::memcpy(packet, &type, 4);
}

// One spooler write; whole or failed. Remembers whether a group is left
// open at the receiver.
bool WriteBlock(KMDEVICE* device, const void* data, uint32_t length, bool ends_group) {
  uint32_t written = 0;
  bool ok = kgre::EngWritePrinter(device->spooler, data, length, &written) && written == length;
  if (ok) device->group_sent = ends_group ? KM_SENT_NOTHING : KM_SENT_PART;
  return ok;
}

void Empty(KM_PACKET_BUFFER* b) {
  b->pos = b->base;
  b->used = 0;
}

bool Fits(const KM_PACKET_BUFFER* b, uint32_t length) { return length <= b->capacity - b->used; }

void Append(KM_PACKET_BUFFER* b, const void* data, uint32_t length) {
  std::memcpy(b->pos, data, length);
  b->pos += length;
  b->used += length;
}

// Writes what the buffer holds as one block, with the group-end bit on its
// first packet when it completes the group, and empties it, also when the
// write fails: its bytes belong to a group that can no longer arrive whole.
bool Flush(KMDEVICE* device, bool ends_group) {
  KM_PACKET_BUFFER* b = &device->staging;
  if (b->used == 0) return true;
  if (ends_group) MarkGroupEnd(b->base);
  bool ok = WriteBlock(device, b->base, b->used, ends_group);
  Empty(b);
  return ok;
}

}  // namespace

bool KMIsValidDevice(const KMDEVICE* device) {
  return device && device->signature_head == KM_SIGNATURE && device->signature_tail == KM_SIGNATURE;
}

int32_t KMWritePacket(KMDEVICE* device, void* data, uint32_t length, uint32_t following, bool buffered) {
  // Once a write has failed, the rest of the stream could only confuse the
  // receiver: nothing more goes out.
  if (device->flags & KM_DEVICE_ERROR) return KM_WRITE_FAILED;
  KM_PACKET_BUFFER* b = &device->staging;
  auto* packet = static_cast<uint8_t*>(data);
  const bool last = following == 0;
  bool ok = true;
  if (!buffered) ok = Flush(device, false);
  if (ok && !last && buffered) {
    if (Fits(b, length)) {
      Append(b, packet, length);
    } else {
      ok = Flush(device, false);
      if (ok && length <= b->capacity)
        Append(b, packet, length);
      else if (ok)
        ok = WriteBlock(device, packet, length, false);
    }
  } else if (ok) {
    if (b->used != 0 && Fits(b, length)) {
      Append(b, packet, length);
      ok = Flush(device, last);
    } else {
      ok = Flush(device, false);
      if (ok) {
        if (last && length >= 4) MarkGroupEnd(packet);
        ok = WriteBlock(device, packet, length, last);
      }
    }
  }
  if (!ok) {
    Empty(b);
    device->flags |= KM_DEVICE_ERROR;
    kgre::EngSetLastError(kgre::kErrorWriteFault);
    return KM_WRITE_FAILED;
  }
  return KM_OK;
}

int32_t KMReportError(KMDEVICE* device, int32_t code) {
  KM_ERROR_PACKET e{KM_ERROR, code, KM_ERROR_MARKER};
  static_assert(sizeof e == sizeof device->error_area);
  std::memcpy(device->error_area, &e, sizeof e);
  return KMWritePacket(device, device->error_area, sizeof e, 0, false);
}

int32_t KMAbandonGroup(KMDEVICE* device) {
  KM_SIMPLE_PACKET p{KM_GROUP_END | KM_ABANDON};
  return KMWritePacket(device, &p, sizeof p, 0, false);
}

void KMRecoverFromFault(KMDEVICE* device) {
  if (!KMIsValidDevice(device)) return;
  Empty(&device->staging);
  const uint32_t sent = device->group_sent;
  if (sent == KM_SENT_NOTHING) return;
  try {
    // While raw bitmap data is due the receiver takes any block as data,
    // except the error packet.
    if (sent == KM_SENT_HEADER)
      KMReportError(device, KM_BAD_OBJECT);
    else
      KMAbandonGroup(device);
  } catch (...) {
    // The engine failed again: the device can no longer speak for its stream.
    device->flags |= KM_DEVICE_ERROR;
  }
}

kgre::BOOL KMQueryDeviceFont(KMDEVICE* device, const kgre::FontMetrics* metrics) {
  if (!metrics) return kgre::kFalse;
  const std::u16string& name = metrics->family_name;
  KM_FONTQUERY_PACKET probe;
  if ((name.size() + 1) * sizeof(char16_t) > sizeof probe.family_name) return kgre::kFalse;
  KMPoolPtr<KM_FONTQUERY_PACKET> q = KMPoolAlloc<KM_FONTQUERY_PACKET>(sizeof probe);
  if (!q) return kgre::kFalse;
  q->type = KM_GROUP_END | KM_FONTQUERY;
  std::memcpy(q->family_name, name.data(), name.size() * sizeof(char16_t));
  uint32_t written = 0;
  // The receiving driver answers through the write's own result.
  return kgre::EngWritePrinter(device->spooler, q.get(), sizeof *q, &written);
}

kgre::BOOL KMInitPacketBuffer(KM_PACKET_BUFFER* buffer) {
  buffer->base = static_cast<uint8_t*>(kgre::EngAllocMem(kgre::kZeroMemory, KM_STAGING_BYTES, KM_POOL_TAG));
  buffer->pos = buffer->base;
  buffer->capacity = buffer->base ? KM_STAGING_BYTES : 0;
  buffer->used = 0;
  return buffer->base ? kgre::kTrue : kgre::kFalse;
}

void KMFreePacketBuffer(KM_PACKET_BUFFER* buffer) {
  kgre::EngFreeMem(buffer->base);
  *buffer = {};
}
