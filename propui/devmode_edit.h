#pragma once
// Editing the driver's device mode: merging an application's device mode
// into the printer's, the resolution the capability object prescribes,
// conversion between device-mode versions and the fix-up of the page
// geometry when a device context is made.
#include <cstdint>

#include "engine/common/devmode.h"
#include "engine/common/per_printer.h"

// The public part's version by its size: 0x320 for 188 bytes, 0x400 for
// 212, 0x401 for 220, else the record's own dmSpecVersion; 0 for null.
uint16_t DevModeSpecVersion(const DEVMODEW* dm);

// Brings `source` into `target`: the public part up to the smaller dmSize,
// the private part (after each record's dmSize) up to the smaller
// dmDriverExtra. The target keeps its dmDriverVersion, dmSize and
// dmDriverExtra and gets the dmSpecVersion that goes with its own size. Nothing is read
// or written outside either record's dmSize + dmDriverExtra bytes. 0 for a
// record without a version or too small to hold its own header, else 1.
int32_t CopyDevModeAcrossVersions(DEVMODEW* target, const DEVMODEW* source);

// Merges an application's device mode into `current` (the defaults first
// when `current` is not valid); out-of-range public values become the
// defaults. 1 merged or nothing to merge (an input that is not this
// driver's public layout), 0 when the copy failed or the printer has no
// capability object.
int32_t MergeDevMode(DRIVERDEVMODE* current, const DEVMODEW* input, PerPrinter& printer);

// The resolution of the media and quality: dmPrintQuality, dmYResolution,
// the GDI resolution and their copies (75 dpi under the program flag 0x80,
// a quarter in the scaling print modes). Program rules are applied first
// unless the caller is the spooler. 0, or -1 without a capability object
// (only the copies are refreshed then).
int32_t ApplyResolution(DRIVERDEVMODE* dm, PerPrinter& printer);

// UserModeText := the "UserModeText" word of the settings section
// "Common" (1, stored, when absent).
void ReadUserModeText(DRIVERDEVMODE* dm);

// Fixes the page geometry for the print mode when a device context is
// made. Works on a copy: any failing capability query answers its status
// and leaves `dm` as it was; 0 when done.
int32_t FixCreateDCDevMode(DRIVERDEVMODE* dm, PerPrinter& printer);

// Copies at most `room` - 1 characters of a text and a terminator.
void CopyName(char16_t* out, size_t room, const char16_t* text);
