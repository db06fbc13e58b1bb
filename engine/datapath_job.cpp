/*
 * Passes a path's questions about its job to one process-wide binding, and answers null or 0 when
 * the context or binding is missing.
 */
#include "engine/datapath_job.h"

#include <atomic>

namespace {

std::atomic<const JobBinding*> g_binding{nullptr};

}  // namespace

spl::HANDLE JobPrinterHandle(DeviceContext* context) {
  const JobBinding* binding = g_binding.load(std::memory_order_acquire);
  return context != nullptr && binding != nullptr ? binding->printer(context) : nullptr;
}

int32_t JobYield(DeviceContext* context) {
  const JobBinding* binding = g_binding.load(std::memory_order_acquire);
  return context != nullptr && binding != nullptr ? binding->yield(context) : 0;
}

// Only the pointer is kept, so the binding must outlive its use; null removes it.
void SetJobBinding(const JobBinding* binding) { g_binding.store(binding, std::memory_order_release); }
