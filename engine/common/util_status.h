#pragma once
#include <cstdint>

// Failures of the shared utility library's settings, printer and device-mode
// routines.
enum : int32_t {
  kUtilFailed = -740,         // no store, bad length, no memory, no printer information
  kUtilBadInput = -741,       // an unreadable argument or an object that is not valid
  kUtilNoModelData = -742,    // the printer has no model-name data
  kUtilBadKind = -743,        // a kind the operation does not serve
  kUtilTooLong = -744,        // the text did not fit (what fits is still delivered)
  kUtilNoPrinter = -745,      // the printer cannot be opened
  kWatcherIniFailed = -2526,  // the status monitor's INI file
};
