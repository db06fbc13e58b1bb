#pragma once
// The conditions a printer can be in besides ready: what its status block
// and device ID report for each, and which of them stop it taking a job.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/export.h"

namespace printer {

enum class Fault : uint8_t {
  PaperOut,
  PaperJam,
  CoverOpen,
  BlackInkLow,
  ColourInkLow,
  BlackCartridgeFault,
  ColourCartridgeFault,
  CartridgeMissing,
  WrongCartridge,
  Busy,
  Offline,
};
inline constexpr int kFaultKinds = 11;

// A set of faults, one bit per kind.
using Faults = uint32_t;
constexpr Faults Bit(Fault f) { return Faults{1} << static_cast<int>(f); }

// The name a person or a test gives a fault ("paper-out", "jam", ...).
PRINTER_API std::string_view FaultName(Fault fault);
// The fault of a name; false for a name of none.
PRINTER_API bool ReadFaultName(std::string_view name, Fault* fault);

// A fault that comes when the printer goes to take a page: KIND@PAGE.
struct PlannedFault {
  Fault fault = Fault::PaperOut;
  uint16_t page = 1;  // 1 = before the job's first page
};
// Reads KIND@PAGE; an empty text on success, else the reason.
PRINTER_API std::string ReadPlannedFault(std::string_view text, PlannedFault* planned);

// Reads the faults of a control text: names separated by ',', ';', spaces
// or new lines; an empty text (or "ready") is none. An empty string on
// success, else the reason.
PRINTER_API std::string ReadFaultList(std::string_view text, Faults* faults);

// The first two values of the status block for the faults (the third is
// always 0). finished_page is the last page of the job the printer
// finished.
PRINTER_API uint32_t RawStatus1(Faults faults);
PRINTER_API uint32_t RawStatus2(Faults faults, uint16_t finished_page);

// Whether the printer holds the job (takes no more of it) in these faults:
// all but the ink-low warnings.
PRINTER_API bool HoldsJob(Faults faults);

// The status field of the device ID while a fault lasts:
// "VSTATUS:$<status 1>,<status 2>,<condition>,<black pen>,<colour pen>,A1;"
// with the two status values in 8 hexadecimal digits, the condition the
// fault names joined by '+', and each pen "ok", "low", "fault", "missing" or
// "wrong".
PRINTER_API std::string DeviceIdStatus(Faults faults);

}  // namespace printer
