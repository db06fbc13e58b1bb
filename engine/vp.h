#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

class VirtualPrinter;

// The process's virtual printers: at most ten, one per printer model and
// port, found by "MODEL|PORT" (upper-cased; a trailing ':' of the port is
// left out) under the named mutex "CVK4vp", which every operation holds for
// its whole duration. All names and ports are UTF-16 texts.
//
// The busy mark and the two cancel states of a printer are kept in the
// root's shared printer state (shared_printer_state.h), so that every
// process holding the same model and port sees them; the rest of an entry
// is the process's own.
//
// A printer is shared by every holder of the process: each VPGetPointer or
// VPCreate that hands it out counts one holder, each VPDestroy releases
// one, and the last VPDestroy removes the entry and deletes the printer.

// Finds the printer of model and port, or creates it (entry value 0): 0
// with the printer and the entry's value, or -903.
extern "C" PRNCORE_API int32_t VPGetPointer(const char16_t* port, const char16_t* output_port, const char16_t* model,
                                            const char16_t* printer, VirtualPrinter** out, uint32_t* value);
// Lookup only; counts no holder. 0 or -903.
extern "C" PRNCORE_API int32_t VPFindPointer(const char16_t* model, const char16_t* port, VirtualPrinter** out);
// Makes a printer and registers it with the value: 0, or -904 when the
// printer reports a failure or the table is full (nothing is kept).
extern "C" PRNCORE_API int32_t VPCreate(const char16_t* port, const char16_t* output_port, const char16_t* model,
                                        const char16_t* printer, VirtualPrinter** out, uint32_t value);
// Releases one holder of the printer: 0, or -904 when the printer is not in
// the table (it is then left alone).
extern "C" PRNCORE_API int32_t VPDestroy(VirtualPrinter* printer);
// 900 when a front-end job runs on the printer (in any process of the root),
// 901 when not or when no process has an entry, -903 for a null port.
extern "C" PRNCORE_API int32_t VPIsVPBusy(const char16_t* port, const char16_t* model);
// Set or clear the busy mark of an existing entry; always 0.
extern "C" PRNCORE_API int32_t VPSetVPBusy(const char16_t* port, const char16_t* model);
extern "C" PRNCORE_API int32_t VPSetVPNotBusy(const char16_t* port, const char16_t* model);

// The registry's life: made on first use, ended when the library is
// unloaded (or by a test), which deletes the entries but not the printers.
PRNCORE_API void VPRegistryEnd();
