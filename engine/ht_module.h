#pragma once
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "comsvc/cs_module.h"
#include "engine/common/cv_routines.h"
#include "engine/prncore_api.h"
#include "halftone/dotscrn.h"

// The binding to the halftoning library, loaded by name ("DOTSCRN.DLL", or
// the bridge "HTBRIDGE.DLL" on systems that need it): its entry points, one
// world, and the engine's callback table. Every forwarded call answers
// -1400 while the binding is not ready.
class PRNCORE_API HTModule {
 public:
  enum State : int32_t { kNothing = 0, kReady = 1, kFailed = 3 };

  HTModule();
  ~HTModule();
  HTModule(const HTModule&) = delete;
  HTModule& operator=(const HTModule&) = delete;

  State state() const { return state_; }

  int32_t StartJob(void* renderer);
  int32_t EndJob(void* renderer);
  int32_t StartPage(void* renderer);
  int32_t EndPage(void* renderer);
  int32_t FlushRasters(void* value);
  int32_t SetConfiguration(THTConfiguration* config, void* renderer);
  int32_t HalfToneBand(uint32_t rows, void* renderer);
  int32_t SkipWhiteSpace(uint32_t rows, void* renderer);
  int32_t SaveState(void* value);
  int32_t RestoreState(void* value);
  int32_t MemoryReq(uint32_t* bytes, THTConfiguration* config, void* value);
  // Hands a callback table to the library (and first to the bridge).
  int32_t SetCallbackTable(const HTCBTABLE* table, void* context);

  // The engine's callback table, in its fixed order.
  static const HTCBTABLE& EngineCallbacks();

 private:
  using BridgeInitFn = int32_t (*)(CSMemObject* memory, THTWorld** bridge, THTWorld* world, void* context);

  bool Resolve(const char* name, void** entry);
  bool Ready() const { return state_ == kReady; }

  CSMemObject worldMemory_ = nullptr;
  THTWorld* world_ = nullptr;
  CSMemObject bridgeMemory_ = nullptr;
  THTWorld* bridgeWorld_ = nullptr;
  TCVOS os_ = kCVOSWinNT;
  CSModule module_ = nullptr;
  State state_ = kNothing;

  HTInitWorldFn initWorld_ = nullptr;
  HTDeinitWorldFn deinitWorld_ = nullptr;
  HTWorldFn startJob_ = nullptr, endJob_ = nullptr, startPage_ = nullptr, flushRasters_ = nullptr,
            endPage_ = nullptr;
  HTSetConfigurationFn setConfiguration_ = nullptr;
  HTRowsFn halfToneBand_ = nullptr, skipWhiteSpace_ = nullptr;
  HTWorldFn saveState_ = nullptr, restoreState_ = nullptr;
  HTMemoryReqFn memoryReq_ = nullptr;
  HTSetHTCBFn setHTCB_ = nullptr;
  BridgeInitFn bridgeInit_ = nullptr;
  HTDeinitWorldFn bridgeDeinit_ = nullptr;
  HTSetHTCBFn bridgeSetHTCB_ = nullptr;

  int32_t callbackState_ = 0;  // 2 once the library took the table
  HTCBTABLE callbacks_{};
};
