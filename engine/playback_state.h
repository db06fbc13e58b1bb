#pragma once
#include <cstdint>

#include "platform/spooler/spooler_types.h"

// The head of the drawing-interface driver's playback state of a job, which
// the job context refers to (DeviceContext::playbackState) from the start of
// the job to its release: the spooler printer handle the job was started on
// and the spooler's job identifier. The driver allocates the record
// zero-filled; what follows the head is its own. The record lives in memory
// only, so the handle is the native one.
struct PlaybackStateHead {
  spl::HANDLE printer;
  uint32_t jobId;
};
