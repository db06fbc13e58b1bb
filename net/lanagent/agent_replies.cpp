// Reply queues: one target per Session (its client's DDE name), one for
// the agent itself, and short-lived ones for clients that were refused a
// Session. A target goes with its Session.
#include <algorithm>
#include <cstring>

#include "net/lanagent/agent.h"
#include "platform/win/clock.h"

namespace lanagent {

ReplyTarget* Agent::TargetFor(const std::string& name, uint8_t session, bool make) {
  for (ReplyTarget& t : targets_)
    if (t.session == session && t.name == name) return &t;
  if (!make) return nullptr;
  ReplyTarget& t = targets_.emplace_back();
  t.name = name;
  t.session = session;
  t.last_delivery = started_;
  return &t;
}

void Agent::DropTarget(uint8_t session) {
  std::erase_if(targets_, [&](const ReplyTarget& t) { return t.session == session; });
}

void Agent::Reply(uint32_t code, NetOp h, const std::string& target, const uint8_t* payload, size_t n) {
  h.code = code;
  std::vector<uint8_t> message = NetMessage(h, payload, n);
  // A Session's replies go to its own target; the agent's requests to
  // itself, and a refused client's 3000, to targets of their own.
  uint8_t session = 0;
  for (const ReplyTarget& t : targets_)
    if (t.session != 0 && t.name == target) session = t.session;
  if (ReplyTarget* t = TargetFor(target, session, true)) t->pending.PushBack(message.data(), message.size(), 3);
}

void Agent::ReplyToSession(uint32_t code, NetOp h, const Session& s, const uint8_t* payload, size_t n) {
  h.session = s.id;
  h.code = code;
  std::vector<uint8_t> message = NetMessage(h, payload, n);
  if (ReplyTarget* t = TargetFor(s.client_name, s.id, true)) t->pending.PushBack(message.data(), message.size(), 3);
}

void Agent::RequestSelf(uint32_t code, NetOp h, const uint8_t* payload, size_t n) {
  h.code = code;
  std::vector<uint8_t> message = NetMessage(h, payload, n);
  if (ReplyTarget* t = TargetFor(service_, 0, true)) t->pending.PushBack(message.data(), message.size(), 3);
}

void Agent::Deliver() {
  const uint32_t now = win::GetTickCount();
  for (auto it = targets_.begin(); it != targets_.end();) {
    ReplyTarget& t = *it;
    int kind = 3;
    const std::vector<uint8_t>* front = t.pending.Front(&kind);
    if (front && now - t.last_delivery > kDeliveryGapMs) {
      dde_client_.SetOwner(OwnerTag());
      for (int k = 0; k < kDeliveryTries; ++k) {
        if (dde_client_.Transact(t.name.c_str(), t.name.c_str(), reinterpret_cast<const char*>(front->data()),
                                 static_cast<int32_t>(front->size()), kind, -1)) {
          t.pending.PopFront(nullptr, nullptr);
          t.last_delivery = now;
          break;
        }
      }
    }
    // A refused client's target lives until its reply went out.
    bool done = t.session == 0 && t.name != service_ && t.pending.Empty();
    it = done ? targets_.erase(it) : std::next(it);
  }
}

uint32_t Agent::SavePayload(const uint8_t* payload, size_t n) {
  uint32_t index = next_payload_++;
  if (next_payload_ == 0) next_payload_ = 1;
  payloads_[index].assign(payload, payload + n);
  return index;
}

const std::vector<uint8_t>* Agent::SavedPayload(uint32_t index) const {
  auto it = payloads_.find(index);
  return it == payloads_.end() ? nullptr : &it->second;
}

void Agent::FreePayload(uint32_t index) { payloads_.erase(index); }

Flood& Agent::FloodOf(const Session& s, const Connex& c) {
  return flood_[s.id - 1][&c - s.connexes];
}

}  // namespace lanagent
