#pragma once
// The seven spooler hooks of the user-mode driver: the spooler (its job
// runner) calls them on DRVSHIM, which forwards them by name to GFXDRV,
// which implements them. Declared once, here.
#include <cstdint>

#include "platform/spooler/spooler_types.h"

using SplJob = void*;  // the playback driver's job; null for none

// A job for the printer handle and job id; null when it cannot be had.
using DrvSplStartDocFn = SplJob (*)(spl::HANDLE printer, uint32_t job_id);
using DrvSplStartPageFn = spl::BOOL (*)(SplJob job);
using DrvSplEndPageFn = spl::BOOL (*)(SplJob job);
using DrvSplEndDocFn = void (*)(SplJob job);
using DrvSplAbortFn = spl::BOOL (*)(SplJob job);
using DrvSplCloseFn = void (*)(SplJob job);
// One block of the kernel packet stream; the answer (and *written) go back
// to the kernel module unchanged.
using DrvSplWritePrinterFn = spl::BOOL (*)(SplJob job, const void* data, uint32_t bytes, uint32_t* written);
