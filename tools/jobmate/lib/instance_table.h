#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "comsvc/cs_memory.h"

// The print assistants running on this computer, one per printer model:
// shared memory "JOBMATEInst", four 18-byte slots and a count (73 bytes,
// little-endian), zero when first made.
class AssistantInstances {
 public:
  static constexpr uint32_t kSize = 73;
  static constexpr int kSlots = 4;
  struct Slot {
    uint32_t window = 0;  // 0: free
    uint16_t model = 0;
    uint32_t request = 0;  // a later start asked for this model
    uint32_t busy = 0;
    uint32_t system = 0;  // runs as the user "SYSTEM"
  };

  AssistantInstances();
  bool Valid() const { return bytes_ != nullptr; }

  // Frees each used slot whose window is gone.
  void DropDeadSlots(const std::function<bool(uint32_t window)>& alive);
  // The slot of the model, or -1.
  int Find(uint16_t model) const;
  void SetRequest(int slot);
  // A free slot for the window, or -1 when all four are in use.
  int Take(uint32_t window, uint16_t model, bool system);
  // Frees the window's slot; false when it has none.
  bool Free(uint32_t window);

  Slot Read(int slot) const;
  uint8_t Count() const;

 private:
  void Write(int slot, const Slot& s);
  void SetCount(uint8_t n);

  std::unique_ptr<CSSharedMemBlock> block_;
  uint8_t* bytes_ = nullptr;
};
