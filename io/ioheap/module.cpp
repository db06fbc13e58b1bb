// The loadable IOHEAP library: its entries under their plain names and, in
// the export table, under the names the port stack looks up.
#include "io/ioheap/ioheap_exports.h"
#include "platform/win/module_exports.h"

// Pairs an export string with a function's address. The cast to void* drops the signature, so the
// compiler cannot notice a string placed beside the wrong function; each pair has to be matched by
// hand.
#define IOHEAP_EXPORT(name, plain) {name, reinterpret_cast<void*>(&plain)}

// The strings follow the 32-bit stdcall form: an underscore, the name, then @ and the argument
// bytes at 4 per argument. memCreateSharedArea takes four arguments, hence @16, and memAlloc takes
// two, hence @8. The count stays at 4 per pointer even where native pointers are wider, because
// callers look the string up exactly. A new export needs its entry here besides its declaration.
BREVANT_EXPORT_TABLE(IOHEAP_EXPORT("_memCreateSharedArea@16", memCreateSharedArea),
                     IOHEAP_EXPORT("_memReleaseSharedArea@4", memReleaseSharedArea),
                     IOHEAP_EXPORT("_memConvertHandle@4", memConvertHandle),
                     IOHEAP_EXPORT("_memAlloc@8", memAlloc), IOHEAP_EXPORT("_memFree@8", memFree),
                     IOHEAP_EXPORT("_memReAllocate@12", memReAllocate),
                     IOHEAP_EXPORT("_memCopyBlockMap@12", memCopyBlockMap),
                     IOHEAP_EXPORT("_memAllocBlock@8", memAllocBlock),
                     IOHEAP_EXPORT("_memAllocNamedBlock@12", memAllocNamedBlock),
                     IOHEAP_EXPORT("_memLockBlock@8", memLockBlock),
                     IOHEAP_EXPORT("_memLockNamedBlock@8", memLockNamedBlock),
                     IOHEAP_EXPORT("_memUnlockBlock@8", memUnlockBlock),
                     IOHEAP_EXPORT("_memUnlockAllBlock@8", memUnlockAllBlock),
                     IOHEAP_EXPORT("_memUnlockNamedBlock@8", memUnlockNamedBlock),
                     IOHEAP_EXPORT("_memUnlockAllNamedBlock@8", memUnlockAllNamedBlock),
                     IOHEAP_EXPORT("_memReAllocBlock@12", memReAllocBlock),
                     IOHEAP_EXPORT("_memReAllocNamedBlock@12", memReAllocNamedBlock),
                     IOHEAP_EXPORT("_memFreeBlock@8", memFreeBlock),
                     IOHEAP_EXPORT("_memFreeNamedBlock@8", memFreeNamedBlock),
                     IOHEAP_EXPORT("_memFreeBlockProxy@12", memFreeBlockProxy),
                     IOHEAP_EXPORT("_memFreeNamedBlockProxy@12", memFreeNamedBlockProxy),
                     IOHEAP_EXPORT("_memDupHandle@8", memDupHandle))
