#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace win {
class SharedMemory;
}

// The state of a printer that a job and a status monitor in two processes
// share: one slot per model and port in a named shared-memory table of the
// runtime root. The process that runs the job keeps the job's fields, the
// head of its event list and its block message current; a monitor in
// another process reads them there and leaves its queries, answers and trap
// window in the slot's request ring, which the job's process applies at its
// next band or wait step. Busy flag and cancel states live only here, so a
// cancel reaches the job whichever process asks.
//
// Every change runs under the registry's mutex "CVK4vp"; the few words that
// are read on every band without it (the count of cancelled states, the
// request serial, the job's process) are 32-bit and read atomically. The
// layout is the host's, little-endian, fixed by the asserts below.

struct SharedRequest {
  uint32_t query;       // the monitor's FindState query
  uint32_t eventType;   // answers 7-9: the event the monitor answered
  uint32_t headSerial;  // queries 2 and 11: the head the monitor was shown
};
static_assert(sizeof(SharedRequest) == 12);
static_assert(std::is_trivial_v<SharedRequest>);

struct SharedPrinterSlot {
  // Every process of the root that holds the printer: jobs started
  // together, their status monitors and property sheets. A process that
  // finds no place cannot use the printer, so there is room for many.
  static constexpr size_t kHolders = 64;
  static constexpr size_t kKeyChars = 192;
  static constexpr size_t kPrinterKeyChars = 392;
  static constexpr size_t kDocumentChars = 64;
  static constexpr size_t kBlockBytes = 64;
  static constexpr size_t kRing = 16;

  uint32_t holders[kHolders];           // processes with the printer in their registry; 0 none
  char16_t key[kKeyChars];              // "MODEL|PORT", as the registry builds it
  char16_t printerKey[kPrinterKeyChars];  // "PRINTER|PORT" of the first creator
  uint32_t busy;                        // the process running a front-end job; 0 none
  int32_t frontEndCancel;
  int32_t backEndCancel;
  uint32_t jobPid;                      // the process whose job is open; 0 none
  uint32_t jobOpen;
  uint16_t pageCount;
  uint16_t progress;                    // query 1's value
  char16_t document[kDocumentChars];
  uint32_t headSerial;                  // grows whenever the published head changes
  uint32_t headType;
  uint32_t headError;
  uint32_t awaited;                     // the prompt event a job waits on; 0 none
  char blockMessage[kBlockBytes];
  uint32_t trapWindow;                  // the monitor's window for trap events; 0 none
  uint32_t trapMessage;
  uint32_t requestSerial;               // grows with every request the monitor leaves
  uint32_t ringStart;                   // requests not yet taken: ring[ringStart .. +ringCount)
  uint32_t ringCount;
  uint32_t queriesDropped;              // queries that found the ring full
  SharedRequest ring[kRing];
  uint32_t printerHeard;                // the open job's printer has said how it is
};
static_assert(sizeof(SharedPrinterSlot) == 256 + 384 + 784 + 24 + 128 + 16 + 64 + 24 + 192 + 4);
static_assert(std::is_trivial_v<SharedPrinterSlot>);
static_assert(offsetof(SharedPrinterSlot, busy) == 1424);
static_assert(offsetof(SharedPrinterSlot, document) == 1448);
static_assert(offsetof(SharedPrinterSlot, ring) == 1680);

struct SharedPrinterHeader {
  uint32_t version;
  int32_t cancelled;  // cancel states of all slots that are not "running"
  uint32_t reserved[2];
};
static_assert(sizeof(SharedPrinterHeader) == 16);

class SharedPrinterTable {
 public:
  static constexpr size_t kSlots = 32;
  static constexpr uint32_t kVersion = 3;

  // The root's table; null when it cannot be opened. Its name carries the
  // version (Name), so that a table another build made, with another
  // layout, is another object: never read as this one, and this build
  // makes its own beside it. One of this name whose header names another
  // version is refused.
  static std::unique_ptr<SharedPrinterTable> Open();
  static std::u16string Name();
  ~SharedPrinterTable();

  // --- Under the registry's mutex.

  // The live slot whose model key, or else printer key, is key; null.
  SharedPrinterSlot* Find(std::u16string_view key);
  // The slot of key, made when there is none, with this process among its
  // holders; null when the keys do not fit or every slot is taken.
  SharedPrinterSlot* Attach(std::u16string_view key, std::u16string_view printer_key);
  // This process no longer holds the slot; a slot without a live holder or
  // job is free.
  void Detach(SharedPrinterSlot* slot);
  // mode 0 the front end, else the back end.
  void SetCancel(SharedPrinterSlot* slot, int32_t mode, int32_t state);
  int32_t Cancel(const SharedPrinterSlot* slot, int32_t mode) const;
  // Leaves a request for the job's process; false when the ring is full.
  static bool PushRequest(SharedPrinterSlot* slot, const SharedRequest& request);
  // The requests left in the ring, oldest first; the ring is then empty.
  static std::vector<SharedRequest> TakeRequests(SharedPrinterSlot* slot);
  // A slot's text as a terminated copy, never read past its field.
  static void CopyText(char16_t* out, size_t out_chars, const char16_t* field, size_t field_chars);

  // --- Without the mutex.

  // No cancel state of the root is set: the common case of every band.
  bool NoneCancelled() const;
  // A slot whose job runs in another live process.
  static bool JobElsewhere(const SharedPrinterSlot* slot);
  static uint32_t Load(const uint32_t& word) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_acquire);
  }
  static void Store(uint32_t& word, uint32_t value) {
    std::atomic_ref<uint32_t>(word).store(value, std::memory_order_release);
  }

 private:
  SharedPrinterTable() = default;
  SharedPrinterHeader* Header() const;
  SharedPrinterSlot* Slots() const;
  bool Live(const SharedPrinterSlot& slot) const;
  void Free(SharedPrinterSlot& slot);

  std::unique_ptr<win::SharedMemory> memory_;
};
