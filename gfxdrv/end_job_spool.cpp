// The end of a document: the last sheet, the trailer of a saved job's spool
// file, and the back-end pass that prints it.
#include <algorithm>
#include <iterator>
#include <string>

#include "comsvc/cs_mutex.h"
#include "engine/dev_cont.h"
#include "engine/spoolfil.h"
#include "gfxdrv/back_end_pass.h"
#include "gfxdrv/band_playback.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/end_job.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_marks.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/saved_pages.h"

namespace {

// A failed write of the trailer is the context's error; later writes see it.
void Write(DeviceContext* dc, uint16_t count, const void* bytes) {
  const int32_t wrote = SFWriteData(dc, dc->spoolFile, count, bytes, nullptr);
  if (wrote < 0)
    dc->lastError = wrote;
  else if (wrote != count)
    dc->lastError = kSFErrShortWrite;
}

// Appends the trailer (the context, the page table, the context's offset)
// and closes the file; a file that could not take it all is deleted. The
// status of closing it.
int32_t CloseSpoolFile(DeviceContext* dc) {
  const int32_t at = SFNextWritePosition(dc->spoolFile);
  if (at < 0) dc->lastError = at;
  // The page table holds the pages that were saved, which may be fewer
  // than the pages counted.
  uint16_t saved = 0;
  for (auto* n = static_cast<SavedPage*>(dc->savedPagesHead); n && saved < dc->pageCount; n = n->next) ++saved;
  uint8_t stored[kDCStoredSize];
  DCEncode(*dc, stored);
  Write(dc, kDCStoredSize, stored);
  Write(dc, sizeof saved, &saved);
  auto* node = static_cast<SavedPage*>(dc->savedPagesHead);
  for (uint16_t i = 0; node && i < saved && dc->lastError >= 0; ++i, node = node->next) {
    const SpoolPageEntry entry{node->pageNumber, node->start, node->size, 0};
    Write(dc, sizeof entry, &entry);
  }
  FreeSavedPages(dc);
  const std::u16string& name = dc->spoolFile->FileName();
  const size_t n = std::min(name.size(), std::size(dc->spoolFileName) - 1);
  std::copy_n(name.data(), n, dc->spoolFileName);
  dc->spoolFileName[n] = 0;
  const uint32_t offset = static_cast<uint32_t>(at);
  Write(dc, sizeof offset, &offset);
  if (dc->lastError < 0) SFDeleteSpoolFile(dc->spoolFile);
  // The object is gone whatever closing it answers.
  const int32_t closed = SFDestroySpoolFileObject(dc->spoolFile);
  dc->spoolFile = nullptr;
  return closed;
}

int32_t EndSavedJob(DeviceContext* dc) {
  // A job that never opened its file (its start was cancelled) has nothing to print.
  if (!dc->spoolFile) return kGfxOk;
  {
    CSMutex lock(u"CVK4PrintBEJob");
    if (lock.Aquire(kPrintBEJobWaitMs) != 0) return kGfxNotAvailable;
    const int32_t closed = CloseSpoolFile(dc);
    lock.Release();
    if (closed < 0) return closed;
  }
  if (dc->lastError < 0) return dc->lastError;
  AnnounceSpoolFile(dc->spoolFileName, dc);
  const int32_t st = CreateBackEndSpoolFile(dc->spoolFileName, dc->portName, dc->printerName);
  WithdrawSpoolFile(dc->spoolFileName);
  return st;
}

}  // namespace

void EndJobSpool(DeviceContext* dc) {
  if (!dc) return;
  FinishSheet(dc, true);
  const int32_t status = dc->savePages ? EndSavedJob(dc) : kGfxOk;
  ClearBusyMark(dc);
  if (status < 0) ReportJobError(dc, status);
}
