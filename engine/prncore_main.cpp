#include "engine/vp.h"
#include "engine/vp_registry.h"

// The registry is made on its first use, so that loading the library
// touches no runtime root; unloading ends it. Its printers are not
// deleted: their holders release them.
__attribute__((destructor)) static void PrncoreDetach() { VPRegistry::End(false); }
