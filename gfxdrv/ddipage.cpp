/*
 * Takes a page from a fresh start to its release. Opening resets the recording state, inherits the
 * previous page's description and creates scan information; closing ends the recorders, then frees
 * the render lists and the scan information. Releasing carries on past a failure and reports the
 * first one. Close has to run before the object is deleted.
 */
#include "gfxdrv/ddipage.h"

#include "comsvc/cs_handles.h"
#include "engine/common/bitmap_obj.h"
#include "gfxdrv/gfxdrv_status.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/realized_object_cache.h"

namespace {

void KeepFirst(int32_t* first, int32_t status) {
  if (*first == 0 && status != 0) *first = status;
}

}  // namespace

uint32_t RenderTypeOf(uint32_t kind) {
  return kind == kExternalRenderKind ? RLModuleRenderType(u"RASTX.DLL") : kind;
}

DDIPage::DDIPage(DeviceContext* dc, uint16_t page_number, DDIPage* previous, int32_t* status) {
  const int32_t st = Open(dc, page_number, previous);
  if (status) *status = st;
  BackEndFile = nullptr;
  BackEndStart = 0;
  BackEndLength = 0;
  // Set after Open, since Open may have copied the previous page's description and that page's
  // flag with it.
  PageData.listsUnloaded = 1;
}

DDIPage::~DDIPage() = default;

int32_t DDIPage::Open(DeviceContext* dc, uint16_t page_number, Page* previous) {
  if (DDIJOBDATA* job = JobDataOf(dc)) {
    delete job->ObjectCache;
    job->ObjectCache = nullptr;
  }
  PageNumber = page_number;
  KeepRequest = 1;
  blackRecorder = {};
  blackList = {};
  colourRecorder = {};
  colourList = {};
  BlackLayer = ColourLayer = kNoLayer;
  RecorderCount = 0;
  ScanInfo = nullptr;
  KeptByPrinter = 0;
  EndPageInfo = 0;
  BandCount = 0;
  RecordLength = 0;
  RecordStart = 0;
  if (auto* before = dynamic_cast<DDIPage*>(previous)) PageData = before->PageData;
  // Page 0 only carries the job's description; the back end reads each
  // page's scan information back from the spool file.
  if (page_number == 0 || !dc || dc->callerLong != 0) return kGfxOk;
  const int32_t st = PSICreate(dc, &PageData, &ScanInfo);
  // Replaces the handle copied with the previous page's description, which stands for that page's
  // scan information; 0 when none was created.
  PageData.pageScan = ScanInfo ? CSHandleNew(ScanInfo, kPageScanHandleKind) : 0;
  return st;
}

void DDIPage::ForgetScanInfo(DeviceContext* dc, int32_t* first_failure) {
  // Pointer and handle are cleared together below, so a repeated Close finds nothing to release
  // here.
  if (!ScanInfo) return;
  KeepFirst(first_failure, PSIDestroy(dc, ScanInfo));
  CSHandleFree(PageData.pageScan);
  ScanInfo = nullptr;
  PageData.pageScan = 0;
}

int32_t DDIPage::CloseRecorders(DeviceContext* dc) {
  int32_t first = 0;
  for (PoolRecord<RBDEVICE>* recorder : {&blackRecorder, &colourRecorder}) {
    if (!*recorder) continue;
    // Its failure is the context's last error, which the job reports.
    RBClosePage(recorder->record, dc);
    KeepFirst(&first, PoolFree(dc, *recorder));
  }
  return first;
}

void DDIPage::CloseLists(DeviceContext* dc, int32_t* first_failure) {
  for (PoolRecord<RLDEVICE>* list : {&blackList, &colourList}) {
    if (!*list) continue;
    RLClosePage(list->record, dc);
    KeepFirst(first_failure, PoolFree(dc, *list));
  }
}

int32_t DDIPage::Close(DeviceContext* dc, int32_t forget_current) {
  // The recording layer finds its page through the job, so this page must be current before its
  // recorders and lists close.
  SetCurrentPage(dc, this);
  PageData.listsUnloaded = 1;
  BlackLayer = ColourLayer = kNoLayer;
  RecorderCount = 0;
  int32_t first = CloseRecorders(dc);
  CloseLists(dc, &first);
  ForgetScanInfo(dc, &first);
  if (dc) {
    delete dc->blackBand;
    delete dc->colourBand;
    // The context outlives the page; clearing the pointers keeps a later Close from deleting the
    // bands twice.
    dc->blackBand = dc->colourBand = nullptr;
  }
  if (forget_current) SetCurrentPage(dc, nullptr);
  return first;
}
