// The library's export table and entry routine. Every entry point is
// exported under its plain name and under a twin for callers that expect
// the callee to remove its arguments ("_HTStdCall", the name without "HT",
// "@" and the bytes of its arguments); the twins only forward. Exports that
// 16-bit callers once used answer fixed values.
#include <atomic>

#include "engine/common/cv_plane.h"
#include "engine/common/cv_routines.h"
#include "halftone/dotscrn.h"
#include "halftone/ht_files.h"
#include "platform/win/module_exports.h"

namespace {

// The module this library was loaded as; its resources are the tables.
std::atomic<void*> g_self{nullptr};

int32_t StdInitWorld(CSMemObject* m, THTWorld** w, void* c) { return HTInitWorld(m, w, c); }
int32_t StdSetHTCB(THTWorld* w, const HTCBTABLE* t, void* c) { return HTSetHTCB(w, t, c); }
int32_t StdDeinitWorld(CSMemObject* m, void* c) { return HTDeinitWorld(m, c); }
int32_t StdStartJob(THTWorld* w, void* c) { return HTStartJob(w, c); }
int32_t StdEndJob(THTWorld* w, void* c) { return HTEndJob(w, c); }
int32_t StdStartPage(THTWorld* w, void* c) { return HTStartPage(w, c); }
int32_t StdEndPage(THTWorld* w, void* c) { return HTEndPage(w, c); }
int32_t StdFlushRasters(THTWorld* w, void* c) { return HTFlushRasters(w, c); }
int32_t StdSetConfiguration(THTWorld* w, THTConfiguration* g, void* c) { return HTSetConfiguration(w, g, c); }
int32_t StdHalfToneBand(THTWorld* w, uint32_t n, void* c) { return HTHalfToneBand(w, n, c); }
int32_t StdSkipWhiteSpace(THTWorld* w, uint32_t n, void* c) { return HTSkipWhiteSpace(w, n, c); }
int32_t StdSaveState(THTWorld* w, void* c) { return HTSaveState(w, c); }
int32_t StdRestoreState(THTWorld* w, void* c) { return HTRestoreState(w, c); }
int32_t StdMemoryReq(uint32_t* b, THTConfiguration* g, void* c) { return HTMemoryReq(b, g, c); }

void* SamePointer(void* p) { return p; }
int32_t AnswerZero2(uint32_t, void*) { return 0; }
uint32_t AnswerZero3(uint32_t, uint32_t, void*) { return 0; }
int32_t Refuse3(uint32_t, void*, void*) { return kHTError; }
int32_t Refuse4(uint32_t, THTWorld*, uint32_t, void*) { return kHTError; }

}  // namespace

// Records the library's own module the first time the loader announces it,
// and forgets it when that module goes away.
extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  void* none = nullptr;
  if (reason == kBrevantModuleAttach) {
    if (g_self.compare_exchange_strong(none, module)) CVRecordModule(static_cast<CSModule>(module));
  } else if (g_self.compare_exchange_strong(module, nullptr)) {
    CVRecordModule(nullptr);
  }
  return 1;
}

// clang-format off
#define EXPORT(name, fn) {name, reinterpret_cast<void*>(&fn)}
#define PLAIN(name) EXPORT(#name, name)

BREVANT_EXPORT_TABLE(
    PLAIN(HTInitWorld), EXPORT("_HTStdCallInitWorld@12", StdInitWorld),
    PLAIN(HTSetHTCB), EXPORT("_HTStdCallSetHTCB@12", StdSetHTCB),
    PLAIN(HTDeinitWorld), EXPORT("_HTStdCallDeinitWorld@8", StdDeinitWorld),
    PLAIN(HTStartJob), EXPORT("_HTStdCallStartJob@8", StdStartJob),
    PLAIN(HTEndJob), EXPORT("_HTStdCallEndJob@8", StdEndJob),
    PLAIN(HTStartPage), EXPORT("_HTStdCallStartPage@8", StdStartPage),
    PLAIN(HTEndPage), EXPORT("_HTStdCallEndPage@8", StdEndPage),
    PLAIN(HTFlushRasters), EXPORT("_HTStdCallFlushRasters@8", StdFlushRasters),
    PLAIN(HTSetConfiguration), EXPORT("_HTStdCallSetConfiguration@12", StdSetConfiguration),
    PLAIN(HTHalfToneBand), EXPORT("_HTStdCallHalfToneBand@12", StdHalfToneBand),
    PLAIN(HTSkipWhiteSpace), EXPORT("_HTStdCallSkipWhiteSpace@12", StdSkipWhiteSpace),
    PLAIN(HTSaveState), EXPORT("_HTStdCallSaveState@8", StdSaveState),
    PLAIN(HTRestoreState), EXPORT("_HTStdCallRestoreState@8", StdRestoreState),
    PLAIN(HTMemoryReq), EXPORT("_HTStdCallMemoryReq@12", StdMemoryReq),
    PLAIN(HTSetConfigurationZephra),
    EXPORT("_Convert1616ChunkyPtrto032ChunkyPtr@4", SamePointer),
    EXPORT("_Convert1616Index8Ptrto032Index8Ptr@4", SamePointer),
    EXPORT("_Convert1616RGB32Ptrto032RGB32Ptr@4", SamePointer),
    EXPORT("_Convert1616Rasterto032RasterPtr@4", SamePointer),
    EXPORT("_Convert1616DyePtrto032DyePtr@4", SamePointer),
    EXPORT("_Convert1616PlanePtrto032PlanePtr@4", SamePointer),
    EXPORT("_TKHTCBSendRasterMayYield@8", AnswerZero2),
    EXPORT("_TKHTCBGetIndexColor@12", AnswerZero3),
    EXPORT("_TKHTCBGetInputRasterChunkyRow@12", Refuse3),
    EXPORT("_TKHTCBGetInputRasterIndex8@12", Refuse3),
    EXPORT("_TKHTCBGetInputRaster32@12", Refuse3),
    EXPORT("_TKHTCBGetCVRaster@12", Refuse3),
    EXPORT("_TKHTCBSendCVRaster@12", Refuse3),
    EXPORT("_TKHTCBSaveData@16", Refuse4),
    EXPORT("_TKHTCBRestoreData@16", Refuse4),
    // The table routines this library carries, for its callers.
    PLAIN(CVHasFloatingPoint), PLAIN(CVSystemArchitecture), PLAIN(CVGetOSVersion),
    PLAIN(CVZeroMem), PLAIN(CVCopyMem),
    PLAIN(CVAllocMemory), PLAIN(CVLockMemory), PLAIN(CVUnlockMemory), PLAIN(CVDisposeMemory),
    PLAIN(CVValidateMemory),
    PLAIN(CVLoadResource), PLAIN(CVLockResource), PLAIN(CVUnlockResource), PLAIN(CVDisposeResource),
    PLAIN(CVValidateResource),
    PLAIN(CVIsError), PLAIN(CVPlaneSetDirty), PLAIN(CVPlaneMirror), PLAIN(CVMirrorRaster),
    PLAIN(PassPointer),
    // The diagnostics' file routines.
    PLAIN(CVFOpen), PLAIN(CVFClose), PLAIN(CVFRead), PLAIN(CVFWrite), PLAIN(CVFSeek), PLAIN(CVRigbaseVersion))
// clang-format on
