#pragma once
#include <cstdint>

struct DeviceContext;

// How long the end of a job waits for the right to close its spool file
// ("CVK4PrintBEJob") before it gives up with -16.
inline constexpr uint32_t kPrintBEJobWaitMs = 60000;

// The end of the document (DrvSplEndDoc): the last sheet filled, and a
// saved job's spool file closed with its trailer and printed by the
// back-end pass. A trailer that cannot be written leaves no file. The
// job's busy mark is cleared; a failure is reported.
void EndJobSpool(DeviceContext* dc);

// The end of a job at its close: a document printed page by page is
// completed (aborted after DrvSplAbort) and destroyed; saved pages and a
// spool file still open are dropped; the job state is reset and the job's
// busy mark cleared. The last status.
int32_t EndJobCleanup(DeviceContext* dc);
