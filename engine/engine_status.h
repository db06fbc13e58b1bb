#pragma once
#include <cstdint>

// Statuses of the engine's job context, printer registry, cancellation and
// port routines, with the shared codes they pass on.
enum : int32_t {
  kEngOk = 0,
  kEngNoMemory = -3,
  kEngBadArg = -4,      // a bad argument, or no such entry
  kEngRefused = -5,
  kEngCancelled = -6,   // the job was cancelled; every loop passes it upward
  kEngStartFailed = -8,  // a program or library failed to start
  kEngBadCount = -14,
  kEngNotAvailable = -16,
  kEngNoSettings = -700,

  kDCErrFlags = -400,         // DCCreate: none of the flags 0x13
  kDCErrSetupFlags = -401,    // DCCreate: setup flags ask neither to skip nor to read the settings
  kDCErrDestroyFlags = -402,  // DCDestroy: no flag bit

  kVPBusy = 900,     // a front-end job runs on the printer
  kVPNotBusy = 901,
  kVPErrJobOpen = -900,
  kVPErrNoJob = -901,
  kVPErrBadJob = -902,
  kVPErrNotFound = -903,    // no such printer in the registry
  kVPErrNotCreated = -904,  // not made, not registered, or not in the registry
  kVPErrNoAnswer = -905,    // the status monitor left a prompt unanswered
  kVPErrNoEncapsulator = -906,

  kDocWarnOptionsPlayed = 300,  // pages played with output options set
  kDocWarnDropped = 301,        // option 0x02 without 0x08, dropped
  kDocErrPresentation = -302,
  kDocErrOutput = -303,         // output option bits, or an order outside the table
};
