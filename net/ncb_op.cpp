/*
 * Fills NetBIOS control blocks for name, session and datagram commands and takes their results
 * back into the operation. One method prepares the block, the caller has it submitted, and
 * OnComplete then reads the command and result from that same block, so nothing may prepare
 * another command in between. The name number kept from an added group name serves later datagrams
 * and the DELETE NAME of Reset. NcbReset is the exception: it submits its own block and waits for
 * the end.
 */
#include "net/ncb_op.h"

#include <algorithm>
#include <cstring>

#include "platform/win/clock.h"
#include "platform/win/last_error.h"

// "AB" becomes AB and 14 blanks; a longer text is cut at 16 characters, and null gives 16 blanks.
void NcbName::Set(const char* name) {
  std::memset(text, ' ', 16);
  text[16] = 0;
  if (!name) return;
  for (int k = 0; k < 16 && name[k]; ++k) text[k] = name[k];
}

void NcbName::SetField(const uint8_t* field) {
  std::memcpy(text, field, 16);
  text[16] = 0;
}

// The padding takes part in the comparison, and upper and lower case differ.
bool NcbName::operator==(const NcbName& other) const { return std::memcmp(text, other.text, 16) == 0; }

// The qualified call runs this class's Reset, since overrides of derived classes are out of reach
// in a base destructor.
NcbOp::~NcbOp() { NcbOp::Reset(); }

NcbOp& NcbOp::operator=(const NcbOp& other) {
  name_number = other.name_number;
  lana = other.lana;
  remote_name = other.remote_name;
  local_name = other.local_name;
  async = other.async;
  return *this;
}

void NcbOp::Reset() {
  // Without a name number the block is left as it is.
  if (name_number != 0) {
    ncb = nb::NCB{};
    ncb.ncb_command = nb::NCBDELNAME | nb::kAsync;
    ncb.ncb_num = name_number;
    ncb.ncb_lana_num = lana;
    std::memcpy(ncb.ncb_name, local_name.text, 16);
  }
  async = 0;
  lana = 0;
  name_number = 0;
}

uint8_t NcbOp::ResultCode() const { return async ? nb::NcbCmdCplt(ncb) : nb::NcbRetcode(ncb); }

int NcbPeerOp::OnComplete() {
  uint8_t code = ResultCode();
  // The mask strips the asynchronous bit, so both forms of a command reach the same case. The
  // result was read before the switch because Reset may overwrite the block.
  switch (ncb.ncb_command & 0x7F) {
    case nb::NCBCALL:
    case nb::NCBLISTEN:
      if (code == nb::NRC_GOODRET) remote_name.SetField(ncb.ncb_callname);
      else Reset();
      break;
    case nb::NCBADDGRNAME:
      if (code == nb::NRC_GOODRET) name_number = ncb.ncb_num, local_name.SetField(ncb.ncb_name);
      else Reset();
      break;
    default: break;
  }
  return 1;
}

bool NcbPeerOp::AddName(const char* name, int type, int async_mode, uint8_t lana_num) {
  ncb = nb::NCB{};
  if (type != kUniqueName && type != kGroupName) {
    win::SetLastError(win::kErrorInvalidParameter);
    return false;
  }
  ncb.ncb_command = static_cast<uint8_t>((type == kUniqueName ? nb::NCBADDNAME : nb::NCBADDGRNAME) |
                                         (async_mode == 1 ? nb::kAsync : 0));
  ncb.ncb_lana_num = lana_num;
  lana = lana_num;
  local_name.Set(name);
  std::memcpy(ncb.ncb_name, local_name.text, 16);
  return true;
}

bool NcbPeerOp::Session(uint8_t command, const char* remote) {
  ncb = nb::NCB{};
  ncb.ncb_command = command;
  remote_name.Set(remote);
  std::memcpy(ncb.ncb_callname, remote_name.text, 16);
  std::memcpy(ncb.ncb_name, local_name.text, 16);
  return true;
}

bool NcbPeerOp::Call(const char* remote) { return Session(nb::NCBCALL, remote); }
bool NcbPeerOp::Listen(const char* remote) { return Session(nb::NCBLISTEN, remote); }

uint8_t NcbPeerOp::Datagram(uint8_t command, uint8_t* buffer, uint16_t length, int mode) {
  ncb = nb::NCB{};
  ncb.ncb_command = static_cast<uint8_t>(command | (mode == 1 ? nb::kAsync : 0));
  async = mode == 1 ? 1 : 0;
  ncb.ncb_lana_num = lana;
  ncb.ncb_num = name_number;
  ncb.ncb_buffer = buffer;
  ncb.ncb_length = length;
  if (command == nb::NCBDGSEND) std::memcpy(ncb.ncb_callname, remote_name.text, 16);
  // The block was just cleared, so this is 0 and says nothing about the later transfer.
  return ncb.ncb_retcode;
}

uint8_t NcbPeerOp::DatagramSend(uint8_t* buffer, uint16_t length, int mode) {
  return Datagram(nb::NCBDGSEND, buffer, length, mode);
}

uint8_t NcbPeerOp::DatagramReceive(uint8_t* buffer, uint16_t length, int mode) {
  return Datagram(nb::NCBDGRECV, buffer, length, mode);
}

uint8_t NcbReset(uint8_t lana) {
  nb::NCB n{};
  n.ncb_command = nb::NCBRESET;
  n.ncb_lana_num = lana;
  n.ncb_lsn = 0;
  n.ncb_callname[0] = 12;  // sessions
  n.ncb_callname[2] = 12;  // names
  n.ncb_callname[3] = 0;
  uint8_t code = nb::Netbios(&n);
  // A code other than pending is final; otherwise the block is polled every millisecond. It lies
  // on the stack, so the function may not return while the adapter still uses it.
  if (nb::NcbRetcode(n) != nb::NRC_PENDING) return code;
  const win::Deadline deadline(win::kInfinite);
  while (nb::NcbCmdCplt(n) == nb::NRC_PENDING && !deadline.Passed()) win::Sleep(1);
  return nb::NcbCmdCplt(n);
}
