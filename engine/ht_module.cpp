/*
 * Loads the halftoning library, sets up a world in it and forwards the engine's calls. The
 * constructor picks the library by system version, resolves the entry points, makes the world and,
 * on one system, the bridge's world, then registers the callback table; a step that fails sets
 * kFailed and ends the setup. The forwarding methods test Ready() first, so they do not call
 * through an unresolved pointer.
 */
#include "engine/ht_module.h"

#include <string>

#include "platform/win/module_pin.h"

namespace {

// The bridge's own world exists only on the system that needs the thunk.
bool UsesBridgeWorld(TCVOS os) { return os == kCVOSWin95; }
// Systems other than these two load the bridge library, yet only kCVOSWin95 also gets a bridge
// world.
bool LoadsDotscrn(TCVOS os) { return os == kCVOSWin31 || os == kCVOSWinNT; }

}  // namespace

bool HTModule::Resolve(const char* name, void** entry) {
  // HTStartJob is looked up under that name in DOTSCRN.DLL and as TKHTStartJob in the bridge. A
  // lookup that succeeds but yields a null entry counts as a failure.
  std::string full = LoadsDotscrn(os_) ? name : std::string("TK") + name;
  return CSGetProcAddress(module_, full.c_str(), entry) >= 0 && *entry;
}

HTModule::HTModule() {
  os_ = CVGetOSVersion();
  const bool dotscrn = LoadsDotscrn(os_);
  if (CSLoadLibrary(dotscrn ? u"DOTSCRN.DLL" : u"HTBRIDGE.DLL", &module_) < 0) {
    module_ = nullptr;
    state_ = kFailed;
    return;
  }
  // The library keeps per-thread state and a job process loads it for every
  // job: its code stays mapped once loaded.
  win::KeepModuleMapped(module_);
  struct Entry {
    const char* name;
    void** slot;
  };
  const Entry entries[] = {
      {"HTInitWorld", reinterpret_cast<void**>(&initWorld_)},
      {"HTDeinitWorld", reinterpret_cast<void**>(&deinitWorld_)},
      {"HTStartJob", reinterpret_cast<void**>(&startJob_)},
      {"HTEndJob", reinterpret_cast<void**>(&endJob_)},
      {"HTStartPage", reinterpret_cast<void**>(&startPage_)},
      {"HTFlushRasters", reinterpret_cast<void**>(&flushRasters_)},
      {"HTEndPage", reinterpret_cast<void**>(&endPage_)},
      {"HTSetConfiguration", reinterpret_cast<void**>(&setConfiguration_)},
      {"HTHalfToneBand", reinterpret_cast<void**>(&halfToneBand_)},
      {"HTSkipWhiteSpace", reinterpret_cast<void**>(&skipWhiteSpace_)},
      {"HTSaveState", reinterpret_cast<void**>(&saveState_)},
      {"HTRestoreState", reinterpret_cast<void**>(&restoreState_)},
      {"HTMemoryReq", reinterpret_cast<void**>(&memoryReq_)},
      {"HTSetHTCB", reinterpret_cast<void**>(&setHTCB_)},
  };
  for (const Entry& e : entries) {
    if (!Resolve(e.name, e.slot)) {
      state_ = kFailed;
      return;
    }
  }
  if (!dotscrn) {
    // The bridge's own three entries carry no further prefix.
    const Entry bridge[] = {
        {"TKInitWorld", reinterpret_cast<void**>(&bridgeInit_)},
        {"TKDeinitWorld", reinterpret_cast<void**>(&bridgeDeinit_)},
        {"TKSetHTCB", reinterpret_cast<void**>(&bridgeSetHTCB_)},
    };
    // All three are required wherever the bridge is loaded, even on a system where no bridge world
    // is made.
    for (const Entry& e : bridge) {
      if (CSGetProcAddress(module_, e.name, e.slot) < 0 || !*e.slot) {
        state_ = kFailed;
        return;
      }
    }
  }
  // Set before the worlds exist because SetCallbackTable below refuses unless Ready(). A later
  // failure changes it to kFailed.
  state_ = kReady;
  if (initWorld_(&worldMemory_, &world_, nullptr) < 0) {
    state_ = kFailed;
    return;
  }
  // The bridge's world is given world_, so the library's own world has to be made first.
  if (UsesBridgeWorld(os_) && bridgeInit_(&bridgeMemory_, &bridgeWorld_, world_, nullptr) < 0) {
    state_ = kFailed;
    return;
  }
  // The table is copied into a member, so the address handed over stays valid as long as this
  // object.
  callbacks_ = EngineCallbacks();
  // A library that refuses the table would call nothing back: the binding
  // is not ready then.
  if (SetCallbackTable(&callbacks_, nullptr) < 0) {
    state_ = kFailed;
    return;
  }
  state_ = kReady;
}

HTModule::~HTModule() {
  // A ready binding has its entries resolved and its worlds made, so this branch needs no null
  // tests; the other one checks what an early failure left behind.
  if (state_ != kNothing && state_ != kFailed) {
    deinitWorld_(&worldMemory_, nullptr);
    if (UsesBridgeWorld(os_)) bridgeDeinit_(&bridgeMemory_, nullptr);
  } else if (world_ && deinitWorld_) {
    // A world made before a later step failed is still the library's block,
    // and so is the bridge's world.
    deinitWorld_(&worldMemory_, nullptr);
    if (bridgeWorld_ && bridgeDeinit_) bridgeDeinit_(&bridgeMemory_, nullptr);
  }
  // The library is released last, since the deinit entries called above live in it. module_ is
  // null if loading failed.
  if (module_) CSFreeLibrary(module_);
  state_ = kNothing;
}

int32_t HTModule::SetCallbackTable(const HTCBTABLE* table, void* context) {
  // Cleared first, so a refused table leaves 0 even if an earlier one was accepted.
  callbackState_ = 0;
  if (!Ready() || !table) return kHTError;
  if (UsesBridgeWorld(os_)) {
    const int32_t status = bridgeSetHTCB_(bridgeWorld_, table, context);
    // When the bridge refuses, its status is returned and the library is not offered the table.
    if (status < 0) return status;
  }
  const int32_t status = setHTCB_(world_, table, context);
  if (status >= 0) callbackState_ = 2;
  return status;
}

// The renderer passes through untyped, but the engine's callbacks cast their context straight to
// VPRenderer, so it has to be a pointer to exactly that type.
int32_t HTModule::StartJob(void* renderer) { return Ready() ? startJob_(world_, renderer) : kHTError; }
int32_t HTModule::EndJob(void* renderer) { return Ready() ? endJob_(world_, renderer) : kHTError; }
int32_t HTModule::StartPage(void* renderer) { return Ready() ? startPage_(world_, renderer) : kHTError; }
int32_t HTModule::EndPage(void* renderer) { return Ready() ? endPage_(world_, renderer) : kHTError; }
int32_t HTModule::FlushRasters(void* value) { return Ready() ? flushRasters_(world_, value) : kHTError; }
int32_t HTModule::SetConfiguration(THTConfiguration* config, void* renderer) {
  return Ready() ? setConfiguration_(world_, config, renderer) : kHTError;
}
int32_t HTModule::HalfToneBand(uint32_t rows, void* renderer) {
  return Ready() ? halfToneBand_(world_, rows, renderer) : kHTError;
}
int32_t HTModule::SkipWhiteSpace(uint32_t rows, void* renderer) {
  return Ready() ? skipWhiteSpace_(world_, rows, renderer) : kHTError;
}
int32_t HTModule::SaveState(void* value) { return Ready() ? saveState_(world_, value) : kHTError; }
int32_t HTModule::RestoreState(void* value) { return Ready() ? restoreState_(world_, value) : kHTError; }
// Takes no world, unlike its neighbours, but is still refused until the binding is ready.
int32_t HTModule::MemoryReq(uint32_t* bytes, THTConfiguration* config, void* value) {
  return Ready() ? memoryReq_(bytes, config, value) : kHTError;
}
