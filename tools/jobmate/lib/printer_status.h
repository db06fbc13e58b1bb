#pragma once
#include <string>

#include "tools/jobmate/lib/assistant_rules.h"

// Gathers what lights the troubleshooting page's indicators for a printer
// and port: whether the port is direct (PRNCORE's IsDirectPort, loaded by
// name; not direct when it cannot be had), [Common] "Bidi" and, from the
// printer's section of "WATCHER.INI" (the port cut at its first ':'),
// "CableTest" and "DeviceID" (at most 256 characters).
enum class StatusRead {
  kOk,
  kNoCommonStore,   // [Common] cannot be opened
  kNoPrinterStore,  // the printer's settings cannot be opened
};
StatusRead ReadIndicatorFacts(const std::u16string& printer, const std::u16string& port, IndicatorFacts* facts);
