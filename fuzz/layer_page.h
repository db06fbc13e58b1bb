#pragma once
// The page of a fuzz target that records into one store: the black layer's.
#include <cstdint>

#include "render/rl_page_link.h"
#include "render/rl_store.h"

namespace fuzzing {

class LayerPage final : public RLPageLink {
 public:
  RLDEVICE* BlackList() override { return store; }
  RLDEVICE* ColourList() override { return nullptr; }
  void AddRecordLength(uint32_t) override {}
  RLDEVICE* store = nullptr;
};

}  // namespace fuzzing
