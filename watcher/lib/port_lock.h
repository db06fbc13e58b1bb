#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "comsvc/cs_mutex.h"

struct PrinterContext;

// Two contexts share a port lock when their ports are equal and their
// printers are local or connections of one server (names compared without
// regard to case).
bool SamePortGroup(const PrinterContext& a, const PrinterContext& b);

// Decides which context of the process may have the engine's trap events on
// a physical port. Every operation holds a mutex that all status-monitor
// processes share, so the engine's trap registration on a port shared by
// several monitors is serialised too.
class PortLockTable {
 public:
  // Stands for the program's instance handle, the same in every status
  // monitor process, so that all of them meet at one mutex.
  static constexpr long kInstance = 0x400000;
  static constexpr uint32_t kOwnerWaitMs = 1000;

  // What taking and releasing the port means at a context (the engine link,
  // the status dialog): the table only decides who.
  struct PortOps {
    std::function<void(PrinterContext&, bool forced)> take;
    std::function<void(PrinterContext&, bool forced)> release;
  };

  PortLockTable(size_t contexts, PortOps ops);
  ~PortLockTable();
  PortLockTable(const PortLockTable&) = delete;
  PortLockTable& operator=(const PortLockTable&) = delete;

  static std::u16string MutexName();
  bool Valid() const { return valid_; }

  // The slot of the context's group (a new one for a new group) becomes its
  // lock index; false when the table is invalid or full.
  bool AssignIndex(PrinterContext& context);
  // Makes the context the owner of its slot and takes the port there: its
  // lock-held flag, or 0 when it owned the slot already or the owner keeps
  // the port.
  uint32_t Take(PrinterContext& context, bool forced);
  // The context releases the port; a released owner frees its slot. True
  // when the port is released.
  bool Release(PrinterContext& context, bool forced);

  struct Slot {
    PrinterContext* first = nullptr;  // first context of the group
    PrinterContext* owner = nullptr;
  };
  const std::vector<Slot>& Slots() const { return slots_; }
  size_t Used() const { return used_; }

 private:
  // Holds the shared mutex for its life; Held() is false when it could not
  // be had.
  class Hold;
  Slot* SlotOf(const PrinterContext& context);
  bool ReleaseHeld(PrinterContext& context, bool forced);
  // Lets go of the mutex and runs the window messages of this thread for a
  // while, so that the owner can finish releasing (in this process or
  // another).
  void WaitForOwner();

  std::vector<Slot> slots_;
  size_t used_ = 0;
  [[maybe_unused]] size_t contexts_ = 0;  // kept; the slots give the count
  bool valid_ = false;
  std::unique_ptr<CSMutex> mutex_;
  PortOps ops_;
};
