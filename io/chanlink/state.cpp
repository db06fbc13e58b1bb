/*
 * Attaches the process to shared memory and named mutexes through which several processes share
 * the state of three printer ports, and gives the other operations guarded access to it. Attach
 * maps the global area, locks its two blocks and makes the mutexes; ReleaseGlobal undoes this,
 * also after a partial attach. Port areas are mapped later, on first need, and blocks in them are
 * reached by handle through the wrappers and Locked. Where both are needed, the port lock is taken
 * before the global lock. The local mutex guards only this process's port handles and area
 * handles.
 */
#include "io/chanlink/state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "io/chanlink/trace.h"
#include "io/common/security.h"
#include "io/common/trace.h"
#include "io/ioheap/ioheap_exports.h"
#include "io/portlink/vcomm_exports.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace chanlink {

namespace {

constexpr uint32_t kGlobalAreaSize = 65536;
constexpr uint32_t kPortAreaSize = 0xA0000;
constexpr uint32_t kGlobalFlags = 0x10000;
constexpr uint32_t kPortFlags = 0xF10000;
constexpr const char* kPortNames[kPorts] = {"LPT1", "LPT2", "LPT3"};

// An abandoned mutex counts as taken: its last holder ended without releasing it, and this thread
// now owns it and must release it. The records it guards may then be half updated, which is why
// readers check handles and types before use. A null mutex, as before attach, gives false.
bool Take(win::NamedMutex* m, uint32_t timeout) {
  if (!m) return false;
  const win::Status s = m->Acquire(timeout);
  if (s == win::Status::Ok || s == win::Status::Abandoned) return true;
  if (TraceOn(kTraceErrors)) io::DebugTrace("MLC: a lock wait failed\r\n");
  return false;
}

// GetPrivateProfileIntA: the leading decimal digits, or the default when
// the key is missing or holds none.
uint32_t IniInt(const char16_t* key, uint32_t fallback) {
  // The file is looked up again for each key, so values read one after another do not come from a
  // single snapshot.
  const auto v = win::ProfileGet(win::ProfilePath(u"GFXDRV.INI"), u"CHANLINK", key);
  if (!v) return fallback;
  const std::string text = win::ToUtf8(*v);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  // A lone sign or text without a leading digit gives the default, so "-" and "abc" both fall
  // back, while "150ms" gives 150.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
  uint32_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + static_cast<uint32_t>(text[i] - '0');
  // Negation is done in 64 bits and then cut to 32, so "-1" becomes 0xFFFFFFFF.
  return negative ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : n;
}

void ForgetVanishedArea(PerPortInfo& i);

// Run by the process that made the global area, under the global lock. It sets the attach count to
// 1, where later processes add one to it.
void InitPortData(ProcessState& s) {
  for (int p = 0; p < kPorts; ++p) {
    PerPortInfo& i = s.ports[p];
    std::memset(&i, 0, sizeof i);
    i.bHostRevision = kHostRevision;
    // Zero would not mean that no reply is awaited, so this marker has to be set after the record
    // is cleared.
    i.bLastMlcCommand = kNoCommand;
  }
  std::memset(s.port_area, 0, sizeof s.port_area);
  s.global->hHiddenWnd = 0;
  s.global->wTotalChannelsOpened = 0;
  s.global->wPollTimerState = 0;
  s.global->dwMlcAttachCount = 1;
}

}  // namespace

// Each step tests what was really obtained, so Attach can call this from its failure paths. The
// blocks are unlocked and freed before the area that holds them is released, and the pointers are
// cleared so that nothing reaches into unmapped memory. The mutex objects go last; a caller that
// holds the global one must release it first.
void ReleaseGlobal(ProcessState& s) {
  {
    std::lock_guard<std::mutex> l(s.local);
    for (uint32_t& area : s.port_area) {
      if (area) memReleaseSharedArea(area);
      area = 0;
    }
  }
  if (s.global) {
    memUnlockNamedBlock(s.global_area, "GLOBAL");
    memFreeNamedBlock(s.global_area, "GLOBAL");
  }
  if (s.ports) {
    memUnlockNamedBlock(s.global_area, "PORTS");
    memFreeNamedBlock(s.global_area, "PORTS");
  }
  s.global = nullptr;
  s.ports = nullptr;
  if (s.global_area) memReleaseSharedArea(s.global_area);
  s.global_area = 0;
  for (auto& m : s.ppi) m.reset();
  for (auto& m : s.read) m.reset();
  s.mgd.reset();
}

ProcessState& State() {
  static ProcessState state;
  return state;
}

// An index out of range gives an empty string, not null, so the result can be joined to other text
// as it stands.
const char* PortName(int port) { return port >= 0 && port < kPorts ? kPortNames[port] : ""; }

std::string PortAreaName(int port) { return std::string("CHANLINK_SHARED_PORT_") + PortName(port) + "\n"; }

// The defaults here repeat the initial values in Tuning, and the two places must be changed
// together.
void LoadIniValues(Tuning* t) {
  t->busy_timeout = IniInt(u"MLC_PACKET_TIMEOUT_WHILE_BUSY", 2000);
  t->not_busy_timeout = IniInt(u"MLC_PACKET_TIMEOUT_WHILE_NOT_BUSY", 1000);
  t->inter_packet = IniInt(u"MLC_INTER_PACKET_TIME_OUT", 150);
  t->min_poll = IniInt(u"MIN_POLL_INTERVAL", 1000);
  t->max_poll = IniInt(u"MAX_POLL_INTERVAL", 5000);
  t->ping_interval = IniInt(u"PingInterval", 15);
  t->to_host_size = IniInt(u"TO_HOST_PACKET_SIZE", 1024);
  t->to_peri_size = IniInt(u"TO_PERI_PACKET_SIZE", 4102);
  t->grant_fast_size = IniInt(u"GRANT_CREDIT_FAST_SIZE", 0x7FFF);
  t->credit_timeout = IniInt(u"CreditTimeout", 5000);
  t->do_mem_copy = IniInt(u"DoMemCopy", 1);
  t->ppi_mutex_timeout = IniInt(u"PPI_MUTEX_TIMEOUT", 100);
  t->force_poll = IniInt(u"MLC_FORCE_POLL", 0);
  t->resent_stream_packet = IniInt(u"MLC_RESENT_STREAM_PACKET", 0);
  t->blocking_ceiling = IniInt(u"MLC_BLOCKING_CEILING", win::kWaitCeilingMs);
}

// The attempt is made once: after a failed attach, or after a detach, attach_tried stays set and
// this answers false without trying again. A direct call to Attach can still try.
bool Attached() {
  ProcessState& s = State();
  if (!s.attached && !s.attach_tried) {
    static std::mutex first;
    std::lock_guard<std::mutex> g(first);
    if (!s.attach_tried) Attach();
  }
  return s.attached;
}

bool Attach() {
  ProcessState& s = State();
  if (s.attached) return true;
  s.attach_tried = true;
  io::ReadDebugSettings("MLC");
  io::SecurityAttributes sa;
  io::SecurityDescriptor sd;
  if (!io::MakeSharedObjectSecurity(&sa, &sd)) return false;
  uint32_t created = 0;
  // The created flag, not the block calls below, decides whether the records are new: every
  // attacher asks for the same two block names.
  s.global_area = memCreateSharedArea(kGlobalAreaSize, "CHANLINK_MLCGlobal_", kGlobalFlags, &created);
  if (!s.global_area) return false;
  // The global lock is made first: the first attacher fills the records
  // while holding it, so that no other process sees them half made.
  s.mgd = std::make_unique<win::NamedMutex>(u"CHANLINK_MLCMGDMutex_");
  if (!s.mgd->valid() || !Take(s.mgd.get(), win::kInfinite)) {
    ReleaseGlobal(s);
    return false;
  }
  bool ok = memAllocNamedBlock(s.global_area, sizeof(MlcGlobalData), "GLOBAL") != 0;
  s.global = ok ? static_cast<MlcGlobalData*>(memLockNamedBlock(s.global_area, "GLOBAL")) : nullptr;
  ok = s.global && memAllocNamedBlock(s.global_area, kPorts * sizeof(PerPortInfo), "PORTS") != 0;
  s.ports = ok ? static_cast<PerPortInfo*>(memLockNamedBlock(s.global_area, "PORTS")) : nullptr;
  for (int p = kPorts - 1; ok && p >= 0; --p) {
    s.ppi[p] = std::make_unique<win::NamedMutex>(win::FromUtf8(std::string("PPI_API_MUTEX_") + kPortNames[p]));
    s.read[p] = std::make_unique<win::NamedMutex>(win::FromUtf8(std::string("READ_API_MUTEX_") + kPortNames[p]));
    ok = s.ppi[p]->valid() && s.read[p]->valid();
  }
  if (!ok || !s.ports) {
    // The mutex is released before ReleaseGlobal destroys the object that holds it.
    s.mgd->Release();
    ReleaseGlobal(s);
    return false;
  }
  s.created = created != 0;
  bool vanished[kPorts] = {};
  if (s.created) {
    InitPortData(s);
  } else {
    ++s.global->dwMlcAttachCount;
    for (int p = 0; p < kPorts; ++p) {
      const PerPortInfo& i = s.ports[p];
      // Block handles in the record mean that the area should exist already. If mapping it makes a
      // new one, those handles point to nothing and the record must be reset below.
      if (i.hDeviceIdBlock || i.hChanPtrArray || i.hSocketInfoArray) MapPortArea(p, &vanished[p]);
    }
  }
  // ForgetVanishedArea runs under a port lock and takes the global lock itself. Keeping the global
  // lock across the loop below would reverse that order and could deadlock with another process.
  s.mgd->Release();
  s.attached = true;  // the port locks below need it
  for (int p = 0; p < kPorts; ++p) {
    if (!vanished[p]) continue;
    PortLock lock(p);
    // The area was mapped above, so PortLock finds it present and does not reset the record
    // itself; it has to be done here.
    if (lock) ForgetVanishedArea(*lock.ppi());
  }
  s.attached = false;
  for (int p = 0; p < kPorts; ++p) {
    s.table[p] = PortEntry{};
    std::strncpy(s.table[p].name, kPortNames[p], sizeof s.table[p].name - 1);
  }
  LoadIniValues(&s.tuning);
  s.attached = true;
  return true;
}

}  // namespace chanlink

namespace chanlink {

// The local mutex keeps two threads from mapping the same area twice. A failure leaves 0 in the
// table, so the next call tries again.
uint32_t MapPortArea(int port, bool* created) {
  ProcessState& s = State();
  if (created) *created = false;
  if (port < 0 || port >= kPorts) return 0;
  std::lock_guard<std::mutex> g(s.local);
  if (!s.port_area[port]) {
    uint32_t made = 0;
    s.port_area[port] = memCreateSharedArea(kPortAreaSize, PortAreaName(port).c_str(), kPortFlags, &made);
    if (created) *created = s.port_area[port] && made;
  }
  return s.port_area[port];
}

namespace {

// The port's record names blocks of an area that no longer exists: every
// process that mapped it ended without detaching (a client killed mid-job
// while it alone held the area). The link is down for this side; the next
// open brings it up anew, and MLC_INIT resets the printer's side with it.
void ForgetVanishedArea(PerPortInfo& i) {
  {
    GlobalLock g;
    // The port's share leaves the total before its own count is cleared below. The subtraction is
    // capped so the 16-bit total cannot wrap: 5 open with 2 on this port leaves 3, and 1 open with
    // 2 on this port leaves 0.
    if (MlcGlobalData* mgd = g.mgd())
      mgd->wTotalChannelsOpened = static_cast<uint16_t>(mgd->wTotalChannelsOpened -
                                                        std::min<uint16_t>(mgd->wTotalChannelsOpened, i.bChannelsUsed));
  }
  // With this cleared, CheckPortAndHsid refuses the channel handles given out before.
  i.fMlcInitDone = 0;
  i.bPeripheralRevision = 0;
  i.bLastMlcCommand = kNoCommand;
  i.bChannelsAllocated = i.bChannelsUsed = i.bSocketInfoCount = 0;
  // The handles are dropped without freeing, since their blocks went with the old area and the
  // same numbers could name other blocks in the new one.
  i.hChanPtrArray = i.hSocketInfoArray = i.hDeviceIdBlock = i.hOwnerArray = 0;
  i.dwBusyFlags = 0;
}

}  // namespace

namespace {
// Unlike MapPortArea this does not map anything, so freeing or unlocking a block cannot bring a
// new area into being.
uint32_t AreaOf(int port) {
  ProcessState& s = State();
  if (port < 0 || port >= kPorts) return 0;
  std::lock_guard<std::mutex> g(s.local);
  return s.port_area[port];
}
}  // namespace

// Each successful lock also checks that the port's area still matches its record, so the holder
// does not follow handles into an area that was just made. The wait can fail on time-out, and
// ppi() then stays null.
PortLock::PortLock(int port, uint32_t timeout_ms) : port_(port) {
  ProcessState& s = State();
  if (!s.attached || port < 0 || port >= kPorts) return;
  if (!Take(s.ppi[port].get(), timeout_ms)) return;
  ppi_ = &s.ports[port];
  if (ppi_->hDeviceIdBlock || ppi_->hChanPtrArray || ppi_->hSocketInfoArray) {
    bool created = false;
    MapPortArea(port, &created);
    if (created) ForgetVanishedArea(*ppi_);
  }
}

PortLock::~PortLock() {
  if (ppi_) State().ppi[port_]->Release();
}

// The port is used as an index without a check and must be 0 to 2. The wait has no time limit, but
// held() still has to be tested, since it is false before attach.
ReadLock::ReadLock(int port) : port_(port) { held_ = Take(State().read[port].get(), win::kInfinite); }

ReadLock::~ReadLock() {
  if (held_) State().read[port_]->Release();
}

// Without an attach, or when the wait fails, mgd() is null and the destructor releases nothing.
GlobalLock::GlobalLock() {
  ProcessState& s = State();
  if (s.attached && Take(s.mgd.get(), win::kInfinite)) mgd_ = s.global;
}

GlobalLock::~GlobalLock() {
  if (mgd_) State().mgd->Release();
}

// Maps the port's area if needed; 0 means that either the mapping or the allocation failed.
uint32_t AllocMLCCheck(int port, uint32_t size) {
  const uint32_t area = MapPortArea(port);
  return area ? memAllocBlock(area, size) : 0;
}

uint32_t ReAllocMLCCheck(int port, uint32_t block, uint32_t size) {
  const uint32_t area = MapPortArea(port);
  return area ? memReAllocBlock(area, block, size) : 0;
}

uint8_t* LockMLCCheck(int port, uint32_t block) {
  if (!block) return nullptr;
  const uint32_t area = MapPortArea(port);
  return area ? static_cast<uint8_t*>(memLockBlock(area, block)) : nullptr;
}

void FreeMLCCheck(int port, uint32_t block) {
  if (const uint32_t area = AreaOf(port); area && block) memFreeBlock(area, block);
}

void UnlockMLCCheck(int port, uint32_t block) {
  if (const uint32_t area = AreaOf(port); area && block) memUnlockBlock(area, block);
}

void UnlockAllMLCCheck(int port, uint32_t block) {
  if (const uint32_t area = AreaOf(port); area && block) memUnlockAllBlock(area, block);
}

// Both limits matter: bChannelsAllocated is a byte from shared memory and could hold up to 255,
// while slots end at 127. The port itself is not checked.
uint32_t SlotBlock(int port, int slot) {
  const PerPortInfo& i = State().ports[port];
  if (slot < 0 || slot >= i.bChannelsAllocated || slot >= kMaxSlots || !i.hChanPtrArray) return 0;
  Locked<uint32_t> array(port, i.hChanPtrArray);
  return array ? array.get()[slot] : 0;
}

void SetSlotBlock(int port, int slot, uint32_t block) {
  const PerPortInfo& i = State().ports[port];
  if (slot < 0 || slot >= i.bChannelsAllocated || !i.hChanPtrArray) return;
  Locked<uint32_t> array(port, i.hChanPtrArray);
  if (array) array.get()[slot] = block;
}

uint32_t SlotOwner(int port, int slot) {
  const PerPortInfo& i = State().ports[port];
  if (slot < 0 || slot >= kMaxSlots || !i.hOwnerArray) return 0;
  Locked<uint32_t> owners(port, i.hOwnerArray);
  return owners ? owners.get()[slot] : 0;
}

// The owner block is made at the first nonzero owner. Clearing a slot when there is no block does
// nothing, so it costs no allocation.
void SetSlotOwner(int port, int slot, uint32_t process) {
  PerPortInfo& i = State().ports[port];
  if (slot < 0 || slot >= kMaxSlots) return;
  if (!i.hOwnerArray && (!process || !(i.hOwnerArray = AllocMLCCheck(port, kMaxSlots * 4)))) return;
  Locked<uint32_t> owners(port, i.hOwnerArray);
  if (owners) owners.get()[slot] = process;
}

void FreeSlotOwners(int port) {
  PerPortInfo& i = State().ports[port];
  FreeMLCCheck(port, i.hOwnerArray);
  i.hOwnerArray = 0;
}

// The record must carry the host socket of its slot, 0x83 for slot 3, which catches a stale or
// overwritten handle. On a mismatch the local lock object is destroyed and the block unlocked.
Locked<ChannelHead> LockChannel(int port, int slot) {
  const uint32_t block = SlotBlock(port, slot);
  if (!block) return {};
  Locked<ChannelHead> c(port, block);
  // A record that is not a channel of this slot is not used.
  if (c && ((c->bType != kStreamChannel && c->bType != kPacketChannel) || c->bHsid != 0x80 + slot)) return {};
  return c;
}

// Bit 7 must be set so that the slot is not negative: 0x0285 has the low byte 0x85 and names slot
// 5, while 0x05 would give -123.
bool CheckPortAndHsid(int port, uint16_t handle) {
  if (port < 0 || port >= kPorts || (handle & 0x80) == 0) return false;
  const PerPortInfo& i = State().ports[port];
  const int slot = SlotOf(handle);
  return i.fMlcInitDone && slot < i.bChannelsAllocated && SlotBlock(port, slot) != 0;
}

// Counts channels of every attached process, as the records are shared. No port lock is taken, so
// the answer may be out of date at once.
bool AllChannelsClosed() {
  ProcessState& s = State();
  if (!s.attached) return true;
  for (int p = 0; p < kPorts; ++p)
    if (s.ports[p].bChannelsUsed) return false;
  return true;
}

// Copies the record out, so the caller holds no lock on the array afterwards.
bool ReadSocketInfo(int port, int index, SocketInfo* out) {
  const PerPortInfo& i = State().ports[port];
  if (index < 0 || index >= i.bSocketInfoCount) return false;
  Locked<SocketInfo> array(port, i.hSocketInfoArray);
  if (!array) return false;
  *out = array.get()[index];
  return true;
}

void UnlockChannelBlocks(int port, int slot) {
  const uint32_t block = SlotBlock(port, slot);
  if (!block) return;
  {
    // This lock must end with its scope, before the last call drops the remaining locks on the
    // block; otherwise its destructor would unlock once too often.
    Locked<uint8_t> raw(port, block);
    if (!raw) return;
    if (raw.get()[0] == kStreamChannel) {
      UnlockAllMLCCheck(port, reinterpret_cast<StreamChannel*>(raw.get())->hBuffer);
    } else if (raw.get()[0] == kPacketChannel) {
      const auto* m = reinterpret_cast<MessageChannel*>(raw.get());
      UnlockAllMLCCheck(port, m->hMessageBuffer[0]);
      UnlockAllMLCCheck(port, m->hMessageBuffer[1]);
      // The count bounds the walk at 65536 messages, so a damaged list that loops back on itself
      // still ends.
      for (uint32_t q = m->hQueueHead, n = 0; q && n < 0x10000; ++n) {
        Locked<QueuedMessage> msg(port, q);
        const uint32_t next = msg ? msg->hNext : 0;
        // The link is read while the message is locked, and this lock is given up before the rest
        // are dropped, so the destructor has nothing left to unlock.
        msg.Unlock();
        UnlockAllMLCCheck(port, q);
        q = next;
      }
    }
  }
  UnlockAllMLCCheck(port, block);
}

uint32_t PortHandle(int port) {
  ProcessState& s = State();
  if (port < 0 || port >= kPorts) return 0;
  std::lock_guard<std::mutex> g(s.local);
  return s.table[port].handle;
}

// The first handle stays for as long as the port is in use; later calls only add to the count.
void AddPortUse(int port, uint32_t handle) {
  ProcessState& s = State();
  std::lock_guard<std::mutex> g(s.local);
  PortEntry& e = s.table[port];
  if (!e.handle) e.handle = handle;
  ++e.uses;
}

// Only the last use closes the port: with two uses, the first call leaves one and the handle open,
// and the second closes it. Without a handle it does nothing, so detach can call it for every
// port.
void DropPortUse(int port) {
  ProcessState& s = State();
  uint32_t close = 0;
  {
    std::lock_guard<std::mutex> g(s.local);
    PortEntry& e = s.table[port];
    if (!e.handle) return;
    if (e.uses > 0) --e.uses;
    if (e.uses == 0) {
      close = e.handle;
      e.handle = 0;
    }
  }
  // The close runs outside the local mutex, so a slow one does not hold up other threads; the
  // table already shows no handle.
  if (close) VCOMM_CloseComm(close);
}

}  // namespace chanlink
