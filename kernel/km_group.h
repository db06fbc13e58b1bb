#pragma once
// Writes one packet group: the leading packet announces how many
// sub-packets follow, each sub-packet counts one down; the first failure
// stops the rest.
#include "kernel/km_device.h"
#include "kernel/km_packets.h"

class KMGroup {
 public:
  KMGroup(KMDEVICE* device, uint32_t subpackets) : d_(device), left_(subpackets) {}

  template <typename P>
  KMGroup& Lead(P* packet) {
    if (status_ == KM_OK) status_ = KMWritePacket(d_, packet, sizeof *packet, left_, true);
    return *this;
  }
  KMGroup& Clip(kgre::Clip* clip) {
    return Next([&](uint32_t f) { return KMWriteClip(d_, clip, f); });
  }
  KMGroup& ClipLines(kgre::Path* path, kgre::Clip* clip, kgre::Surface* surface, const kgre::LineAttrs* attrs) {
    return Next([&](uint32_t f) { return KMWriteClipLines(d_, path, clip, surface, attrs, f); });
  }
  KMGroup& LineAttrs(const kgre::LineAttrs* attrs) {
    return Next([&](uint32_t f) { return KMWriteLineAttrs(d_, attrs, f); });
  }
  KMGroup& Bitmap(const kgre::Surface* surface, const kgre::Translation* xlate) {
    return Next([&](uint32_t f) { return KMWriteBitmap(d_, surface, xlate, f); });
  }
  // Fails the group with a code whose error packet is sent here.
  KMGroup& Report(int32_t code) {
    if (status_ == KM_OK) {
      KMReportError(d_, code);
      status_ = code;
    }
    return *this;
  }
  int32_t status() const { return status_; }

 private:
  template <typename F>
  KMGroup& Next(F write) {
    if (status_ == KM_OK) status_ = write(--left_);
    return *this;
  }

  KMDEVICE* d_;
  uint32_t left_;
  int32_t status_ = KM_OK;
};
