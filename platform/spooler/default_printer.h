#pragma once
// The default printer: WIN.INI's "windows"/"device" text, the printer's
// name, driver and port joined by commas.
#include "platform/spooler/printer_table.h"

namespace spl {

// Makes a newly added printer the default when the root has none, or the
// one it names is no longer there, as a printer folder does with the first
// printer; a set default is left alone.
void TakeDefaultIfNone(const PrinterRecord& added);
// After a printer is removed: a default that names no printer any more
// passes to the first printer left, or is cleared when none is left.
SPOOLER_API void PassDefaultOnIfGone();

}  // namespace spl
