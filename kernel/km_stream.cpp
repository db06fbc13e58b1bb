// The block writer: packets of a group gather in the staging buffer and go
// out as spooler writes; the block that completes a group carries the
// group-end bit in its first type word.
#include <cstring>

#include "kernel/km_device.h"
#include "kernel/km_packets.h"
#include "platform/kgre/errors.h"
#include "platform/kgre/memory.h"

namespace {

void MarkGroupEnd(uint8_t* packet) {
  uint32_t type;
  std::memcpy(&type, packet, 4);
  type |= KM_GROUP_END;
  std::memcpy(packet, &type, 4);
}

// One spooler write; whole or failed.
bool WriteBlock(KMDEVICE* device, const void* data, uint32_t length) {
  uint32_t written = 0;
  return kgre::EngWritePrinter(device->spooler, data, length, &written) && written == length;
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

// Writes what the buffer holds as one block and empties it, also when the
// write fails: its bytes belong to a group that can no longer arrive whole.
bool Flush(KMDEVICE* device) {
  KM_PACKET_BUFFER* b = &device->staging;
  if (b->used == 0) return true;
  bool ok = WriteBlock(device, b->base, b->used);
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
  bool ok = true;
  if (!buffered) ok = Flush(device);
  if (ok && following != 0 && buffered) {
    if (Fits(b, length)) {
      Append(b, packet, length);
    } else {
      ok = Flush(device);
      if (ok && length <= b->capacity)
        Append(b, packet, length);
      else if (ok)
        ok = WriteBlock(device, packet, length);
    }
  } else if (ok) {
    if (b->used != 0 && Fits(b, length)) {
      Append(b, packet, length);
      if (following == 0) MarkGroupEnd(b->base);
      ok = Flush(device);
    } else {
      ok = Flush(device);
      if (ok) {
        if (following == 0 && length >= 4) MarkGroupEnd(packet);
        ok = WriteBlock(device, packet, length);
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

kgre::BOOL KMQueryDeviceFont(KMDEVICE* device, const kgre::FontMetrics* metrics) {
  if (!metrics) return kgre::kFalse;
  const std::u16string& name = metrics->family_name;
  KM_FONTQUERY_PACKET probe;
  if ((name.size() + 1) * sizeof(char16_t) > sizeof probe.family_name) return kgre::kFalse;
  auto* q = static_cast<KM_FONTQUERY_PACKET*>(kgre::EngAllocMem(kgre::kZeroMemory, sizeof probe, KM_POOL_TAG));
  if (!q) return kgre::kFalse;
  q->type = KM_GROUP_END | KM_FONTQUERY;
  std::memcpy(q->family_name, name.data(), name.size() * sizeof(char16_t));
  uint32_t written = 0;
  // The receiving driver answers through the write's own result.
  kgre::BOOL answer = kgre::EngWritePrinter(device->spooler, q, sizeof *q, &written);
  kgre::EngFreeMem(q);
  return answer;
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
