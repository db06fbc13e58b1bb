// The loadable IOPATHS library; StartupPath also under its decorated name.
#include "io/iopaths/iopaths_exports.h"
#include "platform/win/module.h"
#include "platform/win/module_exports.h"

BREVANT_EXPORT_TABLE({"_StartupPath@8", reinterpret_cast<void*>(&StartupPath)})

namespace {
// CHANLINK counts the processes attached to its shared records and frees a
// port's blocks when a client detaches; taking it through the loader gives
// this process an attach and a matching detach instead of the lazy attach
// of a first call that never ends.
win::Module* g_chanlink = nullptr;
}  // namespace

extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void*, int reason) {
  if (reason == kBrevantModuleAttach) return win::Module::Load(u"CHANLINK.DLL", &g_chanlink) == win::Status::Ok ? 1 : 0;
  win::Module::Free(g_chanlink);
  g_chanlink = nullptr;
  return 1;
}
