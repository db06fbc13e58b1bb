// UPSCALE: the classified doubling, loaded by name ("UPSCALE.DLL").
#include <exception>
#include <mutex>

#include "plugins/upscale/refina_double.h"
#include "plugins/upscale/refina_params.h"

namespace {

// The tables over the parameter block, made once per process however many
// jobs make their first call at the same time; read-only afterwards.
const refina::Model* ModuleModel() {
  static std::once_flag once;
  static refina::Model model;
  static bool ok = false;
  std::call_once(once, [] { ok = refina::ReadModel(refina::kParameterBlock, refina::kParameterBlockSize, &model); });
  return ok ? &model : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DoRefina(const REFINAIMAGE* input,
                                                                    const REFINAIMAGE* output, const char*) {
  try {
    const refina::Model* model = ModuleModel();
    if (!model) return refina::kBadArgument;
    return refina::RefinaDouble(*model, input, output);
  } catch (const std::exception&) {
    return refina::kBadArgument;
  }
}
