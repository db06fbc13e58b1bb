// RASTX's entry routine: the module keeps the handle it was loaded as.
#include "platform/win/module_exports.h"

namespace {

// The module as the loader announced it.
void* g_module = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  if (reason == kBrevantModuleAttach) g_module = module;
  return 1;
}
