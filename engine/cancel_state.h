#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

struct DeviceContext;

enum CANCEL_STATE : int32_t { kRunning = 0, kCancelled = 1 };

// The cancel state of each half of a job, kept with the registry entry of
// the job's printer. The name is the entry's model name or the name of the
// printer it was made for; mode 0 is the front end, any other the back end.
// 0, or -4 when no entry has the name and port (the state read is 0).
extern "C" PRNCORE_API int32_t TlxSetCancelState(const char16_t* name, const char16_t* port, int32_t mode,
                                                 int32_t state);
extern "C" PRNCORE_API int32_t TlxGetCancelState(const char16_t* name, const char16_t* port, int32_t mode,
                                                 int32_t* state);
// The cancellation check of every long loop: -6 when the context's job is
// cancelled in its half (the front end asks by printer name, the back end by
// model), else 0; 0 for a null context. The two values are not used.
extern "C" PRNCORE_API int32_t TlxYield(DeviceContext* context, int32_t, int32_t);
