// The request interpreter: one request message, header and payload.

#include <cstring>

#include "net/lanagent/agent.h"
#include "net/net_strings.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/global_memory.h"
#include "platform/win/process.h"

namespace lanagent {

namespace {

// The payload's text up to its NUL; false when it has none.
bool Text(const uint8_t* payload, size_t n, std::string* out) {
  // The search stops at n, so a payload without a NUL is refused rather than read past its end.
  // Bytes after the first NUL are ignored, and out is untouched on failure.
  const void* end = payload ? std::memchr(payload, 0, n) : nullptr;
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(payload), static_cast<size_t>(static_cast<const uint8_t*>(end) - payload));
  return true;
}

// The pointer starts as null and callers test it, since the id comes straight from a request
// header.
Session* SessionOf(const NetOp& h) {
  Session* s = nullptr;
  GetSession(h.session, s);
  return s;
}

Connex* ConnexOf(const NetOp& h) {
  Connex* c = nullptr;
  GetConnex(h.session, h.connex, c);
  return c;
}

uint32_t Success(uint32_t request) { return request + kReplyOk; }
uint32_t Failure(uint32_t request) { return request + kReplyFail; }

}  // namespace

// Takes the requests of clients and those the agent sent itself through RequestSelf. A message
// shorter than the header is dropped without a reply. The payload may be empty, so each handler
// that reads it has to check n.
void Agent::Interpret(const uint8_t* message, size_t length, uint32_t partner_pid) {
  if (!message || length < kNetOpBytes) return;
  NetOp h = DecodeNetOp(message);
  const uint8_t* payload = message + kNetOpBytes;
  size_t n = length - kNetOpBytes;
  // The second steps of a call or listen come only from the agent itself:
  // their header names a saved payload.
  bool own = partner_pid == win::CurrentProcessId();
  switch (h.code) {
    case kNewSession: NewSessionRequest(h, payload, n, partner_pid); break;
    case kCall: CallOrListen(h, payload, n, true); break;
    case kListen: CallOrListen(h, payload, n, false); break;
    case kSendDatagram: SendDatagram(h, payload, n); break;
    case kReceiveDatagram: ReceiveDatagram(h); break;
    case kCloseConnex: CloseConnex(h); break;
    case kCloseSession: CloseSession(h); break;
    case kSetOptions: SetOptions(h); break;
    case kListenStep:
      if (own) SecondStep(h, false);
      break;
    case kCallStep:
      if (own) SecondStep(h, true);
      break;
    case kSetRemote: SetRemote(h, payload, n); break;
    case kFlushConnex: Flush(h); break;
    default: break;
  }
}

void Agent::NewSessionRequest(const NetOp& h, const uint8_t* payload, size_t n, uint32_t partner_pid) {
  std::string client;
  if (!Text(payload, n, &client)) return;  // no name to answer
  // Leaves room for the NUL that the memset below provides.
  client.resize(std::min<size_t>(client.size(), kClientNameBytes - 1));
  Session* s = nullptr;
  NewSession(s);
  NetOp r = h;
  r.connex = 0, r.value = 0, r.agent_pointer = 0, r.agent_length = 0;
  if (!s) {
    r.session = 0;
    // A refused client has no Session, so the answer goes out by name alone.
    Reply(Failure(kNewSession), r, client, nullptr, 0);
    return;
  }
  ++open_sessions_;
  // DropSessionsOfEndedClients watches this process and closes the session if it ends.
  client_pids_[s->id] = partner_pid;
  std::memset(s->client_name, 0, sizeof s->client_name);
  std::memcpy(s->client_name, client.data(), client.size());
  // A session id can be used again: replies still queued for its former holder go before the first
  // one to the new client. The name is already stored, because ReplyToSession addresses by it.
  DropTarget(s->id);
  ReplyToSession(Success(kNewSession), r, *s);
}

// Only begins the work: it adds the local name and returns. CompleteMain sees the name added and
// asks for SecondStep, which makes the call or listen itself.
void Agent::CallOrListen(NetOp h, const uint8_t* payload, size_t n, bool call) {
  Session* s = SessionOf(h);
  if (!s) return;
  uint32_t request = call ? kCall : kListen;
  NetOp fail = h;
  fail.connex = 0, fail.value = 0, fail.agent_pointer = 0, fail.agent_length = 0;
  std::string local, remote;
  Connex* c = nullptr;
  // A payload that doesn't split into two names takes up no connex; it ends in the same failure
  // reply as a full table, with the payload sent back.
  if (SplitStrings(payload, n, &local, &remote)) NewConnex(s->id, c);
  if (!c) {
    ReplyToSession(Failure(request), fail, *s, payload, n);
    return;
  }
  h.connex = c->id;
  h.value = 0;
  // The message is gone by the time the second step needs the remote name, so the payload is kept
  // and the header carries its index.
  h.agent_pointer = SavePayload(payload, n);
  h.agent_length = static_cast<uint32_t>(n);
  c->saved = h;
  OpSlot& slot = c->main_slot;
  slot.state = call ? kSlotPreCall : kSlotPreListen;
  slot.start = win::GetTickCount();
  slot.op.name_number = 0;
  slot.op.ncb = nb::NCB{};
  // A group name, which NetBIOS lets several computers hold at once.
  slot.op.AddName(local.c_str(), kGroupName, 1, 0);
  nb::Netbios(&slot.op.ncb);
}

// The datagram is refused, queued behind a busy slot, or handed to the adapter. Success is
// reported later, by CompleteMain.
void Agent::SendDatagram(NetOp h, const uint8_t* payload, size_t n) {
  Session* s = SessionOf(h);
  Connex* c = ConnexOf(h);
  if (!s || !c) return;
  NetOp fail = h;
  fail.value = 0;
  // The value is the data's length: it must be there, and fit an NCB.
  if (h.value > n || h.value > 0xFFFF) {
    ReplyToSession(Failure(kSendDatagram), fail, *s);
    return;
  }
  OpSlot& slot = c->main_slot;
  if (slot.state != kSlotIdle) {
    // The queue owns this copy until CompleteMain sends it on and deletes it. c->saved is left
    // alone here, as it still describes the operation under way.
    auto* copy = new (std::nothrow) uint8_t[h.value ? h.value : 1];
    if (!copy) {
      ReplyToSession(Failure(kSendDatagram), fail, *s);
      return;
    }
    std::memcpy(copy, payload, h.value);
    c->outgoing.PushBack(BytePair{copy, h.value});
    return;
  }
  // The adapter reads this block after the function has returned, so it stays with the slot until
  // CompleteMain releases it.
  uint8_t* buffer = NMAllocFixed(static_cast<int>(h.value ? h.value : 1), slot.fixed);
  if (!buffer) {
    ReplyToSession(Failure(kSendDatagram), fail, *s);
    return;
  }
  std::memcpy(buffer, payload, h.value);
  slot.state = kSlotSend;
  slot.start = win::GetTickCount();
  slot.op.DatagramSend(buffer, static_cast<uint16_t>(h.value), 1);
  nb::Netbios(&slot.op.ncb);
  c->saved = h;
}

// Waits for a single datagram in the main slot. While that slot is busy the request is dropped
// without a reply.
void Agent::ReceiveDatagram(NetOp h) {
  Session* s = SessionOf(h);
  Connex* c = ConnexOf(h);
  if (!s || !c || c->main_slot.state != kSlotIdle) return;
  OpSlot& slot = c->main_slot;
  // A length over 65535 counts as a failed allocation, so both get the same reply; a length of 0
  // still gets a block of one byte.
  uint8_t* buffer = h.value <= 0xFFFF ? NMAllocFixed(static_cast<int>(h.value ? h.value : 1), slot.fixed) : nullptr;
  if (!buffer) {
    NetOp fail = h;
    fail.value = 0;
    ReplyToSession(Failure(kReceiveDatagram), fail, *s);
    return;
  }
  std::memset(buffer, 0, h.value);
  slot.state = kSlotReceive;
  slot.start = win::GetTickCount();
  slot.op.DatagramReceive(buffer, static_cast<uint16_t>(h.value), 1);
  nb::Netbios(&slot.op.ncb);
  c->saved = h;
}

// The order matters: requests are cancelled and waited for first, then the names go, then the
// buffers, which the adapter might otherwise still write to. The connex is deleted last, since
// every step before reads it.
void Agent::CloseConnex(const NetOp& h) {
  Connex* c = ConnexOf(h);
  if (!c) return;
  if (c->main_slot.op.IsBusy()) c->main_slot.op.Cancel();
  // The automatic receive waits for a datagram that may never come: it is
  // cancelled, or the wait below would hold the loop (and a WM_CLOSE
  // behind it) for its whole length.
  if (c->auto_slot.state == kSlotAutoReceive) CancelPending(c->auto_slot.op);
  if (Session* s = SessionOf(h)) StopSpare(SpareOf(*s, *c));
  WaitForPendingOperations(*c, kCloseWaitMs, kCloseWaitMs);
  ResetAndDeleteName(c->main_slot.op);
  ResetAndDeleteName(c->auto_slot.op);
  c->main_slot.state = c->auto_slot.state = kSlotIdle;
  NMFreeFixed(c->main_slot.fixed);
  NMFreeFixed(c->auto_slot.fixed);
  if (c->saved.agent_pointer) FreePayload(c->saved.agent_pointer);
  // The guard is kept by place in the table, so the next connex here would inherit an old count or
  // pause.
  if (Session* s = SessionOf(h)) FloodOf(*s, *c) = Flood{};
  DeleteConnex(h.session, h.connex);
}

void Agent::CloseSession(const NetOp& h) {
  if (Session* s = SessionOf(h)) CloseSession(*s);
}

void Agent::CloseSession(Session& s) {
  for (Connex& c : s.connexes) {
    if (c.id && c.saved.agent_pointer) FreePayload(c.saved.agent_pointer);
    FloodOf(s, c) = Flood{};
    // The spares lie in the agent's own table, not in the Session, and have to be taken back from
    // the adapter here.
    StopSpare(SpareOf(s, c));
  }
  // Copied because s must not be read once DeleteSession has run.
  uint8_t id = s.id;
  client_pids_.erase(id);
  DeleteSession(id);
  DropTarget(id);
  // The last session to close ends the message loop, and with it the agent.
  if (--open_sessions_ <= 0) {
    open_sessions_ = 0;
    ui::PostQuitMessage(0);
  }
}

bool Agent::DropSessionsOfEndedClients() {
  // A client that was killed never sends its close: its session is closed
  // for it, as its close would have, and the last one ends the agent.
  std::vector<uint8_t> ended;
  // The ids are collected first because CloseSession erases from the map this loop walks. A
  // process id of 0 is unknown and can't be checked, so such a session is left open.
  for (const auto& [id, pid] : client_pids_)
    if (pid != 0 && pid != win::CurrentProcessId() && !win::ProcessAlive(pid)) ended.push_back(id);
  for (uint8_t id : ended) {
    NetOp h{};
    h.session = id;
    if (Session* s = SessionOf(h)) {
      CloseSession(*s);
    } else {
      client_pids_.erase(id);
    }
  }
  // An agent started at tick 10000 without a session counts as in use until 70000.
  return open_sessions_ > 0 || win::GetTickCount() - started_ < kUnusedAgentMs;
}

// Only the lowest bit of the value matters: 1 and 3 start the automatic receive, 2 does nothing. A
// request while it already runs is ignored.
void Agent::SetOptions(NetOp h) {
  Session* s = SessionOf(h);
  Connex* c = ConnexOf(h);
  if (!s || !c || !(h.value & 1) || c->auto_slot.state != kSlotIdle) return;
  if (!NMAllocFixed(static_cast<int>(kAutoReceiveBytes), c->auto_slot.fixed)) {
    NetOp fail = h;
    fail.value = 0;
    ReplyToSession(Failure(kReceiveDatagram), fail, *s);
    return;
  }
  c->auto_size = kAutoReceiveBytes;
  // Later datagrams are reported under the header saved here, until another operation on the
  // connex replaces it.
  c->saved = h;
  StartAutoReceive(*c);
}

// Serves the first start and each new arming. slot.fixed must already hold a block of at least
// auto_size bytes, which is cleared so that nothing of the last datagram remains.
void Agent::StartAutoReceive(Connex& c) {
  OpSlot& slot = c.auto_slot;
  auto* buffer = static_cast<uint8_t*>(win::GlobalLock(slot.fixed));
  if (!buffer) return;
  win::GlobalUnlock(slot.fixed);  // fixed memory: the address stays
  std::memset(buffer, 0, c.auto_size);
  slot.state = kSlotAutoReceive;
  slot.start = win::GetTickCount();
  slot.op.DatagramReceive(buffer, static_cast<uint16_t>(c.auto_size), 1);
  // A datagram that came wakes the loop at once: the receive is armed again
  // before the next one can come and find none.
  slot.op.ncb.ncb_post = WakeOnCompletion;
  nb::Netbios(&slot.op.ncb);
}

void Agent::SecondStep(const NetOp& h, bool call) {
  Connex* c = ConnexOf(h);
  if (!c) return;
  OpSlot& slot = c->main_slot;
  slot.start = win::GetTickCount();
  if (!call) {
    slot.state = kSlotListen;
    // The asterisk accepts a caller of any name.
    slot.op.Listen("*");
    return;
  }
  // The payload isn't freed here: CompleteMain frees it on success, and FailCallOrListen sends it
  // back to the client.
  const std::vector<uint8_t>* saved = SavedPayload(h.agent_pointer);
  std::string local, remote;
  if (saved) SplitStrings(saved->data(), saved->size(), &local, &remote);
  slot.op.Call(remote.c_str());
  slot.state = kSlotCall;
}

void Agent::SetRemote(const NetOp& h, const uint8_t* payload, size_t n) {
  Session* s = SessionOf(h);
  Connex* c = ConnexOf(h);
  std::string remote;
  if (!s || !c || !Text(payload, n, &remote)) return;
  // The automatic slot got its own copy of the operation when the connex was made, so the name has
  // to be changed in both.
  c->main_slot.op.remote_name.Set(remote.c_str());
  c->auto_slot.op.remote_name.Set(remote.c_str());
}

void Agent::Flush(const NetOp& h) {
  Session* s = SessionOf(h);
  Connex* c = ConnexOf(h);
  // Drops only what waits in the queue; a send the adapter already holds goes on.
  if (s && c) c->DiscardOutgoing();
}

}  // namespace lanagent
