/*
 * Passes the public calls on to the process's one adapter and reads completion codes atomically.
 */
#include "platform/netbios/netbios.h"

#include <atomic>

#include "platform/netbios/adapter.h"

namespace nb {

using detail::Adapter;

UCHAR Netbios(NCB* ncb) {
  if (!ncb) return NRC_ILLCMD;
  return Adapter::Get().Submit(ncb);
}

UCHAR NcbRetcode(const NCB& ncb) {
  // atomic_ref takes no const object here, hence the cast; the field is only read.
  return std::atomic_ref<UCHAR>(const_cast<UCHAR&>(ncb.ncb_retcode)).load(std::memory_order_acquire);
}

UCHAR NcbCmdCplt(const NCB& ncb) {
  // Acquire order keeps later reads, as of the buffer, from moving ahead of this one.
  return std::atomic_ref<UCHAR>(const_cast<UCHAR&>(ncb.ncb_cmd_cplt)).load(std::memory_order_acquire);
}

namespace test {
void DropFrames(int n) { Adapter::Get().DropFrames(n); }
void DuplicateFrames(int n) { Adapter::Get().DuplicateFrames(n); }
void ForceCompletion(UCHAR command, UCHAR code) { Adapter::Get().ForceCompletion(command, code); }
void SetSizeLimit(WORD bytes) { Adapter::Get().SetSizeLimit(bytes); }
void ClearFaults() { Adapter::Get().ClearFaults(); }
}  // namespace test

}  // namespace nb
