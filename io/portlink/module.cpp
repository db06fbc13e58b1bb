// The loadable PORTLINK library: its exports come from the core, its state
// attaches on first use and detaches as the library unloads.
#include "io/portlink/vcomm_exports.h"
