#pragma once
#include <cstdint>

#include "comsvc/comsvc_api.h"

// Results of the common services: 0 success, negative failure.
enum : int32_t {
  kCSOk = 0,
  kCSErrNoMemory = -3,
  kCSErrBadArg = -4,
  kCSErrRefused = -5,
  kCSErrTimeout = -6,
  kCSErrLoadLibrary = -2800,
  kCSErrGetProcAddress = -2802,
};

// Settings-store results; callers only test them against 0.
using CISErr = int32_t;
using CISRegErr = int32_t;
using CISStrErr = int32_t;
enum : int32_t {
  kCISOk = 0,
  kCISErrNotFound = -1,   // key, section or registry key absent
  kCISErrBadName = -2,    // a section, key or value the file cannot hold
  kCISErrIo = -3,         // the file could not be read or written
  kCISErrTooLong = -4,    // the text was cut to fit the buffer
  kCISErrBadValue = -5,   // a stored number is not in the store's form
  kCISErrFull = -6,       // a string list holds all it can
  kCISErrBadArg = -7,     // a null or unknown argument
};

// Store types of the cross-instance store.
enum CISType : int32_t {
  kCISMain = 0,     // the main settings file "WATCHER.INI"
  kCISDevice = 1,   // per-printer and per-connection sections
  kCISProfile = 2,  // the Windows profile
  kCISPrivate = 3,  // the INI file the caller names
};

enum CSOSVersion : int32_t { kCSWin31 = 1, kCSWin95 = 2, kCSWinNT = 3 };
