// The loadable IOPATHS library; StartupPath also under its decorated name.
#include "io/iopaths/iopaths_exports.h"
#include "platform/win/module_exports.h"

BREVANT_EXPORT_TABLE({"_StartupPath@8", reinterpret_cast<void*>(&StartupPath)})
