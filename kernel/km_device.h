#pragma once
// KGRAPH's per-device record and the stream writer's routines.
#include <cstdint>

#include "engine/common/devmode.h"
#include "platform/kgre/clip.h"
#include "platform/kgre/engine.h"
#include "platform/kgre/font.h"
#include "platform/kgre/line_attrs.h"
#include "platform/kgre/memory.h"
#include "platform/kgre/path.h"
#include "platform/kgre/spool.h"
#include "platform/kgre/surface.h"
#include "platform/kgre/xlate.h"

// "Brvt", first character in the most significant byte.
inline constexpr uint32_t KM_SIGNATURE = 0x42727674;
// Pool tag of every block the module allocates.
inline constexpr uint32_t KM_POOL_TAG = kgre::PoolTag("Tolv");

inline constexpr uint32_t KM_STAGING_BYTES = 4096;

// Writer results.
enum : int32_t {
  KM_OK = 0,
  KM_ABANDONED = 1,
  KM_WRITE_FAILED = -2,
  KM_NO_MEMORY = -3,
  KM_BAD_OBJECT = -16,
};

// State flags.
enum : uint32_t {
  KM_DOC_STARTED = 0x1,
  KM_DEVICE_ERROR = 0x2,
  KM_PAGE_OPEN = 0x4,
  KM_RESUMED = 0x8,
};

// What has gone out of the group being written.
enum : uint32_t {
  KM_SENT_NOTHING = 0,
  KM_SENT_PART = 1,  // blocks of the group, without the group-end bit
  KM_SENT_HEADER = 2,  // a bitmap header whose raw data is still due
};

// Band states.
enum : uint32_t {
  KM_BAND_IDLE = 0,
  KM_BAND_FIRST_PASS = 1,
  KM_BAND_SECOND_PASS = 2,
};

// Small packets of one group gather here, so that a group costs one write.
struct KM_PACKET_BUFFER {
  uint8_t* base;
  uint8_t* pos;
  uint32_t capacity;
  uint32_t used;
};

struct KM_BAND {
  int32_t width;
  int32_t height;
  int32_t x_resolution;
  int32_t y_resolution;
  uint32_t bits_per_pixel;
  uint32_t data_size;
  uint32_t stride;
  uint8_t* bits;
  uint32_t reserved;
};

// One per device, allocated zero-filled from the pool. It stays in the
// process; its fields hold native pointers.
struct KMDEVICE {
  uint32_t signature_head;
  DRIVERDEVMODE devmode;
  void* module;
  kgre::SpoolSink* spooler;
  kgre::EngineDevice* engine_device;
  uint32_t flags;
  uint32_t page_count;
  uint32_t band_state;
  uint32_t brush_counter;
  kgre::Palette* palette;
  kgre::Surface* surface;
  KM_PACKET_BUFFER staging;
  // What the receiver holds of an unfinished group (KM_SENT_*): a group
  // that cannot be finished must then be closed.
  uint32_t group_sent;
  KM_BAND band;
  uint32_t override_on;
  uint32_t override_colors[2];
  uint8_t error_area[12];
  uint16_t tiles_done;
  uint16_t pass_counter;
  uint16_t tile_limit;
  uint32_t layout_complete;
  uint32_t signature_tail;
};

bool KMIsValidDevice(const KMDEVICE* device);

// The stream writer. Every routine answers KM_OK or a negative code; one
// that fails for KM_NO_MEMORY or KM_BAD_OBJECT has sent an error packet.
// `following` counts the packets of the group still to come.
int32_t KMWritePacket(KMDEVICE* device, void* data, uint32_t length, uint32_t following, bool buffered);
int32_t KMReportError(KMDEVICE* device, int32_t code);
int32_t KMAbandonGroup(KMDEVICE* device);
int32_t KMWriteClip(KMDEVICE* device, kgre::Clip* clip, uint32_t following);
// KM_ABANDONED when the path holds curves: the group was abandoned.
int32_t KMWriteClipLines(KMDEVICE* device, kgre::Path* path, kgre::Clip* clip, kgre::Surface* surface,
                         const kgre::LineAttrs* attrs, uint32_t following);
int32_t KMWriteLineAttrs(KMDEVICE* device, const kgre::LineAttrs* attrs, uint32_t following);
int32_t KMWriteBitmap(KMDEVICE* device, const kgre::Surface* surface, const kgre::Translation* xlate,
                      uint32_t following);
// Whether the receiving side takes the font by its family name.
kgre::BOOL KMQueryDeviceFont(KMDEVICE* device, const kgre::FontMetrics* metrics);
kgre::BOOL KMInitPacketBuffer(KM_PACKET_BUFFER* buffer);
// After a fault inside a call: what the staging buffer holds is dropped and
// a group already partly sent is abandoned, so the stream stays whole.
void KMRecoverFromFault(KMDEVICE* device);
void KMFreePacketBuffer(KM_PACKET_BUFFER* buffer);
