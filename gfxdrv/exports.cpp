// The module's entries that ELF symbols cannot carry: one do-nothing body
// under the four names of the Win16-style entries it serves.
#include "gfxdrv/output_entries.h"
#include "platform/win/module_exports.h"

BREVANT_EXPORT_TABLE({"SetAttribute", reinterpret_cast<void*>(&DriverStub)},
                     {"DeviceBitmap", reinterpret_cast<void*>(&DriverStub)},
                     {"EnumObj", reinterpret_cast<void*>(&DriverStub)},
                     {"ScanLR", reinterpret_cast<void*>(&DriverStub)})
