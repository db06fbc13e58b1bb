// The loadable IOHEAP library: its entries under their plain names and, in
// the export table, under the names the port stack looks up.
#include "io/ioheap/ioheap_exports.h"
#include "platform/win/module_exports.h"

#define IOHEAP_EXPORT(name, plain) {name, reinterpret_cast<void*>(&plain)}

BREVANT_EXPORT_TABLE(IOHEAP_EXPORT("_memCreateSharedArea@16", memCreateSharedArea),
                     IOHEAP_EXPORT("_memReleaseSharedArea@4", memReleaseSharedArea),
                     IOHEAP_EXPORT("_memConvertHandle@4", memConvertHandle),
                     IOHEAP_EXPORT("_memAlloc@8", memAlloc), IOHEAP_EXPORT("_memFree@8", memFree),
                     IOHEAP_EXPORT("_memReAllocate@12", memReAllocate),
                     IOHEAP_EXPORT("_memCopyBlockMap@12", memCopyBlockMap))
