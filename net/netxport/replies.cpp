// Reply messages from the agent, decoded and handed to the notification
// window.
#include <cstring>
#include <string>

#include "net/net_strings.h"
#include "net/netxport/netxport.h"
#include "net/netxport/state.h"
#include "platform/ui/window.h"
#include "platform/win/global_memory.h"

using namespace netxport;

namespace {

// Free entries carry connex 0, so a reply for connex 0 finds none.
ReceiveEntry* ReceiveOf(uint8_t connex) {
  for (ReceiveEntry& e : S().receives)
    if (e.connex != 0 && e.connex == connex) return &e;
  return nullptr;
}

}  // namespace

// Sorts a reply by its code: 2000 + n reports success and 3000 + n failure of operation n. Codes
// without a case, such as those of the options requests, are dropped without a notification.
void VectorExecute(const uint8_t* message, uint32_t length) {
  if (!message || length < kNetOpBytes) return;
  NetOp h = DecodeNetOp(message);
  const uint8_t* payload = message + kNetOpBytes;
  uint32_t n = length - static_cast<uint32_t>(kNetOpBytes);
  switch (h.code) {
    // The session is stored before the handler runs, so the window can already send requests while
    // it handles the notification.
    case 2000: S().session = h.session; HandleNewSessionAck(h, 0, payload, n); break;
    case 3000: S().session = 0; HandleNewSessionAck(h, 0, payload, n); break;
    case 2001:
    case 3001: HandleCallAck(h, 1, payload, n); break;
    case 2002:
    case 3002: HandleListenAck(h, 2, payload, n); break;
    case 2003:
    case 3003: HandleSendAck(h, 3, payload, n); break;
    case 3004:
      // The receive failed: its buffer is the caller's again.
      if (ReceiveEntry* e = ReceiveOf(h.connex)) *e = ReceiveEntry{};
      // The window sees operation 4 with the kind of a send, while a receive that succeeded has
      // operation 4 and the receive kind.
      HandleSendAck(h, 4, payload, n);
      break;
    case 2004: HandleRecvAck(h, 4, payload, n); break;
    case 2005:
    case 3005: HandleCloseConnexAck(h, 5, payload, n); break;
    case 2006:
    case 3006: HandleCloseSessionAck(h, 6, payload, n); break;
    default: break;
  }
}

void HandleNewSessionAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length) {
  CBData d;
  d.session = h.session;
  d.data = payload;
  d.value = length;
  InvokeCB(operation, d, length, kNotifyNewSession);
}

namespace {

void ConnectAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length, uint32_t kind) {
  CBData d;
  d.session = h.session;
  d.connex = h.connex;
  std::string first, second;
  // A payload without two terminated texts leaves both names blank, and the window is notified all
  // the same.
  if (SplitStrings(payload, length, &first, &second)) {
    d.SetName1(first.c_str());
    d.SetName2(second.c_str());
  }
  InvokeCB(operation, d, length, kind);
}

}  // namespace

void HandleCallAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length) {
  ConnectAck(h, operation, payload, length, kNotifyCall);
}

void HandleListenAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length) {
  ConnectAck(h, operation, payload, length, kNotifyListen);
}

void HandleSendAck(const NetOp& h, uint32_t operation, const uint8_t*, uint32_t length) {
  CBData d;
  d.session = h.session;
  d.connex = h.connex;
  d.value = h.value;
  InvokeCB(operation, d, length, kNotifySend);
}

void HandleRecvAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length) {
  CBData d;
  d.session = h.session;
  d.connex = h.connex;
  d.value = h.value;
  d.data = payload;
  // Without a noted receive, the data stays the payload inside the message and the value is the
  // one from the header.
  if (ReceiveEntry* e = ReceiveOf(h.connex)) {
    // The caller's buffer takes at most its own length.
    uint32_t n = std::min(length, e->length);
    // A datagram of 100 bytes for a buffer of 64 is cut: n is 64 and the rest is lost.
    if (e->buffer && n) std::memcpy(e->buffer, payload, n);
    d.data = e->buffer;
    d.value = n;  // what the buffer holds
    *e = ReceiveEntry{};
  }
  // The entry is free again by now, so the window may call NetRecv for the same connex from within
  // the notification.
  InvokeCB(operation, d, length, kNotifyReceive);
}

void HandleCloseConnexAck(const NetOp& h, uint32_t operation, const uint8_t*, uint32_t length) {
  CBData d;
  d.session = h.session;
  d.connex = h.connex;
  d.value = h.value != 0 ? 1 : 0;
  InvokeCB(operation, d, length, kNotifyCloseConnex);
}

void HandleCloseSessionAck(const NetOp& h, uint32_t operation, const uint8_t*, uint32_t length) {
  CBData d;
  d.session = h.session;
  InvokeCB(operation, d, length, kNotifyCloseSession);
}

// Builds the block, sends it to the registered window and cleans up once the window has answered.
// The block belongs to this function, so the receiver must not free it; without a window it is
// freed unsent.
void InvokeCB(uint32_t operation, CBData& data, uint32_t, uint32_t kind) {
  win::HGlobal handle = win::GlobalAlloc(win::kGmemFixed | win::kGmemZeroInit, kNotifyBlockBytes);
  if (!handle) return;
  auto* bytes = static_cast<uint8_t*>(win::GlobalLock(handle));
  if (!bytes) {
    win::GlobalFree(handle);
    return;
  }
  NetNotifyBlock b;
  b.session = data.session;
  b.connex = data.connex;
  b.value = data.value;
  b.operation = operation;
  b.kind = kind;
  // Other kinds leave both names all NUL. Copying 16 characters keeps the NUL in the last place.
  if (kind == kNotifyCall || kind == kNotifyListen) {
    std::memcpy(b.name1, data.name1.text, 16);
    std::memcpy(b.name2, data.name2.text, 16);
  }
  if (data.data) {
    // The field has 32 bits, too few for a 64-bit address, so a token stands for it. 0 means no
    // data, which is why the counter skips it when it wraps.
    b.data = S().next_token++;
    if (S().next_token == 0) S().next_token = 1;
    S().tokens[b.data] = data.data;
  }
  EncodeNotifyBlock(b, bytes);
  win::GlobalUnlock(handle);
  // Sending waits for the window, which keeps the block, the token and the data behind it valid
  // throughout the handling.
  if (S().window) ui::SendMessageW(S().window, kNetNotifyMessage, 0, static_cast<ui::LPARAM>(handle));
  if (b.data) S().tokens.erase(b.data);
  // A buffer the receiver left in the block is freed with it.
  if (auto* after = static_cast<uint8_t*>(win::GlobalLock(handle))) {
    // Read again from the block because the receiver may have written its handle there; untouched,
    // the field is still 0.
    uint32_t receiver = DecodeNotifyBlock(after).receiver_buffer;
    win::GlobalUnlock(handle);
    if (receiver) win::GlobalFree(receiver);
  }
  win::GlobalFree(handle);
}

// A token is known from its entry in InvokeCB until the window has answered, so a receiver that
// needs the data longer has to copy it.
const uint8_t* NetDataAddress(uint32_t token) {
  auto it = S().tokens.find(token);
  return it == S().tokens.end() ? nullptr : it->second;
}
