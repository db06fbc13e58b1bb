/*
 * Holds one DDE instance and the handle of one name: Register makes or reuses the instance, and
 * Unregister gives up both.
 */
#include "net/dde_service_name.h"

#include "net/dde_client.h"

int32_t DdeServiceName::Register(const char* name, dde::PFNCALLBACK callback, const void*) {
  // While an instance lives, a later call keeps its first callback and replaces only the name
  // handle.
  if (!inst_) {
    callback_ = callback;
    if (dde::DdeInitializeW(&inst_, callback_, kDdeFilters, 0) != dde::DMLERR_NO_ERROR) {
      inst_ = 0;
      return 0;
    }
  }
  if (name_) dde::DdeFreeStringHandle(inst_, name_);
  name_ = name ? dde::DdeCreateStringHandleA(inst_, name, dde::CP_WINANSI) : nullptr;
  if (!name_) return 0;
  return dde::DdeNameService(inst_, name_, nullptr, dde::DNS_REGISTER) ? 1 : 0;
}

void DdeServiceName::Unregister() {
  if (name_ && inst_) {
    dde::DdeNameService(inst_, name_, nullptr, dde::DNS_UNREGISTER);
    dde::DdeFreeStringHandle(inst_, name_);
  }
  name_ = nullptr;
  if (inst_) dde::DdeUninitialize(inst_);
  // Zeroed so that a repeated call, such as the destructor's, finds nothing to end.
  inst_ = 0;
}
