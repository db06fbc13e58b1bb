#include "watcher/lib/maintenance_model.h"

#include "monitor/vp_cap.h"
#include "watcher/lib/monitor_state.h"

namespace {

// The resource items' order: menu, test-page base, alignment and cleaning
// variants.
constexpr size_t kTestPageItem = 1, kAlignItem = 2, kCleanItem = 3;
// The fifth encapsulation value holds the model's page flags.
constexpr size_t kPageFlags = 4;
constexpr uint32_t kThreeGroupAlignment = 0x800;

}  // namespace

MaintenanceModel SequenceModel(const MonitorState& state) {
  MaintenanceModel model;
  model.resourceFile = state.resourceFile;
  model.modelName = state.modelName;
  model.modelIndex = static_cast<int16_t>(state.modelIndex);
  model.testPageBase = state.resourceItems[kTestPageItem];
  model.alignVariant = state.resourceItems[kAlignItem];
  model.cleanVariant = state.resourceItems[kCleanItem];
  EncapsulatorData data{};
  if (state.caps && state.caps->GetEncapsulatorData(&data) >= 0)
    model.alignThirdGroup = (data.value[kPageFlags] & kThreeGroupAlignment) != 0;
  return model;
}
