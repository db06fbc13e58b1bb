#pragma once
// The developers' diagnostics: elapsed-time totals (".tmg"), a dump of
// every applied configuration (".cfg") and a capture of the input rows
// (".inp"), each switched on by a bit of the library's own resource 995.
// Nothing here ever fails a halftoning call.
#include <cstdint>

#include "comsvc/cs_system.h"
#include "halftone/ht_world.h"

namespace dotscrn {

// Switch bits of resource 995.
enum : uint16_t { kDiagTiming = 1, kDiagDump = 2, kDiagCapture = 4 };

// Reads the switch and opens what it asks for (at world set-up).
void OpenDiagnostics(THTDiagnostics* d);
// Writes the timing totals and closes every file (at the end of the job).
void CloseDiagnostics(THTDiagnostics* d);

void WriteConfigurationDump(THTDiagnostics* d, const THTConfiguration& config, TCVSysArch arch);

// The capture file's header, once per file, before any row.
void WriteCaptureHeader(THTDiagnostics* d, const THTConfiguration& config);
// One input row of `width` pixels; leading blank rows are not captured.
void WriteCaptureRow(THTDiagnostics* d, uint16_t width, bool blank, const THTPlane& row);
void WriteCaptureChunkyRow(THTDiagnostics* d, uint16_t width, bool blank, const THTPlane& first, const THTPlane& second,
                           const THTPlane& third);
// Records an indexed colour (components in bits 8-15, 16-23, 24-31).
void SetCapturePalette(THTDiagnostics* d, uint32_t colour, uint32_t index);

void StopwatchReset(THTStopwatch* s);
void StopwatchStart(THTStopwatch* s);
void StopwatchStop(THTStopwatch* s);
// The same with a given counter reading (low 32 bits).
void StopwatchStartAt(THTStopwatch* s, uint32_t count);
void StopwatchStopAt(THTStopwatch* s, uint32_t count);

}  // namespace dotscrn
