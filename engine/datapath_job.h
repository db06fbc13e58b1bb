#pragma once
#include <cstdint>

#include "engine/prncore_api.h"
#include "platform/spooler/spooler_types.h"

struct DeviceContext;

// What a data path asks of the job it writes for.

// The spooler printer handle that the job was started on; null without a
// job, and the path then starts a document of its own.
spl::HANDLE JobPrinterHandle(DeviceContext* context);
// The job's cancellation check after each spooler write: -6 once the job is
// cancelled, else 0 (always 0 without a job).
int32_t JobYield(DeviceContext* context);

// Until the job context is built, a test tells the path about its job.
struct JobBinding {
  spl::HANDLE (*printer)(DeviceContext* context);
  int32_t (*yield)(DeviceContext* context);
};
PRNCORE_API void SetJobBinding(const JobBinding* binding);
