// The entry points: world, job and page lifecycle, state saving and the
// configuration calls. Each one answers -1400 rather than let a failure
// escape into its caller.
#include "halftone/dotscrn.h"
#include "halftone/ht_config.h"
#include "halftone/ht_diagnostics.h"
#include "halftone/ht_guard.h"
#include "halftone/ht_table.h"
#include "halftone/ht_world.h"

using dotscrn::Guarded;

namespace {

// Closes the diagnostics files, frees the block and forgets it.
void EndDiagnostics(THTWorld* w) {
  THTDiagnostics* d = w->diagnostics;
  if (!d) return;
  dotscrn::CloseDiagnostics(d);
  // The handle lives inside the block it frees, so it is copied out first.
  CSMemObject self = d->self;
  // Cleared so that a second call returns early instead of freeing the block again.
  w->diagnostics = nullptr;
  CSUnlockMemory(self);
  CSDisposeMemory(self);
}

}  // namespace

int32_t HTInitWorld(CSMemObject* memory, THTWorld** world, void*) {
  return Guarded([&] {
    if (!memory || !world) return kHTError;
    *memory = nullptr;
    *world = nullptr;
    CSMemObject block = nullptr;
    if (int32_t st = CSAllocMemory(sizeof(THTWorld), 0, &block, nullptr); st != kCSOk) return st;
    void* address = nullptr;
    if (int32_t st = CSLockMemory(block, &address); st != kCSOk) {
      CSDisposeMemory(block);
      return st;
    }
    // Zeroing leaves the callbacks null, which HTSaveState and HTRestoreState test before calling
    // them.
    CSZeroMemory(address, sizeof(THTWorld));
    auto* w = static_cast<THTWorld*>(address);
    *memory = block;
    *world = w;
    w->context16 = 0;
    CSMemObject diag = nullptr;
    void* diag_address = nullptr;
    // The world has already been handed out through *memory, so after a failure here the caller
    // can still release it with HTDeinitWorld.
    if (CSAllocMemory(sizeof(THTDiagnostics), 0, &diag, nullptr) != kCSOk) return kHTError;
    if (CSLockMemory(diag, &diag_address) != kCSOk) {
      CSDisposeMemory(diag);
      return kHTError;
    }
    // Must come before OpenDiagnostics, which returns without touching the flags when the switch
    // is off.
    CSZeroMemory(diag_address, sizeof(THTDiagnostics));
    w->diagnostics = static_cast<THTDiagnostics*>(diag_address);
    w->diagnostics->self = diag;
    dotscrn::OpenDiagnostics(w->diagnostics);
    return kHTOk;
  });
}

int32_t HTSetHTCB(THTWorld* w, const HTCBTABLE* table, void*) {
  return Guarded([&] {
    if (!w || !table) return kHTError;
    // The table is copied, so the caller's own need not outlive this call.
    w->callbacks = *table;
    return kHTOk;
  });
}

// Frees only the world's own block. The configuration and diagnostics are reached through it, so
// HTEndJob has to release them first.
int32_t HTDeinitWorld(CSMemObject* memory, void*) {
  return Guarded([&] {
    if (!memory) return kHTError;
    if (int32_t st = CSUnlockMemory(*memory); st != kCSOk) return st;
    return CSDisposeMemory(*memory);
  });
}

int32_t HTStartJob(THTWorld* w, void*) {
  return Guarded([&] {
    if (!w || w->jobState != kHTClosed) return kHTError;
    w->jobState = kHTOpen;
    return kHTOk;
  });
}

int32_t HTEndJob(THTWorld* w, void*) {
  return Guarded([&] {
    if (!w) return kHTError;
    int32_t st = kHTError;
    if (w->jobState == kHTOpen) {
      // A failed release is reported to the caller, but the job is closed all the same.
      st = dotscrn::ReleaseConfiguration(w);
      w->work = THTConfigState{};
      w->jobState = kHTClosed;
    }
    // Runs even when no job was open, although the answer is then kHTError. HTStartJob does not
    // open the diagnostics again, so they cover the world's first job only.
    EndDiagnostics(w);
    return st;
  });
}

int32_t HTStartPage(THTWorld* w, void*) {
  return Guarded([&] {
    // Pages exist only inside an open job and do not nest; a second start without HTEndPage is an
    // error.
    if (!w || w->jobState != kHTOpen || w->pageState != kHTClosed) return kHTError;
    w->firstBandOfPage = 1;
    w->paletteState = 0;
    w->pageState = kHTOpen;
    return kHTOk;
  });
}

int32_t HTEndPage(THTWorld* w, void*) {
  return Guarded([&] {
    if (!w || w->jobState != kHTOpen || w->pageState != kHTOpen) return kHTError;
    w->pageState = kHTClosed;
    return kHTOk;
  });
}

// Rows are never held back, so there is nothing to flush.
int32_t HTFlushRasters(THTWorld*, void*) { return kHTOk; }

int32_t HTSetConfiguration(THTWorld* w, THTConfiguration* config, void*) {
  return Guarded([&] {
    if (!w || !config || !config->dyes) return kHTError;
    return dotscrn::SetConfiguration(w, config);
  });
}

int32_t HTSaveState(THTWorld* w, void* context) {
  return Guarded([&] {
    if (!w || w->pageState != kHTOpen || !w->callbacks.SaveData) return kHTError;
    // The whole world goes out as raw bytes, so its pointers are saved as addresses, without the
    // memory they point to.
    return w->callbacks.SaveData(w, sizeof(THTWorld), context);
  });
}

int32_t HTRestoreState(THTWorld* w, void* context) {
  return Guarded([&] {
    if (!w || w->pageState != kHTOpen || !w->callbacks.RestoreData) return kHTError;
    // The callback gets the live world and the same size as in saving. The callback table and the
    // job and page states lie within that range.
    return w->callbacks.RestoreData(w, sizeof(THTWorld), context);
  });
}

// Needs no world, so a caller can ask for the size before creating one.
int32_t HTMemoryReq(uint32_t* bytes, THTConfiguration* config, void*) {
  return Guarded([&] {
    if (!bytes || !config || !config->dyes) return kHTError;
    *bytes = dotscrn::MemoryRequirement(*config);
    return kHTOk;
  });
}

int32_t HTSetConfigurationZephra(THTWorld* w, THTConfiguration* config, void*) {
  return Guarded([&] {
    if (!w || !config) return kHTError;
    return dotscrn::ZephraStep(w, *config);
  });
}
