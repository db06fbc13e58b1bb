/*
 * Ends a job in one of two ways: saved pages are freed together with their spool file, while
 * otherwise the document is completed or aborted and then deleted. Both ways end by clearing the
 * busy mark.
 */
#include "gfxdrv/end_job.h"

#include <algorithm>

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/document.h"
#include "engine/spoolfil.h"
#include "gfxdrv/job_marks.h"
#include "gfxdrv/playback_state.h"
#include "gfxdrv/saved_pages.h"
#include "gfxdrv/startdoc.h"

namespace {

// Drops the spool file of saved pages that were never printed.
int32_t DropSpoolFile(DeviceContext* dc) {
  SpoolFile* file = dc->spoolFile;
  if (!file) return 0;
  // This refers to the name inside the file object, so it is copied to the context, cut to fit,
  // before the object is destroyed.
  const std::u16string& name = file->FileName();
  const size_t n = std::min(name.size(), std::size(dc->spoolFileName) - 1);
  std::copy_n(name.data(), n, dc->spoolFileName);
  dc->spoolFileName[n] = 0;
  const int32_t deleted = SFDeleteSpoolFile(file);
  const int32_t destroyed = SFDestroySpoolFileObject(file);
  dc->spoolFile = nullptr;
  // Both steps have run by now; a failed deletion takes precedence over the result of destroying
  // the object.
  return deleted < 0 ? deleted : destroyed;
}

}  // namespace

int32_t EndJobCleanup(DeviceContext* dc) {
  int32_t status = 0;
  if (dc->savePages) {
    FreeSavedPages(dc);
    status = DropSpoolFile(dc);
    // Here a failed drop skips the reset, whereas the other branch resets regardless and keeps the
    // document's failure as the status.
    if (status >= 0) status = ResetJobState(dc);
  } else {
    if (Document* document = dc->document) {
      const PLAYBACKSTATE* ps = PlaybackStateOf(dc);
      status = ps && (ps->Flags & kJobAborted) ? document->AbortDocument(dc, kCancelled, kBackEnd)
                                               : document->DocumentComplete(dc);
      delete document;
      dc->document = nullptr;
    }
    const int32_t reset = ResetJobState(dc);
    if (status >= 0) status = reset;
  }
  ClearBusyMark(dc);
  return status;
}
