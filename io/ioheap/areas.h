#pragma once
// Named shared areas: the per-process area table, area handles
// ((slot + 1) x 65,536), the creation mutex and each area's mutex, and the
// debug switch and log of IOHEAP.
#include <cstdint>
#include <memory>
#include <string>

#include "io/ioheap/heap.h"
#include "platform/win/named_mutex.h"

namespace ioheap {

// Longest area name: "MAPMEM_" + name stays a valid object name of 259
// characters.
inline constexpr size_t kMaxAreaName = 252;

// Debug bits of "cvvtbx00.ini" [DebugMsg] "CVVMEM00".
inline constexpr uint32_t kLogErrors = 0x1, kLogWaits = 0x2, kLogEntry = 0x4, kLogExit = 0x8, kLogAreas = 0x10;
bool LogOn(uint32_t bits);
// Appends "0x<pid>/0x<tid> @ <time>\t<message>" to "C:\mapmem.txt".
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One area of this process, resolved from its handle.
struct AreaRef {
  AreaMemory* mem = nullptr;
  win::NamedMutex* mutex = nullptr;
  std::string name;
  explicit operator bool() const { return mem != nullptr; }
};
AreaRef FindArea(uint32_t handle);

// Waits for a mutex up to the port stack's ceiling; an abandoned mutex is
// taken over.
bool TakeMutex(win::NamedMutex& m);

// Holds an area's mutex for a scope; held() false when the wait ran out.
class AreaLock {
 public:
  explicit AreaLock(const AreaRef& area);
  ~AreaLock();
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;
  bool held() const { return held_; }
  // Lets the mutex go for a wait and takes it back; false when taking it
  // back ran out (the lock is then not held).
  void Release();
  bool Reacquire();

 private:
  win::NamedMutex* mutex_;
  bool held_ = false;
};

uint32_t CreateSharedArea(uint32_t size, const char* name, uint32_t flags, uint32_t* created);
int ReleaseSharedArea(uint32_t handle);
uint8_t* ConvertHandle(uint32_t handle);

}  // namespace ioheap
