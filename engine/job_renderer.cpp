/*
 * Makes job renderers through one replaceable factory, held in an atomic pointer that all threads
 * share.
 */
#include "engine/job_renderer.h"

#include <atomic>

#include "engine/engine_status.h"
#include "engine/vp_renderer.h"

JobRenderer::~JobRenderer() = default;

namespace {

// Every job gets the band renderer unless a test puts another in place.
std::atomic<JobRendererFactory> g_factory{MakeVPRenderer};

}  // namespace

int32_t MakeJobRenderer(JobRenderer** out, DeviceContext* context, DeviceEncapsulator* encapsulator) {
  *out = nullptr;
  // Read once, so a swap on another thread cannot come between the null test and the call.
  const JobRendererFactory factory = g_factory.load(std::memory_order_acquire);
  if (!factory) return kEngNotAvailable;
  const int32_t status = factory(out, context, encapsulator);
  // A failing factory may leave a renderer behind; deleting it keeps errors and objects apart.
  if (status < 0 && *out) {
    delete *out;
    *out = nullptr;
  }
  if (status >= 0 && !*out) return kEngNoMemory;
  return status;
}

JobRendererFactory SetJobRendererFactory(JobRendererFactory factory) { return g_factory.exchange(factory); }
