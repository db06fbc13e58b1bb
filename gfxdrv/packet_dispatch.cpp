#include "gfxdrv/packet_dispatch.h"

#include "comsvc/cs_mutex.h"
#include "engine/ddi_profiler.h"
#include "engine/dev_cont.h"
#include "gfxdrv/band_playback.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/font_query.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/packet_bytes.h"
#include "gfxdrv/players.h"
#include "gfxdrv/startdoc.h"
#include "kernel/km_packets.h"

namespace {

// The profiler's counter of each drawing call; -1 for the packets it does
// not count.
int32_t ProfilerIndex(uint32_t type) {
  switch (type) {
    case KM_BITBLT: return 7;
    case KM_STROKEANDFILLPATH: return 8;
    case KM_STROKEPATH: return 9;
    case KM_FILLPATH: return 10;
    case KM_STRETCHBLT: return 11;
    case KM_PAINT: return 12;
    case KM_LINETO: return 13;
    case KM_COPYBITS: return 14;
    case KM_TEXTOUT: return 15;
    default: return -1;
  }
}

// One job at a time builds its context: the search for a free virtual
// printer and its attachment must not interleave with another job's.
int32_t PlayStartDocLocked(DeviceContext* dc) {
  DDIProfiler::ReadSettings();
  CSMutex lock(u"CVK4StartDoc");
  if (lock.Aquire(kStartDocWaitMs) != 0) {
    ReportJobError(dc, kGfxNotAvailable);
    return 0;
  }
  struct Release {
    CSMutex& mutex;
    ~Release() { mutex.Release(); }
  } release{lock};
  return PlayStartDocPacket(dc);
}

}  // namespace

int32_t DispatchGroup(DeviceContext* dc, PacketGroup& group) {
  const uint32_t type = LoadField<uint32_t>(group.Entries[0]) & ~KM_GROUP_END;
  dc->closeFigures = 0;
  if (type == KM_STARTDOC) return PlayStartDocLocked(dc);
  // Page and band groups start, step and end the pages of a job that has
  // its context.
  if (CurrentPageOf(dc)) {
    if (type == KM_STARTPAGE) return PlayStartPagePacket(dc);
    if (type == KM_STARTBANDING || type == KM_NEXTBAND) return PlayBandPacket(dc, nullptr);
  }
  // Everything else plays into a job that has its context and a page.
  DDIPage* page = CurrentPageOf(dc);
  if (!page) {
    // A job whose StartDoc failed has told its user why; its later groups
    // fail without telling it again.
    if (dc->jobFailed != 1) ReportJobError(dc, kGfxNotAvailable, -1);
    return 0;
  }
  if (dc->suppress && IsDrawingPacket(type)) {
    if (type == KM_BRUSH) SkipBrushPacket(dc);  // its id is still taken
    return 1;
  }
  if (const int32_t index = ProfilerIndex(type); index >= 0) {
    DDIProfiler::IncrementCount(static_cast<uint32_t>(index), page->CallCounters());
    if (DDIProfiler::SCFunc(static_cast<uint32_t>(index))) return 1;
  }
  if (IsDrawingPacket(type)) return PlayDrawingGroup(dc, type);
  switch (type) {
    case KM_SUPPRESS:
      dc->suppress = 1;
      return 1;
    case KM_FONTQUERY: return PlayFontQueryPacket(dc);
    default:
      // Page and band groups are taken and freed.
      return 1;
  }
}

void JobGroupSink::ReportError(int32_t status) { ReportJobError(dc_, status); }
