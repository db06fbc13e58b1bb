/*
 * Moves bytes between a caller's buffer and a channel's ring, message slots or send queue.
 * ReadChannel and WriteChannel take the port lock, check the handle and branch on the channel's
 * type. A call that can't finish at once may go to Block, which makes a window, polls the port and
 * lets TransferWndProc call ReadChannel or WriteChannel again without blocking, one step at a
 * time. That happens under the first call's port lock, so the same thread must be able to take
 * that lock again. CallBackWndProc, apart from this, turns posted messages into calls of
 * registered callbacks. Negative results are error codes, others are byte counts.
 */
#include "io/chanlink/transfer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "io/chanlink/channels.h"
#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"

namespace chanlink {

namespace {

constexpr char16_t kTransferClass[] = u"PORTHOST_WndClass";
constexpr char16_t kCallbackClass[] = u"CVK4CBK_WndClass";
constexpr uint32_t kStep = 1;  // ms between the rounds of a blocking transfer

// A transfer in progress, kept by this process for its window: the
// window's own words cannot hold an address here.
struct Transfer {
  uint16_t handle = 0;
  uint8_t* buffer = nullptr;  // the caller's, advanced as bytes move
  uint32_t remaining = 0;     // stream: bytes still to move; packet read: the message's length once stored
  bool done = false;          // ended without completing
};

// State shared by the threads of this process. The mutex is not recursive, so it is held just for
// short table or class work, and never while a window procedure is being dispatched or a channel
// read or written.
struct Windows {
  std::mutex lock;
  std::map<uint32_t, Transfer> transfers;
  bool transfer_class = false, callback_class = false;
};
Windows& Local() {
  static Windows w;
  return w;
}

// The caller must hold the table's lock, and the pointer is good only as long as it does, because
// Block erases its entry at the end.
Transfer* Find(ui::HWND hwnd) {
  auto& t = Local().transfers;
  const auto it = t.find(ui::HwndToValue(hwnd));
  return it == t.end() ? nullptr : &it->second;
}

// Registers a class once per process. The flag is tested and set under the lock, so two threads
// can't both register; a failure leaves it false and the next call tries again.
bool RegisterClass(const char16_t* name, ui::WNDPROC proc, int extra, bool* done) {
  std::lock_guard<std::mutex> g(Local().lock);
  if (*done) return true;
  ui::WNDCLASSW wc;
  wc.style = ui::CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.lpszClassName = name;
  *done = ui::RegisterClassW(&wc) != 0;
  return *done;
}

uint32_t ReadPos(const StreamChannel* s) { return s->lReadPos; }

// Copies what the ring holds for the caller; the port lock is held.
int32_t CopyStreamData(uint16_t handle, uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout);
int32_t CopyPacketData(uint16_t handle, uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout);

// The kind decides what counts as complete in Block: the stream kinds count `remaining` down to
// zero, while ReadPacket waits for it to become nonzero. Packet writes have no kind because they
// are refused rather than made to wait.
enum class Kind { ReadStream, WriteStream, ReadPacket };

// The blocking transfer: a window of this thread takes the channel's
// notices while the loop polls the port itself between short steps.
int32_t Block(uint16_t handle, Kind kind, uint8_t* buffer, uint32_t length, uint32_t timeout) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  if (!RegisterTransferClass()) return -19;
  const ui::HWND hwnd = ui::CreateWindowExW(0, kTransferClass, u"", ui::WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                            nullptr, nullptr);
  if (!hwnd) return -19;
  const uint32_t window = ui::HwndToValue(hwnd);
  ui::SetWindowWord(hwnd, 0, handle);
  {
    // The entry must exist before the channel learns of the window, since TransferWndProc ignores
    // a transfer message for a window it can't find here. A packet read starts at 0, as its length
    // is not known yet.
    std::lock_guard<std::mutex> g(Local().lock);
    Local().transfers[window] = Transfer{handle, buffer, kind == Kind::ReadPacket ? 0 : length, false};
  }
  auto set_window = [&](uint32_t w) {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c) return false;
    if (c->bType == kStreamChannel)
      reinterpret_cast<StreamChannel*>(c.get())->hMlcWnd = w;
    else
      reinterpret_cast<MessageChannel*>(c.get())->hMlcWnd = w;
    return true;
  };
  set_window(window);
  // A read takes what the ring already holds before the loop starts. A write is only posted, so
  // its first step runs inside the loop. A packet read starts nothing: it waits for the
  // kMlcReadMessage notice.
  if (kind == Kind::ReadStream) ui::SendMessageW(hwnd, kMsgTransfer, 0, kMlcReadStream);
  if (kind == Kind::WriteStream) ui::PostMessageW(hwnd, kMsgTransfer, 0, kMlcWriteReady);
  // An infinite wait is still bounded, by blocking_ceiling.
  const win::Deadline deadline(timeout == win::kInfinite ? State().tuning.blocking_ceiling : timeout);
  Transfer state;
  for (;;) {
    // One message a round: a write step that re-posts itself (no room yet,
    // or a channel gone) must not keep the loop from its time-out.
    ui::MSG m;
    if (ui::PeekMessageW(&m, hwnd, 0, 0, ui::PM_REMOVE)) {
      ui::TranslateMessage(&m);
      ui::DispatchMessageW(&m);
    }
    {
      std::lock_guard<std::mutex> g(Local().lock);
      state = *Find(hwnd);
    }
    const bool complete = kind == Kind::ReadPacket ? state.remaining != 0 : state.remaining == 0;
    if (complete || state.done || deadline.Passed()) break;
    PollOut out;
    PollForData(port, 0, &out);
    win::Sleep(kStep);
  }
  // The channel forgets the window before it is destroyed, so that later notices are not aimed at
  // a dead handle.
  set_window(0);
  ui::DestroyWindow(hwnd);
  {
    std::lock_guard<std::mutex> g(Local().lock);
    Local().transfers.erase(window);
  }
  const bool complete = kind == Kind::ReadPacket ? state.remaining != 0 : state.remaining == 0;
  // Completion is tested before the other endings, so a transfer whose last byte came along with a
  // disconnect or the deadline still succeeds. A stream that moved only part gets -6 or -16, not a
  // partial count.
  if (complete) return kind == Kind::ReadPacket ? static_cast<int32_t>(state.remaining) : static_cast<int32_t>(length);
  return state.done ? -6 : -16;
}

int32_t CopyStreamData(uint16_t handle, uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  int32_t result = 0;
  bool grant = false;
  uint16_t size = 0;
  {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c || c->bType != kStreamChannel) return -10;
    auto* s = reinterpret_cast<StreamChannel*>(c.get());
    // The ring's fields must agree before any offset is used: the read position lies inside the
    // buffer and no more bytes wait than it can hold. A channel without a ring, such as one opened
    // for sending only, ends here with -11.
    const bool ring = (s->bFlags & 1) && s->hBuffer && s->wAllocated == s->lLastPos && s->wLength <= s->wAllocated &&
                      s->lReadPos < s->wAllocated;
    if (!ring) return -11;
    s->fReadPending = 1;
    SocketInfo info{};
    ReadSocketInfo(port, s->wSocketIndex, &info);
    size = info.wPtoHPacketSize;
    if (!buffer) {
      result = static_cast<int32_t>(s->wLength);
    } else if (blocking && (s->wLength & 0xFFFF) < length) {
      // Block locks the channel itself and its polling changes the ring, so this lock is given up
      // first and `s` is not used again afterwards.
      c.Unlock();
      result = Block(handle, Kind::ReadStream, buffer, length, timeout);
    } else {
      const uint32_t n = std::min<uint32_t>(length, +s->wLength);
      // A read may run over the ring's end and is then copied in two pieces. With 1024 bytes in
      // the ring, lReadPos 1023 and 3 bytes wanted, `first` is 1, the other 2 come from the start,
      // and lReadPos becomes 2.
      const uint32_t first = std::min(n, s->lLastPos - ReadPos(s));
      Locked<uint8_t> ring_bytes(port, s->hBuffer);
      if (!ring_bytes) return -11;
      // With do_mem_copy off the caller's buffer is left alone, yet the positions and counts below
      // move on as if the bytes had been copied.
      if (State().tuning.do_mem_copy) {
        std::memcpy(buffer, ring_bytes.get() + s->lReadPos, first);
        std::memcpy(buffer + first, ring_bytes.get(), n - first);
      }
      // A read that ends exactly at the ring's end goes back to 0, so lReadPos stays below
      // wAllocated as the check above demands. The right side uses the old position throughout.
      s->lReadPos = n > first ? n - first : (s->lReadPos + n == s->lLastPos ? 0 : s->lReadPos + n);
      s->wLength -= n;
      s->wAvailBytes += n;
      // Only sockets with packets larger than grant_fast_size get credit straight from the read.
      // At the default of 32767, a socket with 1024-byte packets does not.
      grant = size > State().tuning.grant_fast_size;
      result = static_cast<int32_t>(n);
    }
  }
  if (grant && GrantAnyCredits(handle) == 3) return -19;
  {
    // The channel is looked up afresh because its lock was given up in between. An empty ring,
    // even when only asked for its count, makes the hidden window poll now; the channel is let go
    // before the global lock is taken.
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (c && c->bType == kStreamChannel && reinterpret_cast<StreamChannel*>(c.get())->wLength == 0) {
      c.Unlock();
      GlobalLock g;
      if (g.mgd()) PostTo(g.mgd()->hHiddenWnd, kMsgPollNow, 0, 0);
    }
  }
  return result;
}

// Hands over one whole message or none. A null buffer asks for the next message's length and
// leaves it in place.
int32_t CopyPacketData(uint16_t handle, uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c || c->bType != kPacketChannel) return -10;
    auto* m = reinterpret_cast<MessageChannel*>(c.get());
    const int slots = m->bBufferCount == 2 ? 2 : 1;
    // An iNextMessage of -1 falls back to slot 0, whose length decides: 0 means that nothing
    // waits. Any bBufferCount other than 2 is treated as one slot.
    const int next = m->iNextMessage >= 0 && m->iNextMessage < slots ? m->iNextMessage : 0;
    const uint32_t n = m->wMessageLength[next];
    if (!buffer) return static_cast<int32_t>(n);
    if (n == 0 && blocking) {
      c.Unlock();
      // Block only waits until a length is announced. The second call does the copying and does
      // not block, so the recursion goes one level deep at most.
      const int32_t r = Block(handle, Kind::ReadPacket, nullptr, 0, timeout);
      if (r < 0) return r;
      return CopyPacketData(handle, buffer, length, false, 0);
    }
    if (n == 0) return -15;
    if (length < n) return -14;
    SocketInfo info{};
    if (!ReadSocketInfo(port, m->wSocketIndex, &info) || n > info.wPtoHPacketSize) return -10;
    Locked<uint8_t> message(port, m->hMessageBuffer[next]);
    if (!message) return -10;
    std::memcpy(buffer, message.get(), n);
    m->wMessageLength[next] = 0;
    // Length 0 marks the slot as free. With two slots and slot 0 just read, iNextMessage becomes 1
    // if slot 1 holds a message and -1 if not; with a single slot it becomes -1.
    const int other = slots == 2 ? 1 - next : next;
    m->iNextMessage = other != next && m->wMessageLength[other] ? other : -1;
    c.Unlock();
    const int r = SendNextMessage(handle);
    return r < 0 ? r : static_cast<int32_t>(n);
  }
}

// Waits for send credit after an answered credit request, polling the port.
bool AwaitCredit(uint16_t handle) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  // The limit is the tuned credit_timeout, not the caller's timeout. Credit is looked at before
  // the deadline in each round, so credit that arrived with the last poll still counts.
  const win::Deadline deadline(State().tuning.credit_timeout);
  for (;;) {
    {
      Locked<ChannelHead> c = LockChannel(port, slot);
      if (!c) return false;
      if (reinterpret_cast<StreamChannel*>(c.get())->wHostHtoPCredits) return true;
    }
    if (deadline.Passed()) return false;
    PollOut out;
    PollForData(port, 0, &out);
    win::Sleep(kStep);
  }
}

int32_t WriteStreamData(uint16_t handle, const uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  // A copy of the channel, so that no channel lock is held while sending or polling. It goes stale
  // as credit comes and goes, hence the repeated load() calls.
  StreamChannel s{};
  auto load = [&] {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c || c->bType != kStreamChannel) return false;
    s = *reinterpret_cast<StreamChannel*>(c.get());
    return true;
  };
  if (!load()) return -10;
  // This comes before the null-buffer test, so merely asking for room can request credit or wait
  // for it. Waiting happens only if the call blocks and a request is already outstanding.
  if (s.wHostHtoPCredits == 0) {
    if (!blocking || !s.fRequestedCredits) {
      if (RequestStreamCredits(handle) < 0) return -6;
    } else if (!AwaitCredit(handle)) {
      return CheckPortAndHsid(port, handle) ? -16 : -6;
    }
    if (!load()) return -6;
  }
  SocketInfo info{};
  if (!ReadSocketInfo(port, s.wSocketIndex, &info) || info.wHtoPPacketSize == 0) return -10;
  const uint32_t size = info.wHtoPPacketSize;
  // One credit pays for one packet. Eight credits of 4102 bytes make 32816, which is reported as
  // 32767.
  if (!buffer) return static_cast<int32_t>(std::min<uint64_t>(uint64_t{size} * s.wHostHtoPCredits, 0x7FFF));
  // Too little credit for the whole length: Block sends it in steps. The const is cast away
  // because Transfer has one pointer for both directions; a write only reads through it.
  if (blocking && uint64_t{size} * s.wHostHtoPCredits < length)
    return Block(handle, Kind::WriteStream, const_cast<uint8_t*>(buffer), length, timeout);
  uint32_t sent = 0;
  while (sent < length) {
    // Credit is checked again before each packet. When it runs out the loop stops, and the caller
    // gets the smaller count of bytes sent.
    if (!load() || s.wHostHtoPCredits == 0) break;
    const uint32_t chunk = std::min(size, length - sent);
    // The length in the header includes its own 6 bytes, high byte first: 100 bytes of data give
    // 106, and 4102 give 4108, stored as 0x10 0x0C.
    const uint32_t n = chunk + 6;
    const uint8_t header[6] = {s.head.bHsid, s.head.bPsid, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0, 0};
    bool ok = false, partial = false;
    for (int round = 0; round < 4; ++round) {
      // Cleared before each try, or a 512 left by an earlier call would pass for a packet taken in
      // part and send a whole one twice.
      Ppi(port).lLastLinkError = 0;
      ok = SendPacket(port, buffer + sent, chunk, header, true);
      // A packet the port took in part is sent again whole, three times at
      // most.
      partial = ok && Ppi(port).lLastLinkError == 512 && State().tuning.resent_stream_packet;
      if (!partial) break;
      ok = false;
    }
    if (!ok) {
      // The printer holds broken packets: the link starts afresh, as after
      // a send that fails.
      if (partial) StartAllOverAgain(port, true);
      return -17;
    }
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c) return -17;
    auto* live = reinterpret_cast<StreamChannel*>(c.get());
    // The credit is taken from the live channel, since the copy is overwritten by the next load().
    // The test keeps the count from going below zero.
    if (live->wHostHtoPCredits) --live->wHostHtoPCredits;
    sent += chunk;
  }
  return static_cast<int32_t>(sent);
}

// Appends a message to the channel's list of blocks, linked by memory handles; the caller holds
// the channel's lock. Without memory it returns -8 and the list is unchanged.
int32_t QueueMessage(int port, MessageChannel* m, const uint8_t* buffer, uint32_t length) {
  const uint32_t block = AllocMLCCheck(port, length + sizeof(QueuedMessage));
  if (!block) return -8;
  {
    Locked<uint8_t> q(port, block);
    if (!q) return -8;
    const QueuedMessage head{static_cast<uint16_t>(length), 0};
    std::memcpy(q.get(), &head, sizeof head);
    std::memcpy(q.get() + sizeof head, buffer, length);
  }
  // With block A queued and B new, A's hNext is set to B, the head stays A and the tail becomes B.
  // In an empty queue B becomes both.
  if (m->hQueueTail) {
    Locked<uint8_t> tail(port, m->hQueueTail);
    if (tail) {
      const uint32_t next = block;
      std::memcpy(tail.get() + offsetof(QueuedMessage, hNext), &next, sizeof next);
    }
  }
  if (!m->hQueueHead) m->hQueueHead = block;
  m->hQueueTail = block;
  ++m->bQueued;
  return static_cast<int32_t>(length);
}

int32_t WritePacketData(uint16_t handle, const uint8_t* buffer, uint32_t length, bool blocking) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  MessageChannel m{};
  auto load = [&] {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c || c->bType != kPacketChannel) return false;
    m = *reinterpret_cast<MessageChannel*>(c.get());
    return true;
  };
  if (!load()) return -10;
  SocketInfo info{};
  if (!ReadSocketInfo(port, m.wSocketIndex, &info)) return -10;
  // Unlike the stream's query, this one never requests credit: without any, the answer is simply
  // 0.
  if (!buffer) return m.wCredits ? std::min<int32_t>(info.wHtoPPacketSize, 0x7FFF) : 0;
  if (length > info.wHtoPPacketSize) return -9;
  if (m.wCredits == 0) {
    if (!MLCCreditRequest(port, m.head.bHsid, m.head.bPsid, 0xFFFF)) return -6;
    if (!load()) return -6;
  }
  // A blocking write promises that the message has gone out, not that it is queued, so it is
  // refused with -18 instead of waiting.
  if (blocking && (m.wCredits == 0 || m.bQueued)) return -18;
  // Still no credit after the request: the message is queued and its full length returned, just as
  // if it had been sent.
  if (m.wCredits == 0) {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c) return -6;
    return QueueMessage(port, reinterpret_cast<MessageChannel*>(c.get()), buffer, length);
  }
  {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c) return -6;
    auto* live = reinterpret_cast<MessageChannel*>(c.get());
    live->wCredits = static_cast<uint16_t>(live->wCredits - 1);
  }
  const uint32_t n = length + 6;
  // Laid out like the stream header, except that the fifth byte is 1: each message also gives the
  // printer one credit.
  const uint8_t header[6] = {m.head.bHsid, m.head.bPsid, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 1, 0};
  return SendPacket(port, buffer, length, header) ? static_cast<int32_t>(length) : -17;
}

}  // namespace

bool RegisterTransferClass() { return RegisterClass(kTransferClass, &TransferWndProc, 10, &Local().transfer_class); }

void UnregisterClasses() {
  std::lock_guard<std::mutex> g(Local().lock);
  if (Local().transfer_class) ui::UnregisterClassW(kTransferClass, nullptr);
  if (Local().callback_class) ui::UnregisterClassW(kCallbackClass, nullptr);
  Local().transfer_class = Local().callback_class = false;
}

int32_t ReadChannel(uint16_t handle, uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout_ms) {
  const int port = PortOf(handle);
  if (port >= kPorts) return -10;
  // Held until the call returns, throughout a blocking transfer too. TransferWndProc comes back
  // through here on the same thread while it is held.
  PortLock lock(port);
  if (!lock) return -6;
  if (!CheckPortAndHsid(port, handle)) return -10;
  Locked<ChannelHead> c = LockChannel(port, SlotOf(handle));
  const uint8_t type = c ? c->bType : 0;
  c.Unlock();
  if (type == kStreamChannel) return CopyStreamData(handle, buffer, length, blocking, timeout_ms);
  if (type == kPacketChannel) return CopyPacketData(handle, buffer, length, blocking, timeout_ms);
  return -10;
}

int32_t WriteChannel(uint16_t handle, const uint8_t* buffer, uint32_t length, bool blocking, uint32_t timeout_ms) {
  const int port = PortOf(handle);
  if (port >= kPorts) return -10;
  // Done before this call takes the port lock, and only when the setting is exactly 1.
  if (State().tuning.force_poll == 1) LocalPoll(false, 1);
  PortLock lock(port);
  if (!lock) return -6;
  if (!CheckPortAndHsid(port, handle)) return -10;
  if (lock.ppi()->bChannelsUsed == 0) return -10;
  Locked<ChannelHead> c = LockChannel(port, SlotOf(handle));
  const uint8_t type = c ? c->bType : 0;
  c.Unlock();
  if (type == kStreamChannel) return WriteStreamData(handle, buffer, length, blocking, timeout_ms);
  if (type == kPacketChannel) return WritePacketData(handle, buffer, length, blocking);
  return -10;
}

// The window belongs to the calling thread, so callbacks run there, and only when that thread
// dispatches its messages. Returns 0 on failure.
uint32_t MakeCallbackWindow() {
  if (!RegisterClass(kCallbackClass, &CallBackWndProc, 0, &Local().callback_class)) return 0;
  const ui::HWND hwnd =
      ui::CreateWindowExW(0, kCallbackClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  return hwnd ? ui::HwndToValue(hwnd) : 0;
}

ui::LRESULT TransferWndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_CLOSE) {
    ui::DestroyWindow(hwnd);
    return 0;
  }
  if (msg != kMsgTransfer) return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  // Works on a copy, so the table's lock is not held during channel calls; the result is stored
  // back at the end.
  Transfer t;
  {
    std::lock_guard<std::mutex> g(Local().lock);
    const Transfer* found = Find(hwnd);
    if (!found) return 0;
    t = *found;
  }
  const uint32_t event = static_cast<uint32_t>(lparam) & 0xFFFF;
  switch (event) {
    case kMlcReadStream: {
      const int32_t waiting = ReadChannel(t.handle, nullptr, 0, false, 0);
      if (waiting < 0) {
        t.done = true;
        break;
      }
      // Takes no more than is both waiting and wanted, so the inner read never blocks. With 1500
      // bytes wanted and 1024 waiting, 476 remain for the next notice.
      const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(waiting), t.remaining);
      if (n == 0) break;
      const int32_t got = ReadChannel(t.handle, t.buffer, n, false, 0);
      if (got < 0) {
        t.done = true;
      } else {
        t.buffer += got;
        t.remaining -= static_cast<uint32_t>(got);
      }
      break;
    }
    case kMlcWriteReady: {
      if (PortOf(t.handle) >= kPorts) {
        t.done = true;
        break;
      }
      // Blocking with a null buffer: this may wait up to credit_timeout for credit, but it returns
      // the room before it could reach Block again.
      const int32_t room = WriteChannel(t.handle, nullptr, 0, true, 0);
      const uint32_t n = room > 0 ? std::min<uint32_t>(static_cast<uint32_t>(room), t.remaining) : 0;
      // Another step is posted whenever the room doesn't cover the rest, even if there is none. Of
      // 49224 bytes with room for 32767, 16457 are left for that step.
      if (n < t.remaining) ui::PostMessageW(hwnd, kMsgTransfer, wparam, kMlcWriteReady);
      if (room <= 0) break;
      const int32_t sent = WriteChannel(t.handle, t.buffer, n, false, 0);
      if (sent <= 0) {
        t.done = true;
      } else {
        t.buffer += sent;
        t.remaining -= static_cast<uint32_t>(sent);
      }
      break;
    }
    case kMlcReadMessage:
      // The caller copies the message once its length is known.
      t.remaining = static_cast<uint32_t>(lparam) >> 16;
      break;
    case kMlcDisconnect:
      t.done = true;
      break;
    default:
      return 0;
  }
  std::lock_guard<std::mutex> g(Local().lock);
  if (Transfer* live = Find(hwnd)) *live = t;
  return 0;
}

ui::LRESULT CallBackWndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_CLOSE) {
    ui::DestroyWindow(hwnd);
    return 0;
  }
  if (msg == kMsgCallback) {
    const uint16_t handle = static_cast<uint16_t>(lparam);
    const int port = PortOf(handle);
    // The message may be handled long after it was posted, so the port, the open channels and the
    // handle are all checked again, and a message for a closed channel is dropped.
    if (port >= kPorts || !Attached()) return 0;
    {
      GlobalLock g;
      if (!g.mgd() || g.mgd()->wTotalChannelsOpened == 0) return 0;
    }
    PortLock lock(port);
    if (!lock || !CheckPortAndHsid(port, handle)) return 0;
    Locked<ChannelHead> c = LockChannel(port, SlotOf(handle));
    if (!c) return 0;
    uint32_t length = 0, id = 0, user = 0;
    bool call = true;
    if (c->bType == kStreamChannel) {
      const auto* s = reinterpret_cast<StreamChannel*>(c.get());
      id = s->pfnCallback, user = s->dwUserValue;
    } else {
      const auto* m = reinterpret_cast<MessageChannel*>(c.get());
      id = m->pfnCallback, user = m->dwUserValue;
      // A packet callback is skipped if its message has already been read. Stream callbacks always
      // get length 0.
      call = m->iNextMessage == 0 || m->iNextMessage == 1;
      if (call) length = m->wMessageLength[m->iNextMessage];
    }
    c.Unlock();
    // The channel is unlocked by now, but the port lock is still held while the callback runs.
    if (const MlcCallback fn = call ? FindCallback(id) : nullptr)
      fn(static_cast<uint32_t>(port), static_cast<uint32_t>(wparam), user, length);
    return 0;
  }
  // Each port has its own message number, so the offset is the port index: the second port gives
  // 1. The message carries all that the callback needs, and no channel is looked up.
  if (msg >= kMsgHiddenDisconnect && msg < kMsgHiddenDisconnect + kPorts) {
    // lParam is the callback's id in this process's table, never an address.
    if (const MlcCallback fn = FindCallback(static_cast<uint32_t>(lparam)))
      fn(msg - kMsgHiddenDisconnect, kMlcDisconnect, static_cast<uint32_t>(wparam), 0);
    return 0;
  }
  return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace chanlink
