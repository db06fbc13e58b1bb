// Document-level set-up of resolution synthesis and the thunk module.
#include <new>

#include "plugins/upscutil/refina_modules.h"
#include "plugins/upscutil/upscutil.h"

int32_t NewLockedRecord(uint32_t size, CSMemObject* object, void** address) {
  *object = nullptr;
  if (int32_t st = CSAllocMemory(size, 0, object, nullptr)) return st;
  if (int32_t st = CSLockMemory(*object, address)) {
    // A record that cannot be locked is of no use, so it is given back and the caller's object is
    // cleared again.
    CSDisposeMemory(*object);
    *object = nullptr;
    return st;
  }
  return 0;
}

int32_t DisposeRecord(CSMemObject object) {
  // Disposal goes ahead even when unlocking fails, and the unlocking error is the one reported.
  const int32_t unlocked = CSUnlockMemory(object);
  const int32_t disposed = CSDisposeMemory(object);
  return unlocked != 0 ? unlocked : disposed;
}

namespace {

// 0 when the synthesis module of this system can be loaded and has its
// entry; it is unloaded again either way.
bool SynthesisAnswers(int32_t osVersion) {
  void* entry = nullptr;
  if (osVersion == kThunkSystem) {
    CSModule module = nullptr;
    uint32_t context1 = 0, context2 = 0;
    // A failed set-up has already unloaded the module, so there is nothing to undo here.
    if (RefinaThunkInit(&module, &context1, &context2) != 0) return false;
    const bool found = CSGetProcAddress(module, kDoRefinaEntry, &entry) == 0;
    // The unloading call stands before `found`, otherwise a missing entry would skip it and leave
    // the module loaded.
    return RefinaThunkDeInit(module, context1) == 0 && found;
  }
  if (osVersion == kModuleSystem) {
    CSModule module = nullptr;
    if (CSLoadLibrary(kUpscaleModule, &module) != 0) return false;
    const bool found = CSGetProcAddress(module, kDoRefinaEntry, &entry) == 0;
    return CSFreeLibrary(module) == 0 && found;
  }
  // No synthesis on the other systems.
  return false;
}

}  // namespace

int32_t RefinaInit(REFINAHANDLE** handle, int32_t osVersion) {
  // Here 1 means success and 0 any failure, unlike the 0-for-success results of the helpers.
  if (!handle) return 0;
  CSMemObject object = nullptr;
  void* place = nullptr;
  if (NewLockedRecord(sizeof(REFINAHANDLE), &object, &place) != 0) return 0;
  auto* h = new (place) REFINAHANDLE{};
  h->self = object;
  // With a count of 1 SetReplicationArrays skips its search for equal rows, until CheckPixelCounts
  // stores another count.
  h->horizontalCount = 1;
  // This only probes: the module is unloaded again, and RefinaInitRE loads it anew for rendering.
  if (!SynthesisAnswers(osVersion)) {
    DisposeRecord(object);
    return 0;
  }
  *handle = h;
  return 1;
}

int32_t RefinaDeInit(REFINAHANDLE* handle) { return handle ? DisposeRecord(handle->self) : 0; }

int32_t RefinaThunkInit(CSModule* module, uint32_t* context1, uint32_t* context2) {
  if (!module || !context1 || !context2) return kRefinaBadArgument;
  *module = nullptr;
  // Kept local until InitRefina has succeeded, so on any later failure the caller's module stays
  // null.
  CSModule m = nullptr;
  if (int32_t st = CSLoadLibrary(kThunkModule, &m)) return st;
  void* entry = nullptr;
  int32_t st = CSGetProcAddress(m, kInitRefinaEntry, &entry);
  if (st == 0) st = reinterpret_cast<InitRefinaFn>(entry)(context1, context2);
  // ExitRefina is not called here, because the set-up it would end did not succeed.
  if (st != 0) {
    CSFreeLibrary(m);
    return st;
  }
  *module = m;
  return 0;
}

int32_t RefinaThunkDeInit(CSModule module, uint32_t context1) {
  if (!module) return 0;
  void* entry = nullptr;
  // Without its exit entry the module also stays loaded, and the lookup error is returned.
  if (int32_t st = CSGetProcAddress(module, kExitRefinaEntry, &entry)) return st;
  // A module that refuses to end stays loaded.
  if (int32_t st = reinterpret_cast<ExitRefinaFn>(entry)(context1)) return st;
  return CSFreeLibrary(module);
}
