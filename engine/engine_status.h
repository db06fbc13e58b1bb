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
  kVPErrNoEncapsulator = -906,
};
