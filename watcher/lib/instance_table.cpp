/*
 * Keeps the list of running monitors as raw little-endian bytes in shared memory, so that separate
 * processes find the same fields at the same offsets. The constructor maps the block, takes the
 * named mutex once to see that it can be had, and clears stale slots. Each later operation on the
 * bytes opens a Hold, and the methods ending in Locked rely on their caller's Hold. The count byte
 * must move with the slots: Register raises it, Free and the stale sweep lower it. Without memory
 * or mutex the operations change nothing and return their empty answer.
 */
#include "watcher/lib/instance_table.h"

#include <algorithm>

#include "platform/win/le_bytes.h"

namespace {

// Four slots of 794 bytes and the count byte make 3177. Texts take two bytes a character, so the
// port runs from 6 to 526 and the printer from 526 to 782.
static_assert(MonitorInstanceTable::kSlots * MonitorInstanceTable::kSlotSize + 1 == MonitorInstanceTable::kSize);
static_assert(MonitorInstanceTable::kPort + 2 * MonitorInstanceTable::kPortChars == MonitorInstanceTable::kPrinter);
static_assert(MonitorInstanceTable::kPrinter + 2 * MonitorInstanceTable::kPrinterChars ==
              MonitorInstanceTable::kPending);
static_assert(MonitorInstanceTable::kSystem + 4 == MonitorInstanceTable::kSlotSize);

void ZeroFill(void* memory, uint32_t size) { std::fill_n(static_cast<uint8_t*>(memory), size, uint8_t{0}); }

}  // namespace

// Holds the table's mutex for one operation; Held() is false when it could
// not be had within the bound, and the operation then does nothing.
class MonitorInstanceTable::Hold {
 public:
  explicit Hold(MonitorInstanceTable& t) : t_(t) {
    // The tests run left to right, so a table without its memory fails at once and does not wait
    // for the mutex.
    held_ = t.bytes_ && t.mutex_ && t.mutex_->Aquire(kLockWaitMs) == 0;
  }
  ~Hold() {
    if (held_) t_.mutex_->Release();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool Held() const { return held_; }

 private:
  MonitorInstanceTable& t_;
  bool held_ = false;
};

MonitorInstanceTable::MonitorInstanceTable(std::function<bool(uint32_t)> alive) : alive_(std::move(alive)) {
  int32_t err = 0;
  block_ = std::make_unique<CSSharedMemBlock>(&err, u"WATCHERInst", kSize, ZeroFill);
  mutex_ = std::make_unique<CSMutex>(u"WATCHERInstLock");
  if (err == 0) bytes_ = static_cast<uint8_t*>(block_->Lock());
  // Also a trial of the mutex: on failure bytes_ goes back to null, so Valid() turns false and
  // later Holds fail without waiting.
  Hold h(*this);
  if (!h.Held()) {
    bytes_ = nullptr;  // a table that cannot be guarded is not used
    return;
  }
  ClearStaleLocked();
}

MonitorInstanceTable::~MonitorInstanceTable() = default;

// Leaves the old port and printer texts in place: a zero window already marks the slot free, and
// Register wipes the whole slot before it is used again.
void MonitorInstanceTable::ClearStaleLocked() {
  for (int k = 0; k < kSlots; ++k) {
    uint8_t* p = At(k);
    const uint32_t window = le::Load32(p + kWindow);
    if (window == 0 || !alive_ || alive_(window)) continue;
    for (uint32_t off : {kWindow, kPending, kReplacing, kSystem}) le::Store32(p + off, 0);
    le::Store16(p + kModel, 0);
    // Held at zero, because the byte would wrap to 255 and Register would then refuse every start.
    if (bytes_[kCountOffset] > 0) --bytes_[kCountOffset];
  }
}

MonitorInstanceTable::Slot MonitorInstanceTable::Read(int slot) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return {};
  const uint8_t* p = At(slot);
  return {le::Load32(p + kWindow),  le::Load16(p + kModel),   le::LoadText16(p + kPort, kPortChars),
          le::LoadText16(p + kPrinter, kPrinterChars), le::Load32(p + kPending), le::Load32(p + kReplacing),
          le::Load32(p + kSystem)};
}

uint8_t MonitorInstanceTable::Count() {
  Hold h(*this);
  return h.Held() ? bytes_[kCountOffset] : 0;
}

int MonitorInstanceTable::Find(uint16_t model) {
  Hold h(*this);
  return h.Held() ? FindLocked(model) : -1;
}

int MonitorInstanceTable::FindLocked(uint16_t model) {
  // The window is tested too, because a free slot holds model 0 and would otherwise match a search
  // for it.
  for (int k = 0; k < kSlots; ++k)
    if (le::Load32(At(k) + kWindow) != 0 && le::Load16(At(k) + kModel) == model) return k;
  return -1;
}

int MonitorInstanceTable::Register(uint32_t window, uint16_t model, bool system) {
  Hold h(*this);
  if (!h.Held()) return -2;
  if (bytes_[kCountOffset] >= kSlots) return -2;
  for (int k = 0; k < kSlots; ++k) {
    uint8_t* p = At(k);
    if (le::Load32(p + kWindow) != 0) continue;
    ClearLocked(k);
    le::Store32(p + kWindow, window);
    le::Store16(p + kModel, model);
    le::Store32(p + kSystem, system ? 1 : 0);
    ++bytes_[kCountOffset];
    return k;
  }
  return -2;
}

void MonitorInstanceTable::ClearLocked(int slot) { std::fill_n(At(slot), kSlotSize, uint8_t{0}); }

void MonitorInstanceTable::Free(int slot) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return;
  // Read before the wipe, so that freeing a slot that is already free does not lower the count.
  const bool used = le::Load32(At(slot) + kWindow) != 0;
  ClearLocked(slot);
  if (used && bytes_[kCountOffset] > 0) --bytes_[kCountOffset];
}

// Tests and frees under one Hold, so a MarkPending from another process comes either before it and
// is respected, or after it and finds no slot.
bool MonitorInstanceTable::FreeUnlessPending(int slot) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots || le::Load32(At(slot) + kPending) != 0) return false;
  le::Store32(At(slot) + kReplacing, 1);
  Free(slot);  // the mutex is recursive for its owner
  return true;
}

void MonitorInstanceTable::SetPending(int slot, uint32_t value) {
  Hold h(*this);
  if (h.Held() && slot >= 0 && slot < kSlots) le::Store32(At(slot) + kPending, value);
}

int MonitorInstanceTable::SlotOf(uint32_t window) {
  Hold h(*this);
  return h.Held() ? SlotOfLocked(window) : -1;
}

int MonitorInstanceTable::SlotOfLocked(uint32_t window) {
  for (int k = 0; window != 0 && k < kSlots; ++k)
    if (le::Load32(At(k) + kWindow) == window) return k;
  return -1;
}

int MonitorInstanceTable::MarkPending(uint32_t window) {
  Hold h(*this);
  const int slot = h.Held() ? SlotOfLocked(window) : -1;
  if (slot >= 0) le::Store32(At(slot) + kPending, 1);
  return slot;
}

void MonitorInstanceTable::SetRequest(int slot, const std::u16string& port, const std::u16string& printer) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return;
  le::StoreText16(At(slot) + kPort, kPortChars, port);
  le::StoreText16(At(slot) + kPrinter, kPrinterChars, printer);
}

bool MonitorInstanceTable::TakeRequest(int slot, std::u16string* port, std::u16string* printer) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return false;
  *port = le::LoadText16(At(slot) + kPort, kPortChars);
  *printer = le::LoadText16(At(slot) + kPrinter, kPrinterChars);
  le::StoreText16(At(slot) + kPort, kPortChars, u"");
  le::StoreText16(At(slot) + kPrinter, kPrinterChars, u"");
  // Both fields are cleared even when one of them was empty and the answer is false.
  return !port->empty() && !printer->empty();
}
