// Render types that name external renderer modules.
#include <map>
#include <mutex>
#include <string>

#include "comsvc/cs_handles.h"
#include "render/rendpipe.h"
#include "render/rp_bodies.h"

namespace {

// Names live as long as the process, so the handle of a name stays valid
// in every page description that holds it.
struct ModuleNames {
  std::mutex lock;
  std::map<std::u16string, uint32_t> handles;
};

ModuleNames& Names() {
  static ModuleNames names;
  return names;
}

}  // namespace

uint32_t rendpipe::RLModuleRenderType(const char16_t* name) {
  if (!name || !*name) return 0;
  ModuleNames& n = Names();
  std::lock_guard<std::mutex> hold(n.lock);
  auto [it, fresh] = n.handles.try_emplace(std::u16string(name), 0);
  if (fresh) {
    // The key's storage does not move while the map lives.
    it->second = CSHandleNew(const_cast<std::u16string*>(&it->first), kRPHandleModuleName);
    if (it->second == 0) {
      n.handles.erase(it);
      return 0;
    }
  }
  return it->second;
}
