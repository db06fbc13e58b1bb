#pragma once
#include <cstdint>

#include "comsvc/cs_types.h"

// One process-wide table of 32-bit handles for memory that a 32-bit record
// slot names: the slot keeps the handle, the table the address. A handle is
// never 0 and never below 0x10000 (so it is told from small codes that
// share a slot with it), is not reused while the process runs as long as
// numbers are left, and a freed handle answers null. Each handle carries
// the kind its maker gave it; a look-up with another kind answers null, so
// a number read from a record cannot name an object of another type.
// Every call is guarded; any thread may call.

// 0 when the object is null or no number is left.
COMSVC_API uint32_t CSHandleNew(void* object, uint32_t kind);
// The object, or null for 0, a freed or unknown handle, or another kind.
COMSVC_API void* CSHandleGet(uint32_t handle, uint32_t kind);
// Forgets the handle; 0, or -4 for a handle that is not live.
COMSVC_API int32_t CSHandleFree(uint32_t handle);
