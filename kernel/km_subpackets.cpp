// Sub-packets of a drawing group: clip, clip lines and line attributes.
#include <algorithm>
#include <cstring>

#include "kernel/km_device.h"
#include "kernel/km_packets.h"
#include "kernel/km_pool.h"

namespace {

// A path with 10 curves gets 10 * 32 = 320 bytes for records, and a packet goes out as soon as
// fewer than 32 are left.
constexpr uint32_t kRecordRoom = 32;  // room kept per line of the path
// Larger packets are refused before the pool is asked. The bound also keeps the later casts of
// sizes to 32 bits lossless.
constexpr uint64_t kMaxPacketBytes = 64u << 20;

// The engine fills this directly, so count must come first with the rectangles right behind it: 4
// + 320 = 324 bytes.
struct RectArea {
  uint32_t count;
  kgre::Rect rects[KM_CLIP_MAX_RECTS];
};
static_assert(sizeof(RectArea) == 324);

// A clip packet of up to KM_CLIP_MAX_RECTS rectangles.
struct ClipPacket {
  KM_CLIP_PACKET head;
  KM_RECT more[KM_CLIP_MAX_RECTS - 1];
};

KM_RECT ToKm(const kgre::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Sends only the used part of the structure, the header and 16 bytes per rectangle. The caller
// must keep n within KM_CLIP_MAX_RECTS, or the copy runs past p.
int32_t WriteClipPacket(KMDEVICE* device, const kgre::Clip* clip, const kgre::Rect* rects, uint32_t n,
                        uint32_t following) {
  ClipPacket p{};
  p.head.type = KM_CLIP;
  p.head.clip_id = clip->unique_id;
  p.head.options = clip->options;
  p.head.size = KM_CLIP_HEADER_BYTES + 16 * n;
  p.head.count = n;
  // The first rectangle lands at the end of head and the others run on into more, so the two
  // members must stay adjacent.
  auto* out = reinterpret_cast<uint8_t*>(&p) + KM_CLIP_HEADER_BYTES;
  for (uint32_t i = 0; i < n; ++i) {
    KM_RECT r = ToKm(rects[i]);
    std::memcpy(out + 16 * i, &r, sizeof r);
  }
  return KMWritePacket(device, &p, p.head.size, following, true);
}

}  // namespace

// Sends a trivial or rectangular clip as one packet with its bounds, and a complex one as a series
// of packets. A null clip closes the group with an error packet.
int32_t KMWriteClip(KMDEVICE* device, kgre::Clip* clip, uint32_t following) {
  if (!clip) {
    KMReportError(device, KM_BAD_OBJECT);
    return KM_BAD_OBJECT;
  }
  if (clip->complexity == kgre::kClipTrivial || clip->complexity == kgre::kClipRect)
    return WriteClipPacket(device, clip, &clip->bounds, 1, following);
  if (clip->complexity != kgre::kClipComplex) return KM_OK;
  kgre::ClipEnumStart(clip, kgre::kTrue, kgre::kEnumRectangles, kgre::kEnumAnyOrder, 0x0FFFFFFF);
  for (;;) {
    RectArea area{};
    bool more = kgre::ClipEnum(clip, sizeof area, &area);
    uint32_t n = std::min<uint32_t>(area.count, KM_CLIP_MAX_RECTS);
    // A batch with more behind it passes 1, which keeps the group open; the last one passes the
    // caller's value. Three batches before a group's end go out with 1, 1 and 0.
    int32_t status = WriteClipPacket(device, clip, area.rects, n, more ? 1 : following);
    if (status != KM_OK || !more) return status;
  }
}

int32_t KMWriteClipLines(KMDEVICE* device, kgre::Path* path, kgre::Clip* clip, kgre::Surface* surface,
                         const kgre::LineAttrs* attrs, uint32_t following) {
  if (!path) {
    KMReportError(device, KM_BAD_OBJECT);
    return KM_BAD_OBJECT;
  }
  if (path->flags & kgre::kPathBeziers) {
    // The engine retries the call with the curves flattened.
    if (KMAbandonGroup(device) == KM_OK) return KM_ABANDONED;
    KMReportError(device, KM_BAD_OBJECT);
    return KM_BAD_OBJECT;
  }
  kgre::PathEnumClipLines(path, clip, surface, attrs);
  // At least one record's room is kept even for a path without curves, and the 64-bit product
  // cannot wrap.
  uint64_t room = uint64_t(kRecordRoom) * std::max<uint32_t>(1, path->curves);
  uint64_t total = sizeof(KM_CLIPLINES_PACKET) + room;
  KMPoolPtr<> block = total <= kMaxPacketBytes ? KMPoolAlloc(total) : nullptr;
  uint8_t* buf = block.get();
  if (!buf) {
    KMReportError(device, KM_NO_MEMORY);
    return KM_NO_MEMORY;
  }
  // The header is built here and copied to the front of the block just before each write, since
  // count and size grow with the records.
  KM_CLIPLINES_PACKET head{KM_CLIPLINES, 0, sizeof(KM_CLIPLINES_PACKET)};
  uint8_t* records = buf + sizeof head;
  uint64_t left = room;
  int32_t status = KM_OK;
  for (bool more = true; more && status == KM_OK;) {
    // The packet is full: it goes out with the group left open, and the same block is cleared and
    // used again from the start.
    if (left < kRecordRoom) {
      std::memcpy(buf, &head, sizeof head);
      status = KMWritePacket(device, buf, head.size, 1, true);
      head.count = 0;
      head.size = sizeof head;
      std::memset(buf + sizeof head, 0, room);
      records = buf + sizeof head;
      left = room;
      if (status != KM_OK) break;
    }
    uint32_t written = 0;
    more = kgre::ClipEnumPath(clip, path, uint32_t(left), records, &written);
    KM_CLIPLINE_RECORD rec{};
    if (written >= sizeof rec) std::memcpy(&rec, records, sizeof rec);
    // A record must fit the room and be exactly as long as its own run count says. When fewer
    // bytes than a record header arrive, rec stays zero and the length cannot match.
    bool whole = written == 0 || (written <= left && written == sizeof rec + uint64_t(rec.runs) * KM_CLIPLINE_RUN_BYTES);
    // An engine that hands out no record while it has more would loop for
    // ever once the packet is empty.
    if (!whole || (written == 0 && more && head.count == 0)) {
      KMReportError(device, KM_BAD_OBJECT);
      status = KM_BAD_OBJECT;
      break;
    }
    if (written == 0 && more) {
      left = 0;  // flush and go on with the full room
      continue;
    }
    ++head.count;
    head.size += written;
    records += written;
    left -= written;
  }
  if (status == KM_OK) {
    std::memcpy(buf, &head, sizeof head);
    status = KMWritePacket(device, buf, head.size, following, true);
  }
  return status;
}

int32_t KMWriteLineAttrs(KMDEVICE* device, const kgre::LineAttrs* attrs, uint32_t following) {
  if (!attrs) {
    KMReportError(device, KM_BAD_OBJECT);
    return KM_BAD_OBJECT;
  }
  // Without styles there is still room for one zero entry: a style_count of 0 gives the header
  // plus 4 bytes, 3 gives the header plus 12.
  uint64_t size = KM_LINEATTRS_HEADER_BYTES + 4ull * std::max<uint32_t>(1, attrs->style_count);
  KMPoolPtr<> block = size <= kMaxPacketBytes ? KMPoolAlloc(size) : nullptr;
  uint8_t* p = block.get();
  if (!p) {
    KMReportError(device, KM_NO_MEMORY);
    return KM_NO_MEMORY;
  }
  KM_LINEATTRS_PACKET head{KM_LINEATTRS, attrs->flags, attrs->style_count, attrs->style_state, {0}};
  // Copies the fixed part only; the style entries start right behind it and stay zero if attrs
  // brings none.
  std::memcpy(p, &head, KM_LINEATTRS_HEADER_BYTES);
  if (attrs->style && attrs->style_count)
    std::memcpy(p + KM_LINEATTRS_HEADER_BYTES, attrs->style, 4ull * attrs->style_count);
  return KMWritePacket(device, p, uint32_t(size), following, true);
}
