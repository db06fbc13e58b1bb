// The channel side of the protocol engine: credits of a channel, closing
// and freeing channels, the link reset, the ping, client notification and
// the device-ID test.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "io/chanlink/channels.h"
#include "io/chanlink/engine.h"
#include "io/chanlink/state.h"
#include "io/chanlink/trace.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"

namespace chanlink {

namespace {

// Clears a busy bit on every way out, unless it was already set on entry.
class BusyBit {
 public:
  // Nested use is allowed: a forced close inside a running one finds the bit set, and its
  // destructor leaves it for the outer BusyBit to clear.
  BusyBit(PerPortInfo& i, uint32_t bit) : i_(i), bit_(bit), was_(i.dwBusyFlags & bit) { i_.dwBusyFlags |= bit; }
  ~BusyBit() {
    if (!was_) i_.dwBusyFlags &= ~bit_;
  }

 private:
  PerPortInfo& i_;
  uint32_t bit_;
  bool was_;
};

}  // namespace

bool PostTo(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  const ui::HWND w = ui::HwndFromValue(window);
  return window && ui::IsWindow(w) && ui::PostMessageW(w, message, wparam, static_cast<ui::LPARAM>(lparam));
}

// Only one target is told, in the order transfer window, notify window, callback window; with none
// of them set the event is dropped.
void NotifyClient(int port, const ChannelHead* channel, uint16_t event, uint16_t count) {
  uint32_t transfer, notify, callback_window, user, callback;
  uint16_t message;
  if (channel->bType == kStreamChannel) {
    const auto* s = reinterpret_cast<const StreamChannel*>(channel);
    transfer = s->hMlcWnd, notify = s->hNotifyWnd, callback_window = s->hCallBackWnd;
    user = s->dwUserValue, callback = s->pfnCallback, message = s->wNotifyMsg;
  } else {
    const auto* m = reinterpret_cast<const MessageChannel*>(channel);
    transfer = m->hMlcWnd, notify = m->hNotifyWnd, callback_window = m->hCallBackWnd;
    user = m->dwUserValue, callback = m->pfnCallback, message = m->wNotifyMsg;
  }
  // The count goes in the high half and the event in the low: 512 bytes with kMlcReadStream (256)
  // give 0x02000100.
  const uint32_t lparam = static_cast<uint32_t>(count) << 16 | event;
  if (transfer) {
    PostTo(transfer, kMsgTransfer, user, lparam);
  } else if (notify) {
    PostTo(notify, message, user, lparam);
  } else if (callback && callback_window) {
    PostTo(callback_window, kMsgCallback, event, ChannelHandle(port, channel->bHsid - 0x80));
  }
}

// Asks the printer for credit once and then waits over repeated calls: 0 means asked or still
// waiting, -6 that the channel is gone, is not a stream, or the request failed. The record is
// copied out and its lock dropped before each exchange, and it is looked up anew afterwards
// because a link reset may have freed it.
int RequestStreamCredits(uint16_t handle) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  auto credits = [&](StreamChannel* out) {
    Locked<ChannelHead> c = CheckPortAndHsid(port, handle) ? LockChannel(port, slot) : Locked<ChannelHead>{};
    if (!c || c->bType != kStreamChannel) return false;
    *out = *reinterpret_cast<StreamChannel*>(c.get());
    return true;
  };
  StreamChannel s{};
  if (!credits(&s)) return -6;
  if (s.fRequestedCredits) {
    LocalPoll(false, 1);
    if (!credits(&s)) return -6;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms. Restarting the clock below spaces the pings by a full timeout.
    if (s.wHostHtoPCredits == 0 && win::GetTickCount() - s.dwCreditRequestTime > State().tuning.credit_timeout) {
      MLCIssueCredit(port, s.head.bHsid, s.head.bPsid, 0);  // an MLC ping
      Locked<ChannelHead> c = CheckPortAndHsid(port, handle) ? LockChannel(port, slot) : Locked<ChannelHead>{};
      if (!c) return -6;
      reinterpret_cast<StreamChannel*>(c.get())->dwCreditRequestTime = win::GetTickCount();
    }
    return 0;
  }
  if (!MLCCreditRequest(port, s.head.bHsid, s.head.bPsid, 0xFFFF)) return -6;
  Locked<ChannelHead> c = CheckPortAndHsid(port, handle) ? LockChannel(port, slot) : Locked<ChannelHead>{};
  if (!c) return -6;
  auto* now = reinterpret_cast<StreamChannel*>(c.get());
  if (now->wHostHtoPCredits == 0) {
    now->fRequestedCredits = 1;
    now->dwCreditRequestTime = win::GetTickCount();
  }
  return 0;
}

// Turns wAvailBytes into credit for whole packets. With 5000 bytes available and packets of 1024,
// n is 4; 4096 bytes are then taken off and 904 stay. A wPtoHMark of 5 would hold the grant back,
// and the 1 returned says that room for a packet remains. 3 means that the credit could not be
// sent.
int GrantAnyCredits(uint16_t handle) {
  ProcessState& st = State();
  // The flag is shared by all channels, so a grant that is reached again while one runs returns 0
  // at once; Clear resets it on every return.
  if (st.granting.exchange(true)) return 0;
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag = false; }
  } clear{st.granting};
  const int port = PortOf(handle), slot = SlotOf(handle);
  uint32_t n = 0;
  uint16_t size = 0;
  uint8_t hsid = 0, psid = 0;
  {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c || c->bType != kStreamChannel || !c->fOpen) return 0;
    auto* s = reinterpret_cast<StreamChannel*>(c.get());
    SocketInfo info{};
    if (!ReadSocketInfo(port, s->wSocketIndex, &info) || info.wPtoHPacketSize == 0) return 0;
    size = info.wPtoHPacketSize;
    n = std::min<uint32_t>(s->wAvailBytes / size, 0xFFFF);
    if (n == 0 || n < s->wPtoHMark) return s->wAvailBytes >= size ? 1 : 0;
    hsid = s->head.bHsid, psid = s->head.bPsid;
  }
  if (!MLCIssueCredit(port, hsid, psid, static_cast<uint16_t>(n))) return 3;
  Locked<ChannelHead> c = LockChannel(port, slot);
  if (!c || c->bType != kStreamChannel) return 0;
  auto* s = reinterpret_cast<StreamChannel*>(c.get());
  // The record was unlocked during the send and may have changed, so the subtraction stops at 0
  // rather than wrapping.
  s->wAvailBytes -= std::min<uint32_t>(+s->wAvailBytes, n * size);
  return s->wAvailBytes >= size ? 1 : 0;
}

// Sends the head of a packet channel's queue and unlinks it only once it went out; after -17 from
// a failed send it is still the head and can be sent again. 0 covers no credit, an empty queue and
// a channel that is missing or of the other type.
int SendNextMessage(uint16_t handle) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  Locked<ChannelHead> c = LockChannel(port, slot);
  if (!c || c->bType != kPacketChannel) return 0;
  auto* m = reinterpret_cast<MessageChannel*>(c.get());
  if (m->wCredits == 0 || !m->hQueueHead) return 0;
  const uint32_t block = m->hQueueHead;
  uint32_t next = 0;
  {
    Locked<uint8_t> q(port, block);
    if (!q) return -17;
    QueuedMessage head;
    std::memcpy(&head, q.get(), sizeof head);
    SocketInfo info{};
    if (!ReadSocketInfo(port, m->wSocketIndex, &info) || head.wLength > info.wHtoPPacketSize) return -17;
    // The length counts the 6 header bytes and goes high byte first: 300 bytes of payload give
    // 306, sent as 01 32.
    const uint32_t n = head.wLength + 6u;
    const uint8_t header[6] = {m->head.bHsid, m->head.bPsid, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 1,
                               0};
    next = head.hNext;
    const std::vector<uint8_t> payload(q.get() + sizeof head, q.get() + sizeof head + head.wLength);
    q.Unlock();
    c.Unlock();
    if (!SendPacket(port, payload.data(), head.wLength, header)) return -17;
  }
  c = LockChannel(port, slot);
  if (!c) return 0;
  m = reinterpret_cast<MessageChannel*>(c.get());
  m->wCredits = static_cast<uint16_t>(m->wCredits - (m->wCredits ? 1 : 0));
  if (m->bQueued) --m->bQueued;
  m->hQueueHead = next;
  if (!next) m->hQueueTail = 0;
  FreeMLCCheck(port, block);
  return 1;
}

namespace {

// Frees a channel's buffers and record and empties its slot.
void ReleaseChannelBlocks(int port, int slot, uint32_t block) {
  {
    Locked<uint8_t> raw(port, block);
    if (raw && raw.get()[0] == kStreamChannel) {
      auto* s = reinterpret_cast<StreamChannel*>(raw.get());
      if (s->bFlags & 1) FreeMLCCheck(port, s->hBuffer);
      s->hBuffer = 0;
    } else if (raw && raw.get()[0] == kPacketChannel) {
      auto* m = reinterpret_cast<MessageChannel*>(raw.get());
      // Each link is read before its block is freed. The bound of 0x10000 steps ends the walk if
      // the chain loops.
      for (uint32_t q = m->hQueueHead, n = 0; q && n < 0x10000; ++n) {
        uint32_t next = 0;
        {
          Locked<QueuedMessage> msg(port, q);
          next = msg ? msg->hNext : 0;
        }
        FreeMLCCheck(port, q);
        q = next;
      }
      m->hQueueHead = m->hQueueTail = 0;
      for (int n = 0; n < 2; ++n) {
        FreeMLCCheck(port, m->hMessageBuffer[n]);
        m->hMessageBuffer[n] = 0;
      }
    }
  }
  FreeMLCCheck(port, block);
  SetSlotBlock(port, slot, 0);
  SetSlotOwner(port, slot, 0);
}

}  // namespace

// With `exchange` the printer is asked first, and a failed send or missing reply returns -13
// before anything is released; without it the record is just marked closed. Then come the
// accounting in FreeChannel, the messages to the client and the release of the blocks.
int CloseChannel(uint16_t handle, bool exchange, bool notify, bool forced) {
  const int port = PortOf(handle), slot = SlotOf(handle);
  if (port < 0 || port >= kPorts) return -10;
  PortLock lock(port);
  if (!lock) return -6;
  PerPortInfo& i = *lock.ppi();
  if (forced ? !SlotBlock(port, slot) : !CheckPortAndHsid(port, handle)) return -10;
  if ((i.dwBusyFlags & kBusyClose) && !forced) return -13;
  BusyBit busy(i, kBusyClose);
  uint8_t hsid = 0, psid = 0;
  {
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c) return -10;
    if (c->bType == kStreamChannel) reinterpret_cast<StreamChannel*>(c.get())->wAvailBytes = 0;
    if (!exchange) c->fOpen = 0;
    hsid = c->bHsid, psid = c->bPsid;
  }
  int result = 1;
  if (exchange) {
    if (i.bLastMlcCommand == kErrorSent || !SendCommand(port, {kMlcCloseChannel, hsid, psid})) return -13;
    i.bLastMlcCommand = kMlcCloseChannel;
    if (ReceivePacket(port, hsid, 0x82, false, State().tuning.not_busy_timeout) < 0) return -13;
    Locked<ChannelHead> c = LockChannel(port, slot);
    if (!c) return -13;  // the link was reset meanwhile, which released the channel
    // A channel still marked open after the reply changes only the result; the release below goes
    // on all the same.
    if (c->fOpen) result = -13;
  }
  const uint32_t block = SlotBlock(port, slot);
  if (!block) return result;
  // FreeChannel must run while the slot is still filled, since it sends the exit command only
  // then. That exchange may empty the slot, so Snapshot looks again before anything is posted or
  // freed.
  FreeChannel(port, slot);
  ChannelSnapshot snap;
  if (!Snapshot(port, slot, &snap)) return result;
  if (snap.transfer) PostTo(snap.transfer, kMsgTransfer, snap.user, kMlcDisconnect);
  if (notify && snap.app_opened) {
    if (snap.notify)
      PostTo(snap.notify, snap.message, snap.user, kMlcDisconnect);
    else if (snap.callback && snap.callback_window)
      PostTo(snap.callback_window, kMsgHiddenDisconnect + static_cast<uint32_t>(port), snap.user, snap.callback);
  }
  if (snap.callback_window) PostTo(snap.callback_window, ui::WM_CLOSE, 0, 0);
  ReleaseChannelBlocks(port, slot, block);
  return result;
}

void FreeChannel(int port, int slot) {
  PerPortInfo& i = Ppi(port);
  if (!i.fMlcInitDone || (i.dwBusyFlags & kBusyFree)) return;
  BusyBit busy(i, kBusyFree);
  // The last channel takes the link down: after the exit exchange the socket data and fMlcInitDone
  // are cleared, so the next use must run MLCInit again.
  if (i.bChannelsUsed == 1 && SlotBlock(port, slot)) {
    if (i.bLastMlcCommand != kErrorSent && SendCommand(port, {kMlcExit})) {
      i.bLastMlcCommand = kMlcExit;
      ReceivePacket(port, 0, 0x88, false, State().tuning.not_busy_timeout);
    }
    i.bChannelsUsed = 0;
    FreeMLCCheck(port, i.hSocketInfoArray);
    i.hSocketInfoArray = 0;
    i.bSocketInfoCount = 0;
    i.fMlcInitDone = 0;
  } else if (i.bChannelsUsed > 0) {
    --i.bChannelsUsed;
  }
  GlobalLock g;
  if (MlcGlobalData* mgd = g.mgd(); mgd && mgd->wTotalChannelsOpened > 0) {
    if (--mgd->wTotalChannelsOpened == 0 && mgd->wPollTimerState != 0) PostPollTimer(mgd, kPollStop);
  }
}

void StartAllOverAgain(int port, bool stop) {
  {
    PortLock lock(port);
    if (!lock) return;
    PerPortInfo& i = *lock.ppi();
    // The port work below can lead back here when the link fails; the nested call must return
    // before it walks the same slots.
    if (i.dwBusyFlags & kBusyReset) return;
    BusyBit busy(i, kBusyReset);
    if (i.hChanPtrArray) {
      if (PortHandle(port)) FlushIncomingData(port);
      for (int slot = 0; slot < i.bChannelsAllocated && slot < kMaxSlots; ++slot) {
        if (!SlotBlock(port, slot)) continue;
        UnlockChannelBlocks(port, slot);
        CloseChannel(ChannelHandle(port, slot), false, true, true);
      }
    }
    // Cleared only after the loop: FreeChannel returns at once when it is 0, and the total of open
    // channels would keep counting the closed ones.
    i.fMlcInitDone = 0;
    i.bHostRevision = kHostRevision;
    i.bPeripheralRevision = 0;
    i.bLastMlcCommand = kNoCommand;
    i.bChannelsAllocated = 0;
    i.bChannelsUsed = 0;
    FreeMLCCheck(port, i.hChanPtrArray);
    i.hChanPtrArray = 0;
    FreeSlotOwners(port);
    FreeMLCCheck(port, i.hSocketInfoArray);
    i.hSocketInfoArray = 0;
    i.bSocketInfoCount = 0;
  }
  if (stop && AllChannelsClosed()) KillHiddenExe();
}

bool Ping(int port) {
  if (port < 0 || port >= kPorts) return false;
  const uint32_t handle = PortHandle(port);
  if (!handle) return false;
  PerPortInfo& i = Ppi(port);
  if (!Io().escape(handle, 23, nullptr, nullptr)) {
    // Read before the reset, whose own port calls could replace the error. The answer stays true:
    // false only means a bad port or one without a handle.
    i.lLastLinkError = static_cast<int32_t>(Io().last_error(handle));
    StartAllOverAgain(port, true);
  }
  i.dwIdlePolls = 0;
  return true;
}

// Only the first field with either key counts. In "A:1;CMD:X,Y;" with key CMD, field A is skipped,
// the list is X,Y, and Y matches on the second pass, while Z gives false without a look at later
// fields. Comparison is exact, with case and spaces counting, and a rest without a colon ends the
// search.
bool DevIdListsValue(const char* text, size_t length, const char* key1, const char* key2, const char* value) {
  std::string_view rest(text, length);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view key = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
    const size_t semi = rest.find(';');
    const std::string_view list = rest.substr(0, semi);
    rest.remove_prefix(semi == std::string_view::npos ? rest.size() : semi + 1);
    if (key != key1 && key != key2) continue;
    for (std::string_view items = list;;) {
      const size_t comma = items.find(',');
      if (items.substr(0, comma) == value) return true;
      if (comma == std::string_view::npos) return false;
      items.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace chanlink
