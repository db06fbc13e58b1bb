#pragma once
#include <cstdint>

struct PrinterContext;
class PortLockTable;

// The retry timer of a status dialog: while the printer's status cannot be
// read it ticks every 10 s, six times, re-taking the port where that may
// help. Switched off by "cvkvgl"/"bidiretry" = 0 in WATCHER.INI.
inline constexpr uintptr_t kRetryTimerId = 2;
inline constexpr uint32_t kRetryIntervalMs = 10000;
inline constexpr uint32_t kRetryTicks = 6;

// Sets the status code "status unavailable", stops status reading and
// starts the timer (when retrying is on).
void StartRetryTimer(PrinterContext& context);
void StopRetryTimer(PrinterContext& context);
// One tick: counts, ends the timer at the sixth; on network ports and on
// other systems than version 3 it re-takes the port (forced) after a 1-s
// pause.
void RetryTick(PrinterContext& context, PortLockTable& table);
