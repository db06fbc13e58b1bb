// Blocks of the kernel packet stream, each behind a 16-bit little-endian
// length, taken one write at a time into a job's packet group; every group
// that completes goes to the player of its first packet (its drawing calls
// end in a sink that reads every byte it is handed), and any rest of it is
// read through to its end in steps the data chooses, some of which overrun
// their entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/common/list.h"
#include "engine/dev_cont.h"
#include "gfxdrv/brush_record.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/mapddi.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/packet_group.h"
#include "gfxdrv/players.h"
#include "gfxdrv/testing/drawing_switch.h"
#include "kernel/km_packets.h"

namespace {

volatile uint8_t g_seen;

void Touch(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) g_seen = g_seen ^ b[i];
}

uint16_t TouchOutput(DeviceContext*, uint16_t, uint16_t count, int16_t* points, PhysicalPen*, PhysicalBrush*,
                     DRAWMODE* mode, int16_t* clip, const CVPENSTYLE* style) {
  Touch(points, 4 * size_t{count});
  Touch(mode, sizeof *mode);
  if (clip) Touch(clip, 8);
  if (style) Touch(style->lengths, 4 * size_t{style->count});
  return 1;
}

uint16_t TouchStretch(DeviceContext*, uint16_t, int16_t, int16_t, int16_t, int16_t height, uint16_t, uint16_t,
                      uint16_t, uint16_t, const uint8_t* bits, uint32_t bytes, const uint8_t* info, const void*,
                      uint32_t, PhysicalBrush*, DRAWMODE*, int16_t* clip, uint32_t) {
  if (bits) Touch(bits, bytes);
  Touch(info, 40 + 4 * size_t{LoadField<uint32_t>(info + 32)});
  if (clip) Touch(clip, 8);
  return static_cast<uint16_t>(height);
}

int32_t TouchText(RBDEVICE*, DeviceContext*, const KM_TEXTOUT_PACKET* packet, const Res_2d*, const char16_t*,
                  REFINAHANDLE*, const CVRECT* clip) {
  Touch(packet, LoadField<uint32_t>(reinterpret_cast<const uint8_t*>(packet) + 4));
  if (clip) Touch(clip, 8);
  return 1;
}

constexpr DrawingEntries kTouching{&TouchOutput, &TouchStretch, &TouchText};

class PlayingSink : public GroupSink {
 public:
  explicit PlayingSink(DeviceContext* dc) : dc_(dc) {}
  int32_t PlayGroup(PacketGroup& g) override {
    PlayDrawingGroup(dc_, LoadField<uint32_t>(g.Entries[0]) & ~KM_GROUP_END);
    for (uint32_t step_no = 0; g.ReadIndex < g.EntryCount && step_no < 4096; ++step_no) {
      const uint8_t* start = g.Entries[g.ReadIndex];
      const uint32_t left = g.EntrySizes[g.ReadIndex] - uint32_t(g.ReadPointer - start);
      uint32_t step = left;
      if (left >= 4) {
        uint32_t word;
        std::memcpy(&word, g.ReadPointer, 4);  // every byte of an entry is readable
        step = word % (left + 2);
      }
      if (ReadPacketBytes(g, step) < 0 && ReadPacketBytes(g, left) != 0) break;
    }
    return 1;
  }
  void ReportError(int32_t) override {}

 private:
  DeviceContext* dc_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    SetDrawingEntries(&kTouching);
    SetJobErrorReporter([](int32_t, const char16_t*, int16_t) {});
    return true;
  }();
  (void)once;
  auto dc = std::make_unique<DeviceContext>();
  auto state = std::make_unique<PLAYBACKSTATE>();
  state->Brushes = new List;
  dc->playbackState = state.get();
  PlayingSink sink(dc.get());
  while (size >= 2) {
    size_t n = size_t(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (n > size) n = size;
    ReceiveBlock(state->group, n ? data : nullptr, uint32_t(n), sink);
    data += n;
    size -= n;
  }
  DropGroup(state->group);
  FreeBrushList(state->Brushes);
  return 0;
}
