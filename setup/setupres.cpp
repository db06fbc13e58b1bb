// SETUPRES: the install engine's resources (setupres.res beside this
// library). Loading the library joins its resources to the host program's
// resource search, so that the host finds its templates and strings by id
// as its own.
#include "platform/win/module.h"
#include "platform/win/module_exports.h"
#include "platform/win/resource_search.h"

extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  auto* m = static_cast<win::Module*>(module);
  if (reason == kBrevantModuleAttach) {
    // A library without its resources has nothing to give its host.
    if (!m->resources()) return 0;
    win::JoinResourceSearch(m);
  } else {
    // The module goes away: the search must not keep it.
    win::LeaveResourceSearch(m);
  }
  return 1;
}
