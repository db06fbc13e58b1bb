#pragma once
#include <cstdint>

// Statuses of the playback driver besides the shared ones it passes on.
enum : int32_t {
  kGfxOk = 0,
  kGfxNoMemory = -3,      // also: a block or group that breaks the stream's bounds
  kGfxBadArg = -4,
  kGfxRefused = -5,
  kGfxCancelled = -6,
  kGfxPortInUse = -15,    // every port of the printer already serves a job of its model
  kGfxNotAvailable = -16,
  kGfxPageSetUp = -1600,  // a page no layer format or band geometry serves
  kGfxNoLibrary = -2800,  // the engine library could not be had
};
