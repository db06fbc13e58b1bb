#pragma once
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "comsvc/cs_module.h"
#include "comsvc/cs_system.h"

// The platform layer that the engine and the halftoning library share:
// processor and system queries, memory objects and resources behind one
// pair of error codes, and the status test. Plain C entries, so that a
// library compiling them in can export them under these names. A trailing
// context argument is the caller's value and is ignored.

enum : int32_t {
  kCVErrFailed = -1415,    // a memory object or resource could not be had
  kCVErrNoMemory = -1450,  // the common services are out of memory
};

// Resources of the tables live under this type in the library's module.
constexpr uint32_t kCVResourceType = 300;

// Operating-system classes.
enum TCVOS : int32_t {
  kCVOSWin31 = 0,
  kCVOSWin95 = 1,
  kCVOSWinNT = 2,
  kCVOSOther = 4,
};

using CVResource = CSResource;

extern "C" {

// Non-zero when the processor is an Intel one with a floating-point unit.
int32_t CVHasFloatingPoint();
TCVSysArch CVSystemArchitecture();
TCVOS CVGetOSVersion();

void CVZeroMem(void* address, uint32_t count, void* context);
void CVCopyMem(const void* source, void* destination, uint32_t count, void* context);

// 0; -1450 when out of memory; other failures of the common services as
// they answer them.
int32_t CVAllocMemory(uint32_t size, CSMemObject* object, void* context);
// 0; -1415 on failure.
int32_t CVLockMemory(CSMemObject object, void** address, void* context);
int32_t CVUnlockMemory(CSMemObject object, void* context);
int32_t CVDisposeMemory(CSMemObject object, void* context);
// Non-zero when the common services know the object.
int32_t CVValidateMemory(CSMemObject object, void* context);

// Records the module whose resources CVLoadResource searches: a library
// that carries tables records its own module once it is loaded. Without a
// record the search finds nothing.
void CVRecordModule(CSModule module);
// Loads the type-300 resource `id` of the recorded module; -1415 when it is
// missing or cannot be loaded (*resource is null then).
int32_t CVLoadResource(void* context, uint32_t id, CVResource* resource);
// 0; -1415 for a null handle or when the resource cannot be locked.
int32_t CVLockResource(CVResource resource, const void** address);
int32_t CVDisposeResource(CVResource resource);
int32_t CVUnlockResource();
int32_t CVValidateResource();

// Non-zero for a negative status.
int32_t CVIsError(int32_t status, void* context);

}  // extern "C"
