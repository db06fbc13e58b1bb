// Completions: each loop turn looks at every busy slot and answers the
// operations that ended.
#include <algorithm>
#include <cstring>
#include <vector>

#include "net/lanagent/agent.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/win/clock.h"
#include "platform/win/global_memory.h"

namespace lanagent {

namespace {

// A request block reads this value for as long as the adapter still owns it and its buffer.
constexpr uint8_t kPending = nb::NRC_PENDING;

bool SessionEnded(uint8_t code) { return code == nb::NRC_SCLOSED || code == nb::NRC_SABORT; }

// Asks the adapter for a receive back; once this returns the adapter holds
// it no more (it came back cancelled, or with what it had taken).
void CancelReceive(nb::NCB& ncb) {
  // NCBCANCEL finds its victim through ncb_buffer, which here holds the address of the other
  // request block, on the same adapter number. Without the async flag the call returns only when
  // the cancel is done.
  nb::NCB cancel{};
  cancel.ncb_command = nb::NCBCANCEL;
  cancel.ncb_lana_num = ncb.ncb_lana_num;
  cancel.ncb_buffer = reinterpret_cast<uint8_t*>(&ncb);
  nb::Netbios(&cancel);
}

void ReleaseBuffer(OpSlot& slot) { NMFreeFixed(slot.fixed); }

}  // namespace

// Main slots go through CompleteMain, automatic receives through TakeAuto. Paused receives are
// resumed first, so that one armed again is looked at in the same pass.
void Agent::HandleCompletions() {
  ResumePausedReceives();
  // Every busy slot of every used Session, in table order: a slot that
  // stays pending (an automatic receive) does not hide the others.
  for (uint8_t id = 1; id <= kSessionCount; ++id) {
    Session* s = nullptr;
    GetSession(id, s);
    if (!s) continue;
    for (Connex& c : s->connexes) {
      if (c.id == 0) continue;
      Connex* out = nullptr;
      int status = 0;
      if (PollConnex(&c, out, status, 0)) CompleteMain(*s, c, status);
      // The id is read again because CompleteMain may have deleted the connex after a failed call
      // or listen.
      if (c.id) TakeAuto(*s, c);
    }
  }
}

// The automatic half of HandleCompletions alone: main slots and paused receives wait for the next
// full turn.
void Agent::TakeArrivals() {
  for (uint8_t id = 1; id <= kSessionCount; ++id) {
    Session* s = nullptr;
    GetSession(id, s);
    if (!s) continue;
    for (Connex& c : s->connexes)
      if (c.id) TakeAuto(*s, c);
  }
}

void Agent::TakeAuto(Session& s, Connex& c) {
  SpareReceive& spare = SpareOf(s, c);
  Connex* out = nullptr;
  int status = 0;
  // This must be read before PollConnex and CompleteAuto: once the slot is armed again its code is
  // pending, and nothing would show that a datagram had come.
  const bool came = c.auto_slot.state == kSlotAutoReceive && c.auto_slot.op.ResultCode() != kPending;
  if (PollConnex(&c, out, status, 1)) CompleteAuto(s, c);
  // The slot, armed again, would wait behind a spare still waiting: the
  // spare is asked back and armed again behind it.
  if (came && spare.armed && nb::NcbCmdCplt(spare.ncb) == kPending) CancelReceive(spare.ncb);
  // Reached both by a spare that ended by itself and by one just asked back. If the cancel lost
  // the race to a datagram, the code is NRC_GOODRET and the datagram is passed on; a cancelled one
  // is only marked free to arm again.
  if (spare.armed && nb::NcbCmdCplt(spare.ncb) != kPending) {
    spare.armed = false;
    const uint32_t length = spare.ncb.ncb_length;
    // A datagram that came after the slot's: heard as the slot's are, while
    // the automatic receive goes on.
    if (nb::NcbCmdCplt(spare.ncb) == nb::NRC_GOODRET && length && c.auto_slot.state == kSlotAutoReceive) {
      // The slot's receive is already waiting here, so a pause has to take it back from the
      // adapter before the slot may count as idle. The datagram that tripped the guard still
      // reaches the client.
      if (FloodGuard(s, c, length)) {
        CancelPending(c.auto_slot.op);
        c.auto_slot.state = kSlotIdle;
      }
      NetOp h = c.saved;
      h.session = s.id;
      h.code = 2004;
      h.value = length;
      ReplyToSession(2004, h, s, spare.buffer, length);
    }
  }
  // The spare waits only while the slot does: a slot that went idle, by a pause or an error, takes
  // its spare down with it.
  if (c.auto_slot.state == kSlotAutoReceive) {
    if (!spare.armed) ArmSpare(c, spare);
  } else {
    StopSpare(spare);
  }
}

// Session ids start at 1 and the connex is found by its place in the array, so c must be an
// element of s.connexes itself, not a copy. Session 2 with its third connex gives spare_[1][2].
Agent::SpareReceive& Agent::SpareOf(const Session& s, const Connex& c) {
  return spare_[s.id - 1][&c - s.connexes];
}

// Adapter and name number are copied from the slot's operation, so the slot must have been set up
// first. If the adapter refuses the request, armed stays false and the next TakeAuto tries again.
void Agent::ArmSpare(Connex& c, SpareReceive& spare) {
  spare.ncb = nb::NCB{};
  spare.ncb.ncb_command = nb::NCBDGRECV | nb::kAsync;
  spare.ncb.ncb_lana_num = c.auto_slot.op.lana;
  spare.ncb.ncb_num = c.auto_slot.op.name_number;
  spare.ncb.ncb_buffer = spare.buffer;
  spare.ncb.ncb_length = static_cast<uint16_t>(std::min<uint32_t>(c.auto_size, sizeof spare.buffer));
  spare.ncb.ncb_post = WakeOnCompletion;
  spare.armed = nb::Netbios(&spare.ncb) == nb::NRC_GOODRET;
}

void Agent::StopSpare(SpareReceive& spare) {
  if (spare.armed && nb::NcbCmdCplt(spare.ncb) == kPending) CancelReceive(spare.ncb);
  spare.armed = false;
}

// Ends a call or listen that failed: the client gets its own payload back with connex 0.
// SavedPayload points into the map, so the bytes are copied before FreePayload erases them. The
// caller must not use c afterwards.
void Agent::FailCallOrListen(Session& s, Connex& c, bool call) {
  NetOp h = c.saved;
  const std::vector<uint8_t>* saved = SavedPayload(h.agent_pointer);
  std::vector<uint8_t> payload = saved ? *saved : std::vector<uint8_t>();
  FreePayload(h.agent_pointer);
  c.main_slot.state = kSlotIdle;
  DeleteConnex(s.id, c.id);
  h.connex = 0, h.value = 0, h.agent_pointer = 0, h.agent_length = 0;
  ReplyToSession(call ? 3001 : 3002, h, s, payload.data(), payload.size());
}

// Moves the main slot one step on. A call goes from kSlotPreCall (adding the local name) by way of
// a request to the agent itself to kSlotCall, and then to idle; a listen does the same. Replies
// are built from c.saved, the header stored when the operation began.
void Agent::CompleteMain(Session& s, Connex& c, int status) {
  OpSlot& slot = c.main_slot;
  NcbPeerOp& op = slot.op;
  uint8_t code = op.ResultCode();
  NetOp h = c.saved;
  h.session = s.id;
  switch (slot.state) {
    case kSlotPreCall:
    case kSlotPreListen: {
      bool call = slot.state == kSlotPreCall;
      if (code == kPending && status == 0) return;  // the name is still being added
      // code keeps its old pending value after the cancel, so the test for success below fails and
      // the client is told of the failure.
      if (code == kPending) CancelPending(op);     // pending too long: the call fails
      op.OnComplete();
      if (code == nb::NRC_GOODRET) {
        op.name_number = op.ncb.ncb_num;
        h.connex = c.id, h.value = 0;
        // The header still carries the saved payload's index, from which SecondStep reads the
        // remote name.
        RequestSelf(call ? kCallStep : kListenStep, h);
        break;
      }
      FailCallOrListen(s, c, call);
      return;
    }
    case kSlotCall:
    case kSlotListen: {
      bool call = slot.state == kSlotCall;
      op.OnComplete();
      if (code == nb::NRC_GOODRET) {
        // Two fields of 17 bytes: the local name at 0, the remote name at 17.
        uint8_t payload[34];
        std::memcpy(payload, op.local_name.text, 17);
        std::memcpy(payload + 17, op.remote_name.text, 17);
        FreePayload(h.agent_pointer);
        c.saved.agent_pointer = c.saved.agent_length = 0;
        h.connex = c.id, h.value = 0, h.agent_pointer = 0, h.agent_length = 0;
        ReplyToSession(call ? 2001 : 2002, h, s, payload, sizeof payload);
        // The automatic receive takes the connected name over.
        c.auto_slot.start = slot.start;
        c.auto_slot.fixed = slot.fixed;
        // The buffer handle now belongs to the automatic slot alone; left here too, it would be
        // freed twice when the connex closes.
        slot.fixed = 0;
        c.auto_slot.op = op;
        c.auto_slot.state = kSlotIdle;
      } else if (code != kPending && status >= 1) {
        FailCallOrListen(s, c, call);
        return;
      }
      break;
    }
    case kSlotSend:
      if (code == kPending) return;
      if (code == nb::NRC_GOODRET) {
        ReplyToSession(2003, h, s);
      } else {
        h.value = 0;
        ReplyToSession(3003, h, s);
        // The close is queued, not done here, because the caller still uses this connex after the
        // return. The failure reply is queued first.
        if (SessionEnded(code)) RequestSelf(kCloseConnex, NetOp{0, s.id, c.id, 0, 0, 0});
      }
      ReleaseBuffer(slot);
      // Each finished send releases one waiting datagram, which comes back as a new send request.
      // RequestSelf copies the bytes into its message, so the queue's block can be deleted right
      // after.
      if (BytePair next; c.outgoing.PopFront(&next)) {
        NetOp again = c.saved;
        again.session = s.id;
        again.value = next.length;
        RequestSelf(kSendDatagram, again, next.data, next.length);
        delete[] next.data;
      }
      break;
    case kSlotReceive:
      if (code == kPending) return;
      if (code == nb::NRC_GOODRET) {
        h.value = op.ncb.ncb_length;
        ReplyToSession(2004, h, s, op.ncb.ncb_buffer, op.ncb.ncb_length);
      } else {
        // Also a datagram too large for the buffer ends the receive with
        // a failure the client sees.
        h.value = 0;
        ReplyToSession(3004, h, s);
        if (SessionEnded(code)) RequestSelf(kCloseConnex, NetOp{0, s.id, c.id, 0, 0, 0});
      }
      // Only after the reply, which reads the datagram out of this buffer.
      ReleaseBuffer(slot);
      break;
    default: break;
  }
  if (op.ResultCode() != kPending) slot.state = kSlotIdle;
}

void Agent::CompleteAuto(Session& s, Connex& c) {
  OpSlot& slot = c.auto_slot;
  if (slot.state != kSlotAutoReceive) return;
  uint8_t code = slot.op.ResultCode();
  auto restart = [&] { StartAutoReceive(c); };
  switch (code) {
    case nb::NRC_GOODRET: {
      uint32_t length = slot.op.ncb.ncb_length;
      if (length == 0) {
        slot.state = kSlotIdle;
        return;
      }
      // Asked before the receive is armed again, so that a pause needs no cancel: the slot is
      // simply left idle.
      bool pause = FloodGuard(s, c, length);
      // The datagram is taken out and the receive armed again before the
      // client hears of it, so that the next datagram finds it waiting.
      const std::vector<uint8_t> datagram(slot.op.ncb.ncb_buffer, slot.op.ncb.ncb_buffer + length);
      if (pause)
        slot.state = kSlotIdle;
      else
        restart();
      NetOp h = c.saved;
      h.session = s.id;
      h.code = 2004;
      h.value = length;
      ReplyToSession(2004, h, s, datagram.data(), length);
      return;
    }
    case kPending: slot.start = win::GetTickCount(); return;
    // After these codes the receive is armed again in the same buffer and the client hears
    // nothing.
    case nb::NRC_CMDTMO:
    case nb::NRC_INCOMP:
    case nb::NRC_NORES:
    case 12:
    case nb::NRC_TOOMANY:
    case nb::NRC_NORESOURCES: restart(); return;
    case nb::NRC_SCLOSED:
    case nb::NRC_SABORT:
    case nb::NRC_CANOCCR:
      slot.state = kSlotIdle;
      ReleaseBuffer(slot);
      RequestSelf(kCloseConnex, NetOp{0, s.id, c.id, 0, 0, 0});
      return;
    default:
      slot.state = kSlotIdle;
      // The slot is idle before the message box opens: the box runs a message loop of its own, in
      // which an arrival can lead back to this connex.
      if (code >= 64 && code <= 68) AdapterFailure();
      return;
  }
}

// Only datagrams that fill the whole receive size count. With a window begun at tick 5000, ten of
// them pass; an eleventh at 6500 pauses the receive, and it may resume from 7000. The unsigned
// difference stays right when the tick count wraps.
bool Agent::FloodGuard(Session& s, Connex& c, uint32_t length) {
  Flood& f = FloodOf(s, c);
  const uint32_t now = win::GetTickCount();
  if (f.window_start == 0 || now - f.window_start >= kFloodWindowMs) f.window_start = now, f.count = 0;
  if (length == c.auto_size) ++f.count;
  if (f.count <= kFloodCount) return false;
  f.paused = true;
  return true;
}

void Agent::ResumePausedReceives() {
  const uint32_t now = win::GetTickCount();
  for (uint8_t id = 1; id <= kSessionCount; ++id) {
    Session* s = nullptr;
    GetSession(id, s);
    if (!s) continue;
    for (Connex& c : s->connexes) {
      Flood& f = FloodOf(*s, c);
      if (!f.paused || now - f.window_start < kFloodWindowMs) continue;
      // Cleared even if the receive can't start again, so that no old pause is left for a later
      // connex in this place.
      f = Flood{};
      if (c.id && c.auto_slot.state == kSlotIdle && c.auto_slot.fixed) StartAutoReceive(c);
    }
  }
}

void Agent::AdapterFailure() {
  ui::MessageBoxW(nullptr,
                  u"A possible hardware failure has occured in your network adapter. Aborting pending network "
                  u"operations",
                  u"Network error", ui::MB_OK);
}

}  // namespace lanagent
