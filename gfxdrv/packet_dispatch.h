#pragma once
// Plays a complete packet group of a job by the type of its first packet.
#include <cstdint>

#include "gfxdrv/packet_group.h"

struct DeviceContext;

// How long a job waits for the right to build its context ("CVK4StartDoc")
// before its StartDoc group fails.
inline constexpr uint32_t kStartDocWaitMs = 60000;

// The group's result: 1 played (or skipped: suppressed drawing, a drawing
// call the profiler short-circuits, a packet this driver does not play), 0
// failed; a font query answers whether the face is a device font. A group
// other than StartDoc before the job has its context fails, with -16
// reported unless the job's StartDoc failed (and was reported).
int32_t DispatchGroup(DeviceContext* dc, PacketGroup& group);

// The sink of a job's groups: played by DispatchGroup, failures reported
// against the job's printer.
class JobGroupSink final : public GroupSink {
 public:
  explicit JobGroupSink(DeviceContext* dc) : dc_(dc) {}
  int32_t PlayGroup(PacketGroup& group) override { return DispatchGroup(dc_, group); }
  void ReportError(int32_t status) override;

 private:
  DeviceContext* dc_;
};
