#pragma once
// The status monitors running on this computer, one per printer model: the
// shared memory "WATCHERInst" of four 794-byte slots and a count byte
// (3,177 bytes, little-endian), zero when first made. Every operation runs
// under the named mutex "WATCHERInstLock". Opening the table clears the
// slots whose window has gone.
//
// Beside the slots, notes in the run folder "watcher-start" make a monitor
// findable from its first look at the table until it is up: a starter
// claims its model's start, so that a second start for the model waits for
// it and hands its request on, and two starters never both register; and
// `watcher KillAll` marks its own start, so that a monitor started before
// it does not come up, however late it reaches the table.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comsvc/cs_memory.h"
#include "comsvc/cs_mutex.h"
#include "platform/win/process_start.h"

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
    uint32_t pending = 0;          // a starter is posting a request
    uint32_t replacing = 0;        // a starter running as SYSTEM takes the slot over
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
  // or more or no slot is free. A starter gives its `started`: kEnded when
  // a KillAll started after it, kGaveWay when the model has a monitor or
  // an earlier start of the model took the claim over from it.
  static constexpr int kEnded = -3, kGaveWay = -4;
  int Register(uint32_t window, uint16_t model, bool system, const win::ProcessStart* started = nullptr);

  // What a starter of the model's monitor finds, started at `me`:
  enum class Start {
    kRunning,  // the model's monitor is up, in *slot
    kClaimed,  // none runs or starts: `me` holds the claim and goes on as it
    kFree,     // none runs or starts, and `me` was not to claim
    kWait,     // another process starts as the model's monitor
    kEnded,    // a KillAll started after `me`
  };
  // With `claim_it`, `me` claims the start when none runs or starts. A
  // claim of a start later than `me` that has not registered gives way: the
  // earlier start becomes the monitor, as its starter expects.
  Start StartAs(uint16_t model, const win::ProcessStart& me, bool claim_it, int* slot);
  // Gives the claim up when `me` holds it: its start is done, or failed.
  void EndClaim(uint16_t model, const win::ProcessStart& me);
  // KillAll: marks the start of `killer` (a later mark stays) and answers
  // the windows of every occupied slot.
  std::vector<uint32_t> EndAll(const win::ProcessStart& killer);
  // Clears every field of the slot and lowers the count.
  void Free(int slot);
  // Frees the slot for a new owner unless a request is pending on it: the
  // being-replaced mark is set first. False when a request is pending.
  bool FreeUnlessPending(int slot);
  void SetPending(int slot, uint32_t value);
  void SetReplacing(int slot, uint32_t value);
  // Writes the port and printer of a request (each cut to its field).
  void SetRequest(int slot, const std::u16string& port, const std::u16string& printer);
  // Takes the request's port and printer out of the slot (both cleared);
  // false when the slot holds none.
  bool TakeRequest(int slot, std::u16string* port, std::u16string* printer);
  // The windows of every occupied slot.
  std::vector<uint32_t> Windows();

 private:
  class Hold;
  uint8_t* At(int slot) { return bytes_ + slot * kSlotSize; }
  void ClearLocked(int slot);
  void ClearStaleLocked();
  int FindLocked(uint16_t model);
  std::vector<uint32_t> WindowsLocked();
  bool EndedLocked(const win::ProcessStart& started);

  std::unique_ptr<CSSharedMemBlock> block_;
  std::unique_ptr<CSMutex> mutex_;
  uint8_t* bytes_ = nullptr;
  std::function<bool(uint32_t)> alive_;
};
