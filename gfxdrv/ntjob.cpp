// The spooler hooks: one job per DeviceContext, from DrvSplStartDoc to
// DrvSplClose. Every hook keeps exceptions inside: a fault fails the call,
// never the spooler.
#include <atomic>
#include <new>

#include "engine/dev_cont.h"
#include "gfxdrv/brush_record.h"
#include "gfxdrv/font_query.h"
#include "gfxdrv/gfxdrv_api.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/packet_dispatch.h"
#include "gfxdrv/packet_group.h"
#include "gfxdrv/playback_state.h"
#include "gfxdrv/end_job.h"
#include "platform/spooler/job_calls.h"
#include "platform/win/module_exports.h"

namespace {

// The module's instance, for the dialogs and the preview.
std::atomic<void*> g_instance{nullptr};

DeviceContext* ContextOf(SplJob job) { return static_cast<DeviceContext*>(job); }

PLAYBACKSTATE* StateOf(SplJob job) { return job ? PlaybackStateOf(ContextOf(job)) : nullptr; }

// What the job holds beyond its teardown: a group cut off by the end of
// the stream, brushes of a document that never ended.
void FreePlayback(PLAYBACKSTATE* ps) {
  DropGroup(ps->group);
  FreeBrushList(ps->Brushes);
  ps->Brushes = nullptr;
  FreeDeviceFonts(ps);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  g_instance.store(reason == kBrevantModuleAttach ? module : nullptr);
  return 1;
}

SplJob DrvSplStartDoc(spl::HANDLE printer, uint32_t job_id) {
  DeviceContext* dc = nullptr;
  PLAYBACKSTATE* ps = nullptr;
  try {
    dc = new (std::nothrow) DeviceContext();
    ps = dc ? new (std::nothrow) PLAYBACKSTATE() : nullptr;
    if (!ps) {
      delete dc;
      return nullptr;
    }
    ps->head.printer = printer;
    ps->head.jobId = job_id;
    ps->Flags = kJobOpen;
    dc->playbackState = ps;
    return dc;
  } catch (...) {
    delete ps;
    delete dc;
    return nullptr;
  }
}

spl::BOOL DrvSplStartPage(SplJob job) {
  PLAYBACKSTATE* ps = StateOf(job);
  if (!ps) return 0;
  ps->Flags |= kPageOpen;
  return 1;
}

spl::BOOL DrvSplEndPage(SplJob job) {
  PLAYBACKSTATE* ps = StateOf(job);
  if (!ps) return 0;
  ps->Flags ^= kPageOpen;
  return 1;
}

spl::BOOL DrvSplWritePrinter(SplJob job, const void* data, uint32_t bytes, uint32_t* written) {
  if (written) *written = 0;
  PLAYBACKSTATE* ps = StateOf(job);
  if (!ps) return 0;
  DeviceContext* dc = ContextOf(job);
  int32_t result = 0;
  try {
    JobGroupSink sink(dc);
    result = ReceiveBlock(ps->group, static_cast<const uint8_t*>(data), bytes, sink);
  } catch (...) {
    // Nothing of the group is kept: a partial group is never played.
    DropGroup(ps->group);
    try {
      ReportJobError(dc, kGfxNotAvailable);
    } catch (...) {
    }
    dc->lastError = kGfxNotAvailable;
    result = 0;
  }
  if (written) *written = result ? bytes : 0;
  return result;
}

void DrvSplEndDoc(SplJob job) {
  PLAYBACKSTATE* ps = StateOf(job);
  if (!ps) return;
  try {
    FreeBrushList(ps->Brushes);
    ps->Brushes = nullptr;
    ps->Flags |= kDocumentEnded;
    DeviceContext* dc = ContextOf(job);
    // A failed job still ends the layouts that save or combine its pages.
    if (JobDataOf(dc) && (dc->lastError >= 0 || dc->multiCopy || dc->duplexMode > 1 ||
                          (dc->layoutMode & (0x04 | 0x10 | 0x20))))
      EndJobSpool(dc);
    // A job the driver or the engine gave up never ends as printed: the
    // spooler hears it, and its end answers the job's failure.
    if (dc->jobFailed == 1 || dc->lastError < 0) spl::AbortPrinter(ps->head.printer);
  } catch (...) {
    spl::AbortPrinter(ps->head.printer);
  }
}

spl::BOOL DrvSplAbort(SplJob job) {
  PLAYBACKSTATE* ps = StateOf(job);
  if (!ps) return 0;
  ps->Flags |= kJobAborted;
  return 1;
}

void DrvSplClose(SplJob job) {
  if (!job) return;
  DeviceContext* dc = ContextOf(job);
  PLAYBACKSTATE* ps = PlaybackStateOf(dc);
  try {
    Disable(dc);
  } catch (...) {
  }
  if (ps) {
    try {
      FreePlayback(ps);
    } catch (...) {
    }
  }
  delete ps;
  delete dc;
}
