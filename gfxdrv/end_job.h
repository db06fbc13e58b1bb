#pragma once
#include <cstdint>

struct DeviceContext;

// The end of a job at its close: a document printed page by page is
// completed (aborted after DrvSplAbort) and destroyed; saved pages and a
// spool file still open are dropped; the job state is reset and the job's
// busy mark cleared. The last status.
int32_t EndJobCleanup(DeviceContext* dc);
