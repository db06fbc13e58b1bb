#pragma once
// SESSMGR: the network agent's bookkeeping for NetBIOS work. A fixed table
// of two Sessions (one per client of the agent), ten Connex records per
// Session (datagram endpoints with a one-byte id), and the polling that
// tells the agent which operation has finished. The agent compiles this
// header and the operation and list classes in as well, so both share the
// records' layout.
#include <cstdint>

#include "net/ncb_op.h"
#include "net/net_lists.h"
#include "net/net_op.h"

#define SESSMGR_API __attribute__((visibility("default")))

// The state of one operation slot.
enum ConnexState : uint32_t {
  kSlotIdle = 0,
  kSlotCall = 1,
  kSlotListen = 2,
  kSlotSend = 3,
  kSlotReceive = 4,
  kSlotAutoReceive = 5,
  kSlotPreListen = 6,  // group name being added before a listen
  kSlotPreCall = 7,    // group name being added before a call
};

struct OpSlot {
  uint32_t start = 0;  // platform clock, milliseconds
  NcbPeerOp op;
  ConnexState state = kSlotIdle;
  uint32_t fixed = 0;  // global-memory handle of the NCB's buffer; 0 = none
};

// Waits on a Connex's operations, in milliseconds of the platform clock.
inline constexpr uint32_t kPendingLimitMs = 10000;  // a slot pending longer is timed out
inline constexpr uint32_t kAddNameWaitMs = 20000;
inline constexpr uint32_t kAutoReceiveWaitMs = 2000;

struct Connex {
  Connex() = default;
  // Waits for the pending operations and resets both.
  ~Connex();
  Connex(const Connex&) = delete;
  Connex& operator=(const Connex&) = delete;

  uint8_t id = 0;  // 0 = free, else 1..9
  OpSlot auto_slot;
  OpSlot main_slot;
  NetOp saved;  // header of the last request that started an operation here
  uint32_t auto_size = 0;
  PairList outgoing;  // datagrams waiting for the main slot (copies from new[])

  // Frees the queued datagrams.
  void DiscardOutgoing();
};

inline constexpr int kConnexPerSession = 10;
inline constexpr int kSessionCount = 2;
inline constexpr int kClientNameBytes = 400;

struct Session {
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  uint8_t id = 0;  // 0 = free, else 1 or 2
  Connex connexes[kConnexPerSession];
  char client_name[kClientNameBytes] = {};
  ByteList free_ids;  // handed out 9, 8, ..., 1
};

// Waits (sleeping 1 ms on the platform clock between reads) while the
// operation's NCB is pending, at most limit_ms; true once it is not.
bool WaitWhilePending(const NcbOp& op, uint32_t limit_ms);
// Cancels the operation's NCB when the adapter still holds it, so that
// nothing writes into it once it is used again.
void CancelPending(NcbOp& op);
// Resets the operation and, when that prepared a DELETE NAME, submits it
// and waits for it.
void ResetAndDeleteName(NcbOp& op);
// The waits for a Connex's pending operations: the group name being added
// (main slot in state 6 or 7) and the automatic receive (state 5), then
// OnComplete for each that was waited on.
void WaitForPendingOperations(Connex& c, uint32_t main_limit_ms, uint32_t auto_limit_ms);

SESSMGR_API void MNGInit();
SESSMGR_API void MNGCleanup();
// First free Session, its id set; null when both are in use.
SESSMGR_API void NewSession(Session*& out);
// The Session with that id; null for id 0 or an unknown id.
SESSMGR_API void GetSession(uint8_t id, Session*& out);
// 0 for an unknown id; else 1 once the Session and its Connexes are free.
SESSMGR_API int DeleteSession(uint8_t id);
SESSMGR_API int DeleteAllSessions();
// A free Connex of the Session given the next free id; null when the
// Session is unknown or no id is free.
SESSMGR_API void NewConnex(uint8_t session, Connex*& out);
// The Connex with that id; null for id 0 or an unknown id.
SESSMGR_API void GetConnex(uint8_t session, uint8_t connex, Connex*& out);
SESSMGR_API int DeleteConnex(uint8_t session, uint8_t connex);
// 0 for an idle slot. Else 1 with out = c and status 0 (pending), 1
// (pending more than 10 s), 2 (done) or 3 (done with an error).
SESSMGR_API int PollConnex(Connex* c, Connex*& out, int& status, int auto_slot);
SESSMGR_API int PollSession(Session* s, Connex*& out, int& status);
// The first busy slot of the used Sessions and their Connexes, in order.
SESSMGR_API int PollOps(Session*& session, Connex*& connex, int& status);
// A fixed, locked global-memory block; null with handle 0 on failure.
SESSMGR_API uint8_t* NMAllocFixed(int size, uint32_t& handle);
// Unlocks and frees the block of a handle that is not 0, and clears it.
SESSMGR_API void NMFreeFixed(uint32_t& handle);
