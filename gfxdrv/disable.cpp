// The job's teardown at its close.
#include "comsvc/cs_module.h"
#include "engine/dev_cont.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/end_job.h"
#include "gfxdrv/gfxdrv_api.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/playback_state.h"
#include "gfxdrv/realized_object_cache.h"
#include "gfxdrv/spill_file.h"
#include "plugins/upscutil/upscutil.h"

namespace {

// The engine's side of the context and the engine library the job loaded:
// released whenever they were had, also when the job failed before its
// drawing state existed.
void ReleaseEngine(DeviceContext* dc, PLAYBACKSTATE* ps) {
  if (!ps) return;
  if (ps->contextMade) {
    DCDestroy(dc, kDCRelease);
    ps->contextMade = 0;
  }
  if (ps->engineModule) {
    CSFreeLibrary(ps->engineModule);
    ps->engineModule = nullptr;
  }
}

}  // namespace

uint16_t Disable(DeviceContext* dc) {
  if (!dc) return 0;
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  DDIJOBDATA* job = JobDataOf(dc);
  if (!job) {
    ReleaseEngine(dc, ps);
    return 0;
  }
  if (dc->upscaling) {
    if (dc->upscaleHandle) RefinaDeInit(static_cast<REFINAHANDLE*>(dc->upscaleHandle));
    dc->upscaleHandle = nullptr;
    dc->upscaling = 0;
  }
  dc->ownerWindow = 0;
  dc->driverWord1340 = 0;
  // The page the job holds is taken first: completing the document makes
  // the document's pages current in turn, and they are gone after it.
  DDIPage* own = CurrentPageOf(dc);
  // Strips still held go to the page they were drawn on, before it closes.
  delete job->DibStrips;
  job->DibStrips = nullptr;
  EndJobCleanup(dc);
  dc->word1998 = 0;
  if (own) {
    own->Close(dc, 0);
    delete own;
  }
  SetCurrentPage(dc, nullptr);
  DiscardSpillFile(dc);
  delete job->ObjectCache;
  delete job;
  dc->jobData = nullptr;
  ReleaseEngine(dc, ps);
  return 1;
}
