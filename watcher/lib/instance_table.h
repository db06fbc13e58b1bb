#pragma once
// The status monitors running on this computer, one per printer model: the
// shared memory "WATCHERInst" of four 794-byte slots and a count byte
// (3,177 bytes, little-endian), zero when first made. Every operation runs
// under the named mutex "WATCHERInstLock". Opening the table clears the
// slots whose window has gone.
//
// Which process is a model's monitor is decided by its door (monitor_door.h),
// not here: only the holder of the model's door registers the model, and
// it writes its slot's request fields as it serves the requests of later
// starts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comsvc/cs_memory.h"
#include "comsvc/cs_mutex.h"

class MonitorInstanceTable {
 public:
  static constexpr uint32_t kSize = 3177;
  static constexpr uint32_t kSlotSize = 794;
  static constexpr int kSlots = 4;
  static constexpr uint32_t kCountOffset = 3176;
  // Offsets within a slot.
  static constexpr uint32_t kWindow = 0, kModel = 4, kPort = 6, kPrinter = 526, kPending = 782, kReplacing = 786,
                            kSystem = 790;
  static constexpr uint32_t kPortChars = 260, kPrinterChars = 128;
  static constexpr uint32_t kLockWaitMs = 5000;

  struct Slot {
    uint32_t window = 0;  // 0: free
    uint16_t model = 0;
    std::u16string port, printer;  // a pending request's
    uint32_t pending = 0;          // a start's request is being handed to the owner
    uint32_t replacing = 0;        // the owner gives the slot up to a start running as SYSTEM
    uint32_t system = 0;           // the owner runs as "SYSTEM"
  };

  // `alive` tells whether a slot's window is still a window (IsWindow).
  explicit MonitorInstanceTable(std::function<bool(uint32_t)> alive);
  ~MonitorInstanceTable();
  MonitorInstanceTable(const MonitorInstanceTable&) = delete;
  MonitorInstanceTable& operator=(const MonitorInstanceTable&) = delete;

  bool Valid() const { return bytes_ != nullptr; }

  Slot Read(int slot);
  uint8_t Count();
  // The slot of the model, or -1.
  int Find(uint16_t model);
  // The first free slot gets the window and model, clear requests and the
  // SYSTEM mark, and the count grows: its index, or -2 when the count is 4
  // or more or no slot is free.
  int Register(uint32_t window, uint16_t model, bool system);
  // The slot of the window, or -1.
  int SlotOf(uint32_t window);
  // Marks a request pending on the window's slot: its index, or -1 when the
  // window holds none (its monitor is ending).
  int MarkPending(uint32_t window);
  // Clears every field of the slot and lowers the count.
  void Free(int slot);
  // Frees the slot for a new owner unless a request is pending on it: the
  // being-replaced mark is set first. False when a request is pending.
  bool FreeUnlessPending(int slot);
  void SetPending(int slot, uint32_t value);
  // Writes the port and printer of a request (each cut to its field).
  void SetRequest(int slot, const std::u16string& port, const std::u16string& printer);
  // Takes the request's port and printer out of the slot (both cleared);
  // false when the slot holds none.
  bool TakeRequest(int slot, std::u16string* port, std::u16string* printer);

 private:
  class Hold;
  uint8_t* At(int slot) { return bytes_ + slot * kSlotSize; }
  void ClearLocked(int slot);
  void ClearStaleLocked();
  int FindLocked(uint16_t model);
  int SlotOfLocked(uint32_t window);

  std::unique_ptr<CSSharedMemBlock> block_;
  std::unique_ptr<CSMutex> mutex_;
  uint8_t* bytes_ = nullptr;
  std::function<bool(uint32_t)> alive_;
};
