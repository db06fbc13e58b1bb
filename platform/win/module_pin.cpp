#include "platform/win/module_pin.h"

#include <dlfcn.h>

namespace win {

void KeepModuleMapped(const Module* module) {
  if (!module || module->path().extension() != ".so") return;
  // Asking again for a library already loaded, with RTLD_NODELETE, marks it
  // to stay; the extra count is given back at once.
  if (void* handle = ::dlopen(module->path().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(handle);
}

}  // namespace win
