// The session table and the library's exports.
#include "net/sessmgr.h"

#include <array>
#include <memory>
#include <new>

#include "platform/win/clock.h"
#include "platform/win/global_memory.h"

namespace {

using SessionTable = std::array<Session, kSessionCount>;

// The table lives from MNGInit to MNGCleanup; when the library is unloaded
// with the table still there, its Sessions are deleted first.
struct TableHolder {
  std::unique_ptr<SessionTable> table;
  ~TableHolder() {
    // DeleteAllSessions reaches the table through Table(), so it has to run here, before the
    // unique_ptr member is destroyed.
    if (table) DeleteAllSessions();
  }
};
TableHolder g_sessions;

SessionTable* Table() { return g_sessions.table.get(); }

// With id 0 this finds the first free record, which is how NewConnex uses it.
Connex* FindConnex(Session& s, uint8_t id) {
  for (Connex& c : s.connexes)
    if (c.id == id) return &c;
  return nullptr;
}

void FreeSlot(OpSlot& slot) {
  slot.state = kSlotIdle;
  NMFreeFixed(slot.fixed);
}

}  // namespace

void MNGInit() {
  // A repeated call keeps the table and the Sessions in it.
  if (Table()) return;
  // When the allocation fails the table stays null, and the functions below treat that like a call
  // before MNGInit.
  g_sessions.table.reset(new (std::nothrow) SessionTable);
}

void MNGCleanup() {
  if (!Table()) return;
  DeleteAllSessions();
  g_sessions.table.reset();
}

void NewSession(Session*& out) {
  out = nullptr;
  if (!Table()) return;
  for (size_t k = 0; k < Table()->size(); ++k) {
    Session& s = (*Table())[k];
    if (s.id != 0) continue;
    s.id = static_cast<uint8_t>(k + 1);
    out = &s;
    return;
  }
}

void GetSession(uint8_t id, Session*& out) {
  out = nullptr;
  if (!Table() || id == 0) return;  // id 0 names no Session
  for (Session& s : *Table())
    if (s.id == id) out = &s;
}

int DeleteSession(uint8_t id) {
  Session* s = nullptr;
  GetSession(id, s);
  if (!s) return 0;
  // From here on GetSession no longer finds this Session; the loop goes on through the pointer it
  // already has.
  s->id = 0;
  for (Connex& c : s->connexes) {
    if (c.id == 0) continue;
    if (c.main_slot.op.IsBusy()) c.main_slot.op.Cancel();
    // A pending automatic receive gets up to 2 s here; ResetAndDeleteName then cancels it if it is
    // still pending.
    WaitForPendingOperations(c, kAddNameWaitMs, kAutoReceiveWaitMs);
    // The names go from the adapter's table, and the record is free for
    // its next user: no pending NCB, buffer or queued datagram is left.
    ResetAndDeleteName(c.main_slot.op);
    ResetAndDeleteName(c.auto_slot.op);
    // The buffers go last, after the NCBs that point to them were cancelled and reset.
    FreeSlot(c.main_slot);
    FreeSlot(c.auto_slot);
    c.DiscardOutgoing();
    // A returned id queues behind the unused ones: with 9 and 8 handed out, freeing 9 makes the
    // next id 7, not 9.
    s->free_ids.PushBack(c.id);
    c.id = 0;
  }
  return 1;
}

int DeleteAllSessions() {
  if (!Table()) return 1;
  for (Session& s : *Table())
    if (s.id != 0) DeleteSession(s.id);
  return 1;
}

void NewConnex(uint8_t session, Connex*& out) {
  out = nullptr;
  Session* s = nullptr;
  GetSession(session, s);
  if (!s) return;
  Connex* c = FindConnex(*s, 0);
  uint8_t id = 0;
  // Ten records share nine ids, so with nine Connexes in use a free record is found but no id. The
  // record is checked first so that no id is popped without one.
  if (!c || !s->free_ids.PopFront(&id)) return;
  c->id = id;
  out = c;
}

void GetConnex(uint8_t session, uint8_t connex, Connex*& out) {
  out = nullptr;
  Session* s = nullptr;
  GetSession(session, s);
  if (!s || connex == 0) return;  // id 0 names no Connex
  out = FindConnex(*s, connex);
}

int DeleteConnex(uint8_t session, uint8_t connex) {
  Session* s = nullptr;
  GetSession(session, s);
  Connex* c = nullptr;
  GetConnex(session, connex, c);
  if (!s || !c) return 0;
  s->free_ids.PushBack(c->id);
  c->id = 0;
  c->DiscardOutgoing();
  return 1;
}

int PollConnex(Connex* c, Connex*& out, int& status, int auto_slot) {
  status = 0;
  if (!c) return 0;
  OpSlot& slot = auto_slot ? c->auto_slot : c->main_slot;
  if (slot.state == kSlotIdle) return 0;
  uint8_t code = slot.op.ResultCode();
  if (code == nb::NRC_PENDING) {
    // Exactly 10000 ms still gives status 0; 10001 ms gives 1.
    if (win::GetTickCount() - slot.start > kPendingLimitMs) status = 1;
  } else {
    status = code == nb::NRC_GOODRET ? 2 : 3;
  }
  out = c;
  return 1;
}

int PollSession(Session* s, Connex*& out, int& status) {
  if (!s) return 0;
  for (Connex& c : s->connexes) {
    if (c.id == 0) continue;
    // The automatic slot comes before the main one, and a slot that is merely pending also ends
    // the search.
    if (PollConnex(&c, out, status, 1) || PollConnex(&c, out, status, 0)) return 1;
  }
  return 0;
}

int PollOps(Session*& session, Connex*& connex, int& status) {
  if (!Table()) return 0;
  for (Session& s : *Table()) {
    if (s.id == 0) continue;
    if (PollSession(&s, connex, status)) {
      session = &s;
      return 1;
    }
  }
  return 0;
}

uint8_t* NMAllocFixed(int size, uint32_t& handle) {
  // A negative size is refused before the cast, which would turn it into a huge one.
  handle = size >= 0 ? win::GlobalAlloc(win::kGmemFixed, static_cast<size_t>(size)) : 0;
  void* p = handle ? win::GlobalLock(handle) : nullptr;
  // A block that cannot be locked is given back, so a null result comes with handle 0.
  if (!p && handle) win::GlobalFree(handle), handle = 0;
  return static_cast<uint8_t*>(p);
}

void NMFreeFixed(uint32_t& handle) {
  if (handle == 0) return;
  win::GlobalUnlock(handle);
  win::GlobalFree(handle);
  handle = 0;
}
