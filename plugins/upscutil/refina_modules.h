#pragma once
#include <cstdint>

#include "comsvc/cs_memory.h"

// The modules that do the doubling: "UPSCALE.DLL" on this system (version
// 3), the thunk module "UPSC16.DLL" on the 16-bit family (version 2).
inline constexpr char16_t kUpscaleModule[] = u"UPSCALE.DLL";
inline constexpr char16_t kThunkModule[] = u"UPSC16.DLL";
inline constexpr int32_t kThunkSystem = 2;
inline constexpr int32_t kModuleSystem = 3;

// The thunk module's set-up and tear-down, called back by the module with
// the callee cleaning the stack (no difference here).
using InitRefinaFn = int32_t (*)(uint32_t* context1, uint32_t* context2);
using ExitRefinaFn = int32_t (*)(uint32_t context1);
inline constexpr char kInitRefinaEntry[] = "InitRefina";
inline constexpr char kExitRefinaEntry[] = "ExitRefina";

// A zero-filled memory object of `size` bytes, locked; its address through
// `address`. The error of the step that failed (nothing kept).
int32_t NewLockedRecord(uint32_t size, CSMemObject* object, void** address);
// Unlocks and disposes of a record: the first non-zero result.
int32_t DisposeRecord(CSMemObject object);
