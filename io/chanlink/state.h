#pragma once
// CHANLINK's state in one process: the shared areas it mapped, the two
// named blocks it keeps locked, the seven mutexes, the port table and the
// tuning values; with the locks and block wrappers every operation uses.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "io/chanlink/records.h"
#include "platform/win/named_mutex.h"

namespace chanlink {

struct Tuning {
  uint32_t busy_timeout = 2000;      // MLC_PACKET_TIMEOUT_WHILE_BUSY
  uint32_t not_busy_timeout = 1000;  // MLC_PACKET_TIMEOUT_WHILE_NOT_BUSY
  uint32_t inter_packet = 150;       // MLC_INTER_PACKET_TIME_OUT
  uint32_t min_poll = 1000;
  uint32_t max_poll = 5000;
  uint32_t ping_interval = 15;
  uint32_t to_host_size = 1024;
  uint32_t to_peri_size = 4102;
  uint32_t grant_fast_size = 0x7FFF;
  uint32_t credit_timeout = 5000;
  uint32_t do_mem_copy = 1;
  uint32_t ppi_mutex_timeout = 100;
  uint32_t force_poll = 0;
  uint32_t resent_stream_packet = 0;
  // The bound of a blocking read or write given no time-out (-1).
  uint32_t blocking_ceiling = 60000;
};

struct PortEntry {
  char name[8] = {};
  uint32_t handle = 0;  // from VCOMM_OpenCommA, 0 none
  int uses = 0;
};

struct ProcessState {
  bool attached = false;
  uint32_t global_area = 0;
  MlcGlobalData* global = nullptr;  // "GLOBAL", locked while attached
  PerPortInfo* ports = nullptr;     // "PORTS", locked while attached
  std::mutex local;                 // the port table and the area handles
  uint32_t port_area[kPorts] = {};  // PortMapMemInfo
  PortEntry table[kPorts];
  std::unique_ptr<win::NamedMutex> ppi[kPorts], read[kPorts], mgd;
  Tuning tuning;
  std::atomic<bool> granting{false};
  bool created = false;  // this process made the global area
  bool attach_tried = false;
};

ProcessState& State();
// True while attached. A process that has the library only as another
// library's dependency (never through the module loader) attaches at its
// first call.
bool Attached();

// Process attach and detach. Attach answers false when the area, a block
// or a mutex cannot be made (nothing is then held).
bool Attach();
void Detach();
// Gives back the areas, blocks and mutexes attach took.
void ReleaseGlobal(ProcessState& s);
void LoadIniValues(Tuning* t);

// The per-port area name, line feed included.
std::string PortAreaName(int port);
const char* PortName(int port);
// Maps the port's area when this process has not (CreateMLCMMA); 0 when it
// cannot. *created tells that this call made the area anew.
uint32_t MapPortArea(int port, bool* created = nullptr);

// The port lock (ObtainPPI, CheckPPI). A wait that fails leaves the lock
// not held and ppi() null; callers end with -6.
class PortLock {
 public:
  explicit PortLock(int port, uint32_t timeout_ms = win::kInfinite);
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  PerPortInfo* ppi() const { return ppi_; }
  explicit operator bool() const { return ppi_ != nullptr; }

 private:
  int port_;
  PerPortInfo* ppi_ = nullptr;
};

class ReadLock {
 public:
  explicit ReadLock(int port);
  ~ReadLock();
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
  bool held() const { return held_; }

 private:
  int port_;
  bool held_ = false;
};

// ObtainMGD / ReleaseMGD.
class GlobalLock {
 public:
  GlobalLock();
  ~GlobalLock();
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;
  MlcGlobalData* mgd() const { return mgd_; }

 private:
  MlcGlobalData* mgd_ = nullptr;
};

// Block wrappers of the port's area.
uint32_t AllocMLCCheck(int port, uint32_t size);
uint32_t ReAllocMLCCheck(int port, uint32_t block, uint32_t size);
uint8_t* LockMLCCheck(int port, uint32_t block);
void FreeMLCCheck(int port, uint32_t block);
void UnlockMLCCheck(int port, uint32_t block);
void UnlockAllMLCCheck(int port, uint32_t block);

// A block locked for a scope.
template <class T>
class Locked {
 public:
  Locked() = default;
  Locked(int port, uint32_t block) : port_(port), block_(block) {
    p_ = reinterpret_cast<T*>(LockMLCCheck(port, block));
  }
  ~Locked() { Unlock(); }
  Locked(Locked&& o) noexcept : port_(o.port_), block_(o.block_), p_(o.p_) { o.p_ = nullptr; }
  Locked& operator=(Locked&& o) noexcept {
    Unlock();
    port_ = o.port_, block_ = o.block_, p_ = o.p_;
    o.p_ = nullptr;
    return *this;
  }
  void Unlock() {
    if (p_) UnlockMLCCheck(port_, block_);
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  int port_ = 0;
  uint32_t block_ = 0;
  T* p_ = nullptr;
};

// The block handle in a slot of the port's channel array, 0 for an empty or
// out-of-range slot. Under the port lock.
uint32_t SlotBlock(int port, int slot);
void SetSlotBlock(int port, int slot, uint32_t block);
// The process that opened a slot's channel, 0 when unknown. Under the port
// lock; setting one makes the port's owner block when it has none.
uint32_t SlotOwner(int port, int slot);
void SetSlotOwner(int port, int slot, uint32_t process);
void FreeSlotOwners(int port);
// The channel record of a slot, locked; its type read through head.
Locked<ChannelHead> LockChannel(int port, int slot);
// CheckPortAndHsid: a channel handle of a port whose link is up, naming a
// slot that holds a record.
bool CheckPortAndHsid(int port, uint16_t handle);
bool AllChannelsClosed();
// The socket record at an index, or nothing when the index is out of range.
bool ReadSocketInfo(int port, int index, SocketInfo* out);
// Drops every lock this thread holds on the channel's blocks.
void UnlockChannelBlocks(int port, int slot);

// The port table: this process's port handles with their use counts.
uint32_t PortHandle(int port);
void AddPortUse(int port, uint32_t handle);
void DropPortUse(int port);

}  // namespace chanlink
