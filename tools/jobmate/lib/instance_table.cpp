/*
 * Keeps the table of running assistants in a named shared memory block, so that separate processes
 * constructing the class work on the same slots. Changes go through a copy: Read decodes a slot,
 * the caller alters it, Write encodes it again. Taking or freeing a slot also moves the count
 * byte, and the two must stay in step because Take trusts the count before it searches.
 */
#include "tools/jobmate/lib/instance_table.h"

#include "platform/win/le_bytes.h"

namespace {

// The fields are packed without padding: 4 + 2 + 4 + 4 + 4 bytes, so slot 1 starts at byte 18.
constexpr uint32_t kSlotBytes = 18;
// The count follows the last slot: 4 * 18 = 72, the final byte of the 73.
constexpr uint32_t kCountOffset = 72;
static_assert(AssistantInstances::kSlots * kSlotBytes + 1 == AssistantInstances::kSize);

void ZeroFill(void* memory, uint32_t size) {
  auto* p = static_cast<uint8_t*>(memory);
  for (uint32_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

AssistantInstances::AssistantInstances() {
  int32_t err = 0;
  block_ = std::make_unique<CSSharedMemBlock>(&err, u"JOBMATEInst", kSize, ZeroFill);
  // On failure bytes_ stays null, which is what Valid() reports; Read, Write and SetCount do not
  // check it themselves.
  if (err == 0) bytes_ = static_cast<uint8_t*>(block_->Lock());
}

AssistantInstances::Slot AssistantInstances::Read(int slot) const {
  const uint8_t* p = bytes_ + slot * kSlotBytes;
  return {le::Load32(p), le::Load16(p + 4), le::Load32(p + 6), le::Load32(p + 10), le::Load32(p + 14)};
}

void AssistantInstances::Write(int slot, const Slot& s) {
  uint8_t* p = bytes_ + slot * kSlotBytes;
  le::Store32(p, s.window);
  le::Store16(p + 4, s.model);
  le::Store32(p + 6, s.request);
  le::Store32(p + 10, s.busy);
  le::Store32(p + 14, s.system);
}

uint8_t AssistantInstances::Count() const { return bytes_ ? bytes_[kCountOffset] : 0; }
void AssistantInstances::SetCount(uint8_t n) { bytes_[kCountOffset] = n; }

void AssistantInstances::DropDeadSlots(const std::function<bool(uint32_t window)>& alive) {
  if (!Valid()) return;
  for (int k = 0; k < kSlots; ++k) {
    const Slot s = Read(k);
    if (s.window == 0 || alive(s.window)) continue;
    Write(k, Slot{});
    if (Count() > 0) SetCount(Count() - 1);
  }
}

int AssistantInstances::Find(uint16_t model) const {
  if (!Valid()) return -1;
  for (int k = 0; k < kSlots; ++k) {
    const Slot s = Read(k);
    // Free slots hold model 0, so without the window test a search for model 0 would match one.
    if (s.window != 0 && s.model == model) return k;
  }
  return -1;
}

void AssistantInstances::SetRequest(int slot) {
  if (!Valid() || slot < 0 || slot >= kSlots) return;
  Slot s = Read(slot);
  s.request = 1;
  Write(slot, s);
}

int AssistantInstances::Take(uint32_t window, uint16_t model, bool system) {
  if (!Valid() || Count() >= kSlots) return -1;
  for (int k = 0; k < kSlots; ++k) {
    if (Read(k).window != 0) continue;
    Write(k, {window, model, 0, 0, system ? 1u : 0u});
    SetCount(Count() + 1);
    return k;
  }
  return -1;
}

bool AssistantInstances::Free(uint32_t window) {
  // Window 0 marks a free slot; searching for it would match an unused slot and lower the count
  // wrongly.
  if (!Valid() || window == 0) return false;
  for (int k = 0; k < kSlots; ++k) {
    if (Read(k).window != window) continue;
    Write(k, Slot{});
    if (Count() > 0) SetCount(Count() - 1);
    return true;
  }
  return false;
}
