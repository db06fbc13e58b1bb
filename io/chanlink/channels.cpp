/*
 * Opens, closes and polls MLC channels, whose records sit in slots of a per-port memory area, and
 * keeps this process's table of callbacks. OpenChannel checks its arguments and leaves the work to
 * OpenOnPort, which holds the port lock while it brings up the link, finds the socket, fills a
 * slot and exchanges the open command with the printer. LocalPoll hands out credits, fetches
 * waiting data and adjusts the polling timer. A port's lock is taken before its channels are
 * touched, and the global lock comes after it.
 */
#include "io/chanlink/channels.h"

#include <cstring>
#include <map>
#include <mutex>

#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"
#include "io/chanlink/transfer.h"
#include "io/chanlink/trace.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"

namespace chanlink {

// Copies the notification fields out under the channel lock, so the caller can use them once it is
// released. Returns false and leaves the output untouched when the channel cannot be locked.
bool Snapshot(int port, int slot, ChannelSnapshot* out) {
  Locked<ChannelHead> c = LockChannel(port, slot);
  if (!c) return false;
  out->type = c->bType;
  out->app_opened = c->fAppOpened != 0;
  // The type in the common head tells which of the two record layouts follows, so it must be read
  // before the cast.
  if (c->bType == kStreamChannel) {
    const auto* s = reinterpret_cast<const StreamChannel*>(c.get());
    out->transfer = s->hMlcWnd, out->notify = s->hNotifyWnd, out->callback_window = s->hCallBackWnd;
    out->user = s->dwUserValue, out->callback = s->pfnCallback, out->message = s->wNotifyMsg;
  } else {
    const auto* m = reinterpret_cast<const MessageChannel*>(c.get());
    out->transfer = m->hMlcWnd, out->notify = m->hNotifyWnd, out->callback_window = m->hCallBackWnd;
    out->user = m->dwUserValue, out->callback = m->pfnCallback, out->message = m->wNotifyMsg;
  }
  return true;
}

namespace {

struct CallbackTable {
  std::mutex lock;
  std::map<uint32_t, MlcCallback> by_id;
  // The low half of the next id. It runs from 1 to 0xFFFF and skips 0.
  uint16_t next = 1;
};
CallbackTable& Callbacks() {
  // Built on first use and private to the process, unlike the channel records, which hold only the
  // id.
  static CallbackTable table;
  return table;
}
// The low 16 bits of the process id form the upper half of a callback id: process 0x12345 gives
// 0x23450000.
uint32_t ProcessTag() { return (win::CurrentProcessId() & 0xFFFF) << 16; }

}  // namespace

uint32_t RegisterCallback(MlcCallback fn) {
  if (!fn) return 0;
  CallbackTable& t = Callbacks();
  std::lock_guard<std::mutex> g(t.lock);
  // Registering a function again returns its existing id. There is no count, so a single
  // UnregisterCallback removes it for everyone who registered it.
  for (const auto& [id, f] : t.by_id)
    if (f == fn) return id;
  // Enough tries to visit each of the 65535 low halves, so ids still in use are skipped after the
  // counter wraps. If none is free the result is 0, which OpenOnPort takes as no callback.
  for (int tries = 0; tries < 0x10000; ++tries) {
    const uint32_t id = ProcessTag() | t.next;
    t.next = static_cast<uint16_t>(t.next == 0xFFFF ? 1 : t.next + 1);
    if (!t.by_id.count(id)) {
      t.by_id[id] = fn;
      return id;
    }
  }
  return 0;
}

bool UnregisterCallback(uint32_t id) {
  CallbackTable& t = Callbacks();
  std::lock_guard<std::mutex> g(t.lock);
  return t.by_id.erase(id) != 0;
}

MlcCallback FindCallback(uint32_t id) {
  // An id with another process's tag is refused, because a function address from there means
  // nothing here.
  if ((id & 0xFFFF0000u) != ProcessTag()) return nullptr;
  CallbackTable& t = Callbacks();
  std::lock_guard<std::mutex> g(t.lock);
  const auto it = t.by_id.find(id);
  return it == t.by_id.end() ? nullptr : it->second;
}

// Polls each port in turn and returns 0 if at least one was idle, otherwise 1, even when no port
// could be polled. It also returns 0 when not attached.
int LocalPoll(bool auto_ping, uint32_t poll_type) {
  ProcessState& s = State();
  // The poll type indexes PollStats, so it is checked before use.
  if (!Attached() || poll_type > 2) return 0;
  bool polled = false, idle = false;
  for (int port = 0; port < kPorts; ++port) {
    PortLock lock(port, s.tuning.ppi_mutex_timeout);
    // A port that stays locked beyond the timeout is skipped, so one busy port does not hold up
    // the others.
    if (!lock) continue;
    PerPortInfo& i = *lock.ppi();
    if (!i.fMlcInitDone || !i.hChanPtrArray || !i.bChannelsUsed) continue;
    int grant = 0;
    // The link flag is tested again on each turn, so the scan stops if a grant has brought the
    // link down.
    for (int slot = 0; slot < i.bChannelsAllocated && i.fMlcInitDone; ++slot) {
      if (!SlotBlock(port, slot)) continue;
      Locked<ChannelHead> c = LockChannel(port, slot);
      const bool stream = c && c->bType == kStreamChannel;
      // The channel lock is let go here so that it is not held across GrantAnyCredits.
      c.Unlock();
      if (stream) grant = GrantAnyCredits(ChannelHandle(port, slot));
    }
    if (grant == 3) continue;
    PollOut out;
    const int r = PollForData(port, 0, &out);
    if (r == kPacketProcessed || r == kPacketRefused) {
      // A refused packet counts as activity for the timer but not in the statistics.
      if (r == kPacketProcessed) ++i.PollStats[poll_type].processed;
      polled = true;
    } else if (r == kPacketNoData) {
      ++i.PollStats[poll_type].idle;
      polled = true;
      if (!auto_ping) {
        i.dwIdlePolls = 0;
        idle = true;
      } else if (i.dwIdlePolls > s.tuning.ping_interval) {
        Ping(port);
        // A port whose handle is gone after the ping does not count as idle.
        if (PortHandle(port)) idle = true;
      } else {
        idle = true;
      }
    }
  }
  // The timer changes only when its state differs from what this round calls for: idle moves it
  // from kPollMax to kPollMin, activity moves it back. By now the port locks have been released.
  if (polled) {
    GlobalLock g;
    if (MlcGlobalData* mgd = g.mgd()) {
      if (idle && mgd->wPollTimerState == kPollMax) PostPollTimer(mgd, kPollMin);
      if (!idle && mgd->wPollTimerState == kPollMin) PostPollTimer(mgd, kPollMax);
    }
  }
  return idle ? 0 : 1;
}

namespace {

// A slot and a record for a new channel; -8 when the area is full.
int AllocateSpaceForChannel(int port, uint32_t type, int* slot_out) {
  PerPortInfo& i = Ppi(port);
  int slot = -1;
  // Takes the first empty slot before growing the array, so handles of closed channels are used
  // again.
  if (i.bChannelsAllocated) {
    Locked<uint32_t> array(port, i.hChanPtrArray);
    for (int s = 0; array && s < i.bChannelsAllocated && slot < 0; ++s)
      if (!array.get()[s]) slot = s;
  }
  if (slot < 0) {
    if (i.bChannelsAllocated >= kMaxSlots) return -4;
    // Four bytes a slot: going from three slots to four asks for 16 bytes.
    const uint32_t size = (i.bChannelsAllocated + 1u) * 4;
    const uint32_t grown = i.hChanPtrArray ? ReAllocMLCCheck(port, i.hChanPtrArray, size) : AllocMLCCheck(port, size);
    if (!grown) return -8;
    // Stored at once, since growing the array may have given it a new handle.
    i.hChanPtrArray = grown;
    slot = i.bChannelsAllocated++;
    // A cleared entry reads as free, so if the record below cannot be allocated the next open
    // reuses this slot.
    SetSlotBlock(port, slot, 0);
  }
  const uint32_t record =
      AllocMLCCheck(port, type == kStreamChannel ? sizeof(StreamChannel) : sizeof(MessageChannel));
  if (!record) return -8;
  SetSlotBlock(port, slot, record);
  // The owner lets CloseOrphans recognise a channel whose process has ended.
  SetSlotOwner(port, slot, win::CurrentProcessId());
  {
    Locked<ChannelHead> c(port, record);
    if (!c) return -8;
    c->bType = static_cast<uint8_t>(type);
    c->bHsid = static_cast<uint8_t>(0x80 + slot);
    c->bPort = static_cast<uint8_t>(port);
  }
  ++i.bChannelsUsed;
  // Taken while the caller holds the port lock. Code that took the two in the opposite order could
  // deadlock with this.
  GlobalLock g;
  if (MlcGlobalData* mgd = g.mgd()) {
    // The first channel opened on any port starts the polling timer.
    if (++mgd->wTotalChannelsOpened == 1 && mgd->hHiddenWnd) PostPollTimer(mgd, kPollMax);
  }
  *slot_out = slot;
  return 1;
}

// Drops a channel that never opened: no exchange, no notice.
void Release(uint16_t handle) { CloseChannel(handle, false, false, true); }

// Fills the new record and allocates its buffers. On failure it leaves the partly filled record in
// place, and OpenOnPort releases the channel.
int FillRecord(int port, int slot, uint8_t psid, uint16_t socket_index, uint32_t* buffer_size, uint32_t notify_wnd,
               uint16_t notify_msg, uint32_t user_value, uint32_t callback, uint32_t callback_window,
               uint16_t* credits) {
  SocketInfo info{};
  if (!ReadSocketInfo(port, socket_index, &info)) return -5;
  Locked<ChannelHead> c = LockChannel(port, slot);
  if (!c) return -8;
  c->bPsid = psid;
  const uint32_t size = info.wPtoHPacketSize;
  if (c->bType == kStreamChannel) {
    auto* s = reinterpret_cast<StreamChannel*>(c.get());
    s->hNotifyWnd = notify_wnd, s->wNotifyMsg = notify_msg, s->dwUserValue = user_value;
    s->pfnCallback = callback, s->wSocketIndex = socket_index, s->hCallBackWnd = callback_window;
    // Without a requested size the stream gets no ring, and the credits stay at the caller's 0.
    if (buffer_size && *buffer_size) {
      const uint32_t ring = std::max(*buffer_size, size);
      *buffer_size = ring;
      // One credit stands for one whole packet that fits in the ring. A ring of 4096 with packets
      // of 512 gives 8 credits and a mark of 6; a packet size of 0 gives no credits.
      const uint32_t n = size ? ring / size : 0;
      const uint32_t block = AllocMLCCheck(port, ring);
      if (!block) return -8;
      s->hBuffer = block;
      s->bFlags = 1;
      s->lWritePos = s->lReadPos = 0;
      s->lLastPos = s->wAllocated = ring;
      s->wGrantedCredits = n;
      s->wPtoHMark = n * 3 / 4;
      *credits = static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
    }
  } else {
    auto* m = reinterpret_cast<MessageChannel*>(c.get());
    m->hNotifyWnd = notify_wnd, m->wNotifyMsg = notify_msg, m->dwUserValue = user_value;
    m->pfnCallback = callback, m->wSocketIndex = socket_index, m->hCallBackWnd = callback_window;
    m->iNextMessage = -1;
    // A message channel gets one packet buffer in any case, of at least one byte. A second buffer
    // and one credit are added when the caller passes a size, which is then replaced by the packet
    // size.
    if (!(m->hMessageBuffer[0] = AllocMLCCheck(port, size ? size : 1))) return -8;
    m->bBufferCount = 1;
    if (buffer_size && *buffer_size) {
      *buffer_size = size;
      *credits = 1;
      if (!(m->hMessageBuffer[1] = AllocMLCCheck(port, size ? size : 1))) return -8;
      m->bBufferCount = 2;
    }
  }
  return 1;
}

// Closes, with the printer, every channel of the port whose opener ended
// without closing it (a client killed mid-job), so that its socket opens
// again; closing the last one ends the link, which the open brings up anew.
void CloseOrphans(int port) {
  const PerPortInfo& i = Ppi(port);
  // The link flag is part of the condition because closing the last channel ends the link, after
  // which the remaining slots must not be visited.
  for (int slot = 0; i.fMlcInitDone && slot < i.bChannelsAllocated && slot < kMaxSlots; ++slot) {
    const uint32_t owner = SlotOwner(port, slot);
    if (!owner || !SlotBlock(port, slot) || win::ProcessAlive(owner)) continue;
    CloseChannel(ChannelHandle(port, slot), true, false);
  }
}

int OpenOnPort(int port, uint8_t psid, uint32_t type, uint32_t* buffer_size, uint16_t* handle, uint32_t notify_wnd,
               uint16_t notify_msg, uint32_t user_value, uint32_t callback, uint8_t* status_level) {
  PortLock lock(port);
  if (!lock) return -6;
  PerPortInfo& i = *lock.ppi();
  // Done before the limit is checked, so slots held by ended processes do not make the port look
  // full.
  CloseOrphans(port);
  if (i.bChannelsAllocated >= kMaxSlots && i.bChannelsUsed >= kMaxSlots) return -4;
  // A failed start is tried once more after StartAllOverAgain. A second failure starts over with
  // the other flag and gives up with -7.
  if (!i.fMlcInitDone && MLCInit(port) != 1) {
    StartAllOverAgain(port, false);
    if (MLCInit(port) != 1) {
      StartAllOverAgain(port, true);
      return -7;
    }
  }
  if (!i.fMlcInitDone) return -7;
  const uint8_t level = status_level ? *status_level : 0;
  int index = GetSocketInfo(port, psid, level);
  // A failed lookup restarts the link once and asks again; the second lookup's error goes back to
  // the caller.
  if (index < 0) {
    StartAllOverAgain(port, false);
    if (MLCInit(port) != 1) return -7;
    index = GetSocketInfo(port, psid, level);
    if (index < 0) return index;
  }
  SocketInfo info{};
  if (ReadSocketInfo(port, index, &info) && status_level) *status_level = info.bStatusLevel;
  int slot = -1;
  if (const int r = AllocateSpaceForChannel(port, type, &slot); r != 1) return r;
  const uint16_t h = ChannelHandle(port, slot);
  *handle = h;
  uint32_t callback_window = 0;
  if (!notify_wnd && callback) {
    // The callback is called in this thread, through a window of its own.
    if (!(callback_window = MakeCallbackWindow())) {
      Release(h);
      return -19;
    }
  }
  uint16_t credits = 0;
  if (const int r = FillRecord(port, slot, psid, static_cast<uint16_t>(index), buffer_size, notify_wnd, notify_msg,
                               user_value, callback, callback_window, &credits);
      r != 1) {
    Release(h);
    return r;
  }
  // The low byte of the handle names the channel in the command and in the wait for its reply.
  const uint8_t hsid = static_cast<uint8_t>(h & 0xFF);
  // The credits go high byte first: 300 is sent as 0x01, 0x2C.
  if (!SendCommand(port, {kMlcOpenChannel, hsid, psid, static_cast<uint8_t>(credits >> 8),
                          static_cast<uint8_t>(credits)}))
    return -12;
  i.bLastMlcCommand = kMlcOpenChannel;
  const int r = ReceivePacket(port, hsid, 0x81, false, State().tuning.not_busy_timeout);
  if (r == 1) {
    Release(h);
    return -4;
  }
  if (r < 0) return -12;
  Locked<ChannelHead> c = LockChannel(port, slot);
  // A reply alone is not enough, the record itself must show the channel open. The lock is dropped
  // before Release, which closes this same channel.
  if (!c || !c->fOpen) {
    c.Unlock();
    Release(h);
    return -12;
  }
  // Set last, so a channel counts as opened by the client only after the exchange succeeded.
  c->fAppOpened = 1;
  return 1;
}

}  // namespace

// Returns 1 or a negative code. The handle may already be written when a later step fails, so it
// is valid only with 1.
int OpenChannel(uint32_t port, uint32_t psid, uint32_t type, uint32_t* buffer_size, uint16_t* handle,
                uint32_t notify_wnd, uint16_t notify_msg, uint32_t user_value, uint32_t callback,
                uint8_t* status_level) {
  if (port >= kPorts) return -1;
  if ((type != kStreamChannel && type != kPacketChannel) || !handle) return -2;
  if (notify_wnd && !ui::IsWindow(ui::HwndFromValue(notify_wnd))) return -3;
  if (!Attached()) return -7;
  const int r = OpenOnPort(static_cast<int>(port), static_cast<uint8_t>(psid), type, buffer_size, handle, notify_wnd,
                           notify_msg, user_value, callback, status_level);
  // Runs after OpenOnPort has released the port lock. A failed open that leaves no channel open
  // also ends the hidden program.
  if (r != 1 && AllChannelsClosed()) KillHiddenExe();
  return r;
}

int CloseClientChannel(uint16_t handle) {
  const int port = PortOf(handle);
  if (port >= kPorts || !Attached()) return -10;
  {
    PortLock lock(port);
    if (!lock) return -6;
    if (!CheckPortAndHsid(port, handle)) return -10;
    Locked<ChannelHead> c = LockChannel(port, SlotOf(handle));
    if (!c) return -10;
    // Cleared under the locks, which the end of this block releases before CloseChannel starts its
    // exchange with the printer.
    c->fAppOpened = 0;
  }
  const int r = CloseChannel(handle, true, false);
  if (AllChannelsClosed()) KillHiddenExe();
  return r;
}

}  // namespace chanlink
