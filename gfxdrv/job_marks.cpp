/*
 * Marks the job's virtual printer busy or free, with busyMarked pairing the calls so that a clear
 * without a set does nothing.
 */
#include "gfxdrv/job_marks.h"

#include "engine/vp.h"
#include "gfxdrv/playback_state.h"

void SetBusyMark(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps) return;
  VPSetVPBusy(dc->portName, dc->modelName);
  ps->busyMarked = 1;
}

void ClearBusyMark(DeviceContext* dc) {
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  if (!ps || !ps->busyMarked) return;
  VPSetVPNotBusy(dc->portName, dc->modelName);
  ps->busyMarked = 0;
}
