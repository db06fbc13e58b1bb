/*
 * Keeps the table of shared areas this process has open and turns handles into the memory and
 * mutex behind them. Creating and releasing an area run under one named creation mutex, the heap
 * inside an area is guarded by the area's own mutex, and the in-process table by table_lock. Locks
 * are taken in that order: creation mutex, area mutex, table lock. The log and its debug bits are
 * served from the same Manager, which is set up on first use.
 */
#include "io/ioheap/areas.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "io/common/log_file.h"
#include "io/common/security.h"
#include "io/common/trace.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace ioheap {

namespace {

// A slot counts as taken while mem is set. Members are destroyed from the last to the first, so
// mem, which holds a plain pointer to the section, goes before the section does.
struct Slot {
  std::unique_ptr<win::SharedSection> section;
  std::unique_ptr<win::NamedMutex> mutex;
  std::unique_ptr<AreaMemory> mem;
  std::string name;
};

// The process's state, made on first use.
struct Manager {
  std::mutex table_lock;  // the critical section of the area table
  std::vector<Slot> slots;
  std::unique_ptr<win::NamedMutex> creation;  // "UniversalMMMCriticalMutex"
  uint32_t debug = 0;
};

Manager& TheManager() {
  static Manager m;
  static std::once_flag once;
  std::call_once(once, [] {
    m.creation = std::make_unique<win::NamedMutex>(u"UniversalMMMCriticalMutex");
    const auto v = win::ProfileGet(win::ProfilePath(u"cvvtbx00.ini"), u"DebugMsg", u"CVVMEM00");
    m.debug = v ? io::ParseDecimal(win::ToUtf8(*v)) : 0;
    // The bits are tested directly because LogOn calls TheManager, which would enter this
    // call_once again from inside itself and hang.
    if (!m.creation->valid() && (m.debug & kLogErrors))
      Log("InitMemoryManager:CreateUniversalMutex failure , Err = %ld\n", 0L);
  });
  return m;
}

bool ValidName(const char* name) {
  if (!name || !*name) return false;
  // Counting stops one past the limit, so an overlong name is not read to its end: 252 characters
  // pass, 253 do not.
  size_t n = 0;
  while (name[n] && n <= kMaxAreaName) ++n;
  return n <= kMaxAreaName;
}

}  // namespace

bool TakeMutex(win::NamedMutex& m) {
  const win::Status s = m.Acquire(io::kNoTimeLimit);
  return s == win::Status::Ok || s == win::Status::Abandoned;
}

bool LogOn(uint32_t bits) { return (TheManager().debug & bits) != 0; }

void Log(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y\n", &local);
  char line[640];
  std::snprintf(line, sizeof line, "0x%lX/0x%lX @ %s\t%s", static_cast<unsigned long>(::getpid()),
                static_cast<unsigned long>(::syscall(SYS_gettid)), when, message);
  io::AppendToNamedFile("C:\\mapmem.txt", line);
}

AreaRef FindArea(uint32_t handle) {
  Manager& m = TheManager();
  AreaRef ref;
  if (handle == 0 || (handle & 0xFFFF) != 0) return ref;
  // Handle 0x20000 is slot 1. Handle 0 was refused above, so the subtraction cannot wrap.
  const size_t slot = handle / 65536 - 1;
  std::lock_guard<std::mutex> g(m.table_lock);
  if (slot >= m.slots.size() || !m.slots[slot].mem) return ref;
  // The slot keeps ownership of both objects; these pointers last only until ReleaseSharedArea
  // empties the slot.
  ref.mem = m.slots[slot].mem.get();
  ref.mutex = m.slots[slot].mutex.get();
  ref.name = m.slots[slot].name;
  return ref;
}

AreaLock::AreaLock(const AreaRef& area) : mutex_(area.mutex) {
  held_ = mutex_ && TakeMutex(*mutex_);
  if (!held_ && LogOn(kLogWaits)) Log("area mutex wait ran out for %s\n", area.name.c_str());
}

AreaLock::~AreaLock() {
  if (held_) mutex_->Release();
}

void AreaLock::Release() {
  if (held_) mutex_->Release();
  held_ = false;
}

bool AreaLock::Reacquire() {
  held_ = mutex_ && TakeMutex(*mutex_);
  return held_;
}

uint32_t CreateSharedArea(uint32_t size, const char* name, uint32_t flags, uint32_t* created) {
  if (created) *created = 0;
  Manager& m = TheManager();
  if (!ValidName(name) || size < kUnit || size > win::SharedSection::kMaxSize || !m.creation->valid()) return 0;
  if (!TakeMutex(*m.creation)) return 0;
  struct Unlock {
    win::NamedMutex& mutex;
    ~Unlock() { mutex.Release(); }
  } unlock{*m.creation};
  // From here on an early return destroys the half-made slot before unlock, which was declared
  // first, so section and mutex close while the creation mutex is still held.
  io::SecurityAttributes sa;
  io::SecurityDescriptor sd;
  if (!io::MakeSharedObjectSecurity(&sa, &sd)) return 0;
  const std::u16string wide = win::FromUtf8(name);
  bool fresh = false;
  // Rounds up to whole units in 64 bits, so a size near the 32-bit limit does not wrap; one byte
  // over a unit reserves two units.
  const uint64_t reserved = (uint64_t(size) + kUnit - 1) / kUnit * kUnit;
  Slot slot;
  slot.section = win::SharedSection::Open(wide, reserved, &fresh);
  if (!slot.section) return 0;
  slot.mutex = std::make_unique<win::NamedMutex>(u"MAPMEM_" + wide);
  if (!slot.mutex->valid()) {
    if (LogOn(kLogErrors)) Log("AllocAreaMutex:CreateMutex failure , Err = %ld\n", 0L);
    return 0;
  }
  slot.mem = std::make_unique<AreaMemory>();
  slot.mem->data = slot.section->data();
  slot.mem->size = slot.section->size();
  slot.mem->section = slot.section.get();
  slot.name = name;
  if (fresh) {
    // The section already exists under its name but has no heap yet. The creation mutex makes
    // another creator wait until HeapInit is done, and the area mutex covers the heap's first
    // writes.
    if (!TakeMutex(*slot.mutex)) return 0;
    const bool made = HeapInit(*slot.mem, nullptr, size, name, flags | kGrowable, nullptr);
    slot.mutex->Release();
    if (!made) {
      if (LogOn(kLogErrors)) Log("AP: VirtualAlloc failed; gle = %ld\n", 0L);
      return 0;
    }
  }
  uint32_t handle = 0;
  {
    std::lock_guard<std::mutex> g(m.table_lock);
    // Takes the first free slot, so handles of released areas are used again. The table is not
    // searched by name: creating the same area twice in one process fills two slots.
    size_t index = 0;
    while (index < m.slots.size() && m.slots[index].mem) ++index;
    if (index == m.slots.size()) m.slots.resize(m.slots.size() + 16);
    handle = static_cast<uint32_t>((index + 1) * 65536);
    if (LogOn(kLogAreas)) Log("AAM: MMI 0x%lX; hMapMem 0x%lX; hMutex 0x%lX; MAPMEM_%s\n", static_cast<unsigned long>(handle),
                              static_cast<unsigned long>(index), static_cast<unsigned long>(index), name);
    m.slots[index] = std::move(slot);
  }
  if (created) *created = fresh ? 1 : 0;
  return handle;
}

int ReleaseSharedArea(uint32_t handle) {
  Manager& m = TheManager();
  if (!m.creation->valid() || !TakeMutex(*m.creation)) return 1;
  const AreaRef area = FindArea(handle);
  if (area) {
    // Outlives both scopes below, so the memory is unmapped after the area mutex and the table
    // lock have been let go, yet before the creation mutex is released.
    Slot gone;
    {
      AreaLock lock(area);
      std::lock_guard<std::mutex> g(m.table_lock);
      gone.section = std::move(m.slots[handle / 65536 - 1].section);
      gone.mem = std::move(m.slots[handle / 65536 - 1].mem);
    }
    std::lock_guard<std::mutex> g(m.table_lock);
    // The mutex leaves the slot in a second step because lock still had to release it at the end
    // of the scope above. In between the slot looks free, and the creation mutex keeps
    // CreateSharedArea from filling it.
    gone.mutex = std::move(m.slots[handle / 65536 - 1].mutex);
    m.slots[handle / 65536 - 1] = Slot{};
    if (LogOn(kLogAreas)) Log("FAM: MMI 0x%lX; hMapMem 0x%lX; hMutex 0x%lX\n", static_cast<unsigned long>(handle), 0ul, 0ul);
  }
  m.creation->Release();
  return 1;
}

uint8_t* ConvertHandle(uint32_t handle) {
  const AreaRef area = FindArea(handle);
  return area ? area.mem->data : nullptr;
}

}  // namespace ioheap
