#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "comsvc/cs_mutex.h"
#include "engine/shared_printer_state.h"

class VirtualPrinter;

// One printer of the registry.
struct VPREGENTRY {
  uint32_t value = 0;  // stored by the creator, answered by lookups
  VirtualPrinter* printer = nullptr;
  std::u16string key;  // "MODEL|PORT"
  // Busy flag and cancel states, shared with the other processes of the
  // root that hold the same printer.
  SharedPrinterSlot* shared = nullptr;
  uint32_t reserved = 0;
  uint32_t holders = 0;         // VPGetPointer/VPCreate not yet released by VPDestroy
  std::u16string printerName;   // upper-cased, with the port as in the key
};

// The process's table of printers. Every operation runs under the named
// mutex "CVK4vp" (recursive for its owner) through Locked.
class VPRegistry {
 public:
  static constexpr size_t kSlots = 10;

  // The registry, made on first use; null when no memory is left.
  static VPRegistry* Get();
  // Deletes the registry. With release_shared this process also gives up
  // its shared slots; a library being unloaded at exit leaves them, as the
  // named objects they need may be gone, and an ended process holds none.
  static void End(bool release_shared = true);

  // "MODEL|PORT": upper-cased, without a trailing ':' of the port.
  static std::u16string Key(const char16_t* name, const char16_t* port);

  // Runs f() under the mutex: f's answer, or -5 when the mutex cannot be had.
  template <class F>
  int32_t Locked(F f) {
    if (mutex_.Aquire(kLockWaitMs) != 0) return -5;
    struct Release {
      CSMutex& m;
      ~Release() { m.Release(); }
    } release{mutex_};
    return f();
  }

  VPREGENTRY* Find(std::u16string_view key);
  VPREGENTRY* FindPrinter(const VirtualPrinter* printer);
  // The entry whose model or printer name and port are these.
  VPREGENTRY* FindByName(const char16_t* name, const char16_t* port);
  // Takes the first free slot; false when all are taken.
  bool Insert(std::unique_ptr<VPREGENTRY> entry);
  void Remove(VPREGENTRY* entry);
  // The root's shared printer state; null when it could not be opened. Its
  // slots change only under Locked.
  SharedPrinterTable* Shared() { return shared_.get(); }

 private:
  // The other party holding the lock is a job of this process or of another
  // that shares the name; none holds it for long.
  static constexpr uint32_t kLockWaitMs = 60000;

  VPRegistry();
  ~VPRegistry();
  std::array<std::unique_ptr<VPREGENTRY>, kSlots> slots_;
  CSMutex mutex_;
  std::unique_ptr<SharedPrinterTable> shared_;
};
