// Document and page events.
#include <cstring>

#include "kernel/km_entries.h"
#include "kernel/km_packets.h"
#include "kernel/km_pool.h"
#include "platform/kgre/errors.h"

// Turns document and page events into stream packets and keeps the device's state flags in step
// with them. Starting a document and opening a page each send one packet; ending a page or the
// document changes flags only. A page opens after its band has been filled with 0xFF bytes, and
// counts only once its packet is written.
void KMClearBand(KMDEVICE* d) {
  if (d->band.bits) std::memset(d->band.bits, 0xFF, d->band.data_size);
}

BOOL DrvStartDoc(kgre::Surface* surface, const char16_t* name, uint32_t /*job_id*/) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d) return kgre::kFalse;
  // A resumed device keeps its flags, page count and document name. Otherwise the flags are
  // assigned, not or-ed, which also clears a KM_DEVICE_ERROR left by an earlier document.
  if (!(d->flags & KM_RESUMED)) {
    d->flags = KM_DOC_STARTED;
    d->page_count = 0;
    if (name) {
      constexpr size_t kMax = std::size(DRIVERDEVMODE{}.DocumentName) - 1;
      size_t n = 0;
      while (n < kMax && name[n]) ++n;
      std::memcpy(d->devmode.DocumentName, name, n * sizeof(char16_t));
      d->devmode.DocumentName[n] = 0;
    }
  }
  KMPoolPtr<KM_STARTDOC_PACKET> p = KMPoolAlloc<KM_STARTDOC_PACKET>(sizeof(KM_STARTDOC_PACKET));
  if (!p) {
    d->flags |= KM_DEVICE_ERROR;
    return kgre::kFalse;
  }
  p->type = KM_STARTDOC;
  std::memcpy(p->devmode, &d->devmode, sizeof p->devmode);
  p->resumed = d->flags & KM_RESUMED;
  return KMWritePacket(d, p.get(), sizeof *p, 0, true) == KM_OK ? kgre::kTrue : kgre::kFalse;
}

BOOL DrvEndDoc(kgre::Surface* surface, uint32_t /*flags*/) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d) return kgre::kFalse;
  d->flags &= ~(KM_DOC_STARTED | KM_PAGE_OPEN | KM_RESUMED);
  return kgre::kTrue;
}

BOOL DrvStartPage(kgre::Surface* surface) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d || (d->flags & KM_DEVICE_ERROR)) return kgre::kFalse;
  // A repeated start of an open page succeeds without a second packet, count or band clearing.
  if (d->flags & KM_PAGE_OPEN) return kgre::kTrue;
  KMClearBand(d);
  KM_SIMPLE_PACKET p{KM_STARTPAGE};
  if (KMWritePacket(d, &p, sizeof p, 0, true) != KM_OK) return kgre::kFalse;
  d->flags |= KM_PAGE_OPEN;
  ++d->page_count;
  return kgre::kTrue;
}

BOOL DrvSendPage(kgre::Surface* surface) {
  KMDEVICE* d = KMValidSurfaceDevice(surface);
  if (!d || (d->flags & KM_DEVICE_ERROR)) return kgre::kFalse;
  d->flags &= ~KM_PAGE_OPEN;
  return kgre::kTrue;
}
