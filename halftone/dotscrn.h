#pragma once
// The entry points of the halftoning library. Callers load the library by
// name and look the entries up by these names; the types below are what
// they cast them to. Every entry answers 0 or a negative status (-1400 for
// the library's own failures) and passes its last argument, the caller's
// context, to every callback it makes.
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "halftone/ht_types.h"

extern "C" {

int32_t HTInitWorld(CSMemObject* memory, THTWorld** world, void* context);
int32_t HTSetHTCB(THTWorld* world, const HTCBTABLE* table, void* context);
int32_t HTDeinitWorld(CSMemObject* memory, void* context);
int32_t HTStartJob(THTWorld* world, void* context);
int32_t HTEndJob(THTWorld* world, void* context);
int32_t HTStartPage(THTWorld* world, void* context);
int32_t HTEndPage(THTWorld* world, void* context);
int32_t HTFlushRasters(THTWorld* world, void* context);
int32_t HTSetConfiguration(THTWorld* world, THTConfiguration* config, void* context);
int32_t HTHalfToneBand(THTWorld* world, uint32_t rows, void* context);
int32_t HTSkipWhiteSpace(THTWorld* world, uint32_t rows, void* context);
int32_t HTSaveState(THTWorld* world, void* context);
int32_t HTRestoreState(THTWorld* world, void* context);
int32_t HTMemoryReq(uint32_t* bytes, THTConfiguration* config, void* context);
int32_t HTSetConfigurationZephra(THTWorld* world, THTConfiguration* config, void* context);

}  // extern "C"

using HTInitWorldFn = decltype(&HTInitWorld);
using HTSetHTCBFn = decltype(&HTSetHTCB);
using HTDeinitWorldFn = decltype(&HTDeinitWorld);
using HTWorldFn = decltype(&HTStartJob);  // start and end job and page, flush, save, restore
using HTSetConfigurationFn = decltype(&HTSetConfiguration);
using HTRowsFn = decltype(&HTHalfToneBand);  // halftone band, skip white space
using HTMemoryReqFn = decltype(&HTMemoryReq);
