/*
 * Finds, loads and locks table resources in one recorded module. CVRecordModule has to run before
 * CVLoadResource, which reads the module from an atomic shared by all callers.
 */
#include <atomic>

#include "engine/common/cv_routines.h"

namespace {

// The module of the library this copy of the routines is compiled into,
// once it has recorded itself.
std::atomic<CSModule> g_module{nullptr};

}  // namespace

void CVRecordModule(CSModule module) { g_module.store(module, std::memory_order_release); }

int32_t CVLoadResource(void*, uint32_t id, CVResource* resource) {
  if (!resource) return kCVErrFailed;
  *resource = nullptr;
  // Pairs with the release store, so a thread that sees the module also sees what was written
  // before it was recorded.
  CSModule module = g_module.load(std::memory_order_acquire);
  CSResource found = CSFindResource(module, id, kCVResourceType);
  if (!found) return kCVErrFailed;
  CSResource loaded = CSLoadResource(module, found);
  if (!loaded) return kCVErrFailed;
  *resource = loaded;
  return 0;
}

int32_t CVLockResource(CVResource resource, const void** address) {
  if (!address) return kCVErrFailed;
  *address = resource ? CSLockResource(resource) : nullptr;
  return *address ? 0 : kCVErrFailed;
}

int32_t CVDisposeResource(CVResource resource) {
  if (resource) CSFreeResource(resource);
  // A null handle counts as disposed, so cleanup after a failed load needs no test.
  return 0;
}

int32_t CVUnlockResource() { return 0; }

int32_t CVValidateResource() { return 0; }
