#pragma once
// GFXDRV's C exports: the seven spooler hooks, which DRVSHIM forwards by
// name, and the per-job teardown.
#include <cstdint>
#include <type_traits>

#include "shim/spooler_hooks.h"

#define GFXDRV_API extern "C" __attribute__((visibility("default")))

struct DeviceContext;

// A job: its DeviceContext, with the playback state hanging from it; null
// when either cannot be had.
GFXDRV_API SplJob DrvSplStartDoc(spl::HANDLE printer, uint32_t job_id);
// 1 after marking a page open; 0 for a null job or one without state.
GFXDRV_API spl::BOOL DrvSplStartPage(SplJob job);
// 1 after toggling the page-open mark; 0 for a null job or one without state.
GFXDRV_API spl::BOOL DrvSplEndPage(SplJob job);
// One block of the kernel packet stream: TRUE with *written = bytes, or
// FALSE with 0 written. A font query's answer is the result.
GFXDRV_API spl::BOOL DrvSplWritePrinter(SplJob job, const void* data, uint32_t bytes, uint32_t* written);
// Frees the job's brushes and marks the document ended.
GFXDRV_API void DrvSplEndDoc(SplJob job);
// Marks the job aborted, so that its close aborts instead of completing;
// non-zero (0 for a null job).
GFXDRV_API spl::BOOL DrvSplAbort(SplJob job);
// Ends the job (Disable) and frees its context and state; nothing for null.
GFXDRV_API void DrvSplClose(SplJob job);
// Tears down what the job's StartDoc built: 1, or 0 when it built no drawing
// state (nothing was started). The engine's side of the context is released
// whenever it was made.
GFXDRV_API uint16_t Disable(DeviceContext* context);

static_assert(std::is_same_v<decltype(&DrvSplStartDoc), DrvSplStartDocFn>);
static_assert(std::is_same_v<decltype(&DrvSplStartPage), DrvSplStartPageFn>);
static_assert(std::is_same_v<decltype(&DrvSplEndPage), DrvSplEndPageFn>);
static_assert(std::is_same_v<decltype(&DrvSplWritePrinter), DrvSplWritePrinterFn>);
static_assert(std::is_same_v<decltype(&DrvSplEndDoc), DrvSplEndDocFn>);
static_assert(std::is_same_v<decltype(&DrvSplAbort), DrvSplAbortFn>);
static_assert(std::is_same_v<decltype(&DrvSplClose), DrvSplCloseFn>);
