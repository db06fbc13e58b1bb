// The Session and Connex records and the waits on their operations.
#include "net/sessmgr.h"

#include "platform/win/clock.h"

// Ends the work of a Connex's NCBs and waits on them against the platform clock. An operation
// being torn down is cancelled while still pending and only then reset, because the adapter may
// write into an NCB it holds. Ids are pushed to the front in ascending order, so 9 comes out
// first.
Session::Session() {
  for (uint8_t k = 1; k <= 9; ++k) free_ids.PushFront(k);
}

Connex::~Connex() {
  WaitForPendingOperations(*this, kAddNameWaitMs, kAutoReceiveWaitMs);
  CancelPending(main_slot.op);
  CancelPending(auto_slot.op);
  main_slot.op.Reset();
  auto_slot.op.Reset();
  DiscardOutgoing();
}

void Connex::DiscardOutgoing() {
  BytePair p;
  while (outgoing.PopFront(&p)) delete[] p.data;
}

bool WaitWhilePending(const NcbOp& op, uint32_t limit_ms) {
  const uint32_t start = win::GetTickCount();
  while (op.ResultCode() == nb::NRC_PENDING) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    if (win::GetTickCount() - start >= limit_ms) return false;
    win::Sleep(1);
  }
  return true;
}

void CancelPending(NcbOp& op) {
  // The NCB counts as held while either code reads pending.
  if (nb::NcbRetcode(op.ncb) != nb::NRC_PENDING && nb::NcbCmdCplt(op.ncb) != nb::NRC_PENDING) return;
  nb::NCB cancel{};
  cancel.ncb_command = nb::NCBCANCEL;
  cancel.ncb_lana_num = op.ncb.ncb_lana_num;
  cancel.ncb_buffer = reinterpret_cast<uint8_t*>(&op.ncb);
  nb::Netbios(&cancel);
}

void ResetAndDeleteName(NcbOp& op) {
  // Read before Reset: it decides whether the NCB is submitted afterwards.
  bool named = op.name_number != 0;
  CancelPending(op);
  op.Reset();
  if (!named) return;
  nb::Netbios(&op.ncb);
  const win::Deadline deadline(win::kInfinite);
  while (nb::NcbCmdCplt(op.ncb) == nb::NRC_PENDING && !deadline.Passed()) win::Sleep(1);
}

void WaitForPendingOperations(Connex& c, uint32_t main_limit_ms, uint32_t auto_limit_ms) {
  if (c.main_slot.state == kSlotPreListen || c.main_slot.state == kSlotPreCall) {
    WaitWhilePending(c.main_slot.op, main_limit_ms);
    c.main_slot.op.OnComplete();
  }
  if (c.auto_slot.state == kSlotAutoReceive) {
    WaitWhilePending(c.auto_slot.op, auto_limit_ms);
    c.auto_slot.op.OnComplete();
  }
}
