#pragma once
// NetBIOS datagrams between the computers of one LAN, shaped as the
// Netbios call and its Network Control Block. One adapter, LANA 0, per
// process. A computer is a runtime root; the computers that share one LAN
// folder ($BREVANT_LAN, else the root's run/netbios) hear each other's
// datagrams, carried over UDP on 127.0.0.1 only.
//
// A command with kAsync set answers at once with ncb_retcode 0xFF
// (pending) and completes later on the adapter's service thread, which
// writes ncb_retcode and then, last, ncb_cmd_cplt. Read those two fields of
// a pending NCB through NcbRetcode and NcbCmdCplt only.
#include <cstdint>

#include "platform/netbios/export.h"

namespace nb {

using UCHAR = uint8_t;
using WORD = uint16_t;

constexpr int kNameLength = 16;

// Field order as the interface defines it. ncb_buffer is a native pointer:
// an NCB never leaves its process.
struct NCB {
  UCHAR ncb_command;
  UCHAR ncb_retcode;
  UCHAR ncb_lsn;
  UCHAR ncb_num;
  UCHAR* ncb_buffer;
  WORD ncb_length;
  UCHAR ncb_callname[kNameLength];
  UCHAR ncb_name[kNameLength];
  UCHAR ncb_rto;
  UCHAR ncb_sto;
  void (*ncb_post)(NCB*);
  UCHAR ncb_lana_num;
  UCHAR ncb_cmd_cplt;
  UCHAR ncb_reserve[18];
  void* ncb_event;
};

// Commands; kAsync asks for the asynchronous form.
constexpr UCHAR NCBCALL = 0x10, NCBLISTEN = 0x11, NCBDGSEND = 0x20, NCBDGRECV = 0x21, NCBADDNAME = 0x30,
                NCBDELNAME = 0x31, NCBRESET = 0x32, NCBCANCEL = 0x35, NCBADDGRNAME = 0x36, kAsync = 0x80;

// Return codes.
constexpr UCHAR NRC_GOODRET = 0x00, NRC_BUFLEN = 0x01, NRC_ILLCMD = 0x03, NRC_CMDTMO = 0x05, NRC_INCOMP = 0x06,
                NRC_NORES = 0x09, NRC_SCLOSED = 0x0A, NRC_CMDCAN = 0x0B, NRC_DUPNAME = 0x0D, NRC_NAMTFUL = 0x0E,
                NRC_ILLNN = 0x13, NRC_NOWILD = 0x15, NRC_NAMERR = 0x17, NRC_SABORT = 0x18, NRC_TOOMANY = 0x22,
                NRC_BRIDGE = 0x23, NRC_CANOCCR = 0x24, NRC_CANCEL = 0x26, NRC_NORESOURCES = 0x38,
                NRC_SYSTEM = 0x40, NRC_PENDING = 0xFF;

// Name number of RECEIVE DATAGRAM that takes datagrams for any name.
constexpr UCHAR kAnyName = 0xFF;
// Names of the table when RESET asks for none, and the most it grants.
constexpr int kDefaultNames = 16, kMaxNames = 254;

// Carries out one command; answers its return code (for the asynchronous
// form, whether it was accepted). An asynchronous command's ncb_post, when
// set, is called once it completed, on the adapter's own thread: it may
// note the completion or post a message, and never calls Netbios.
NB_API UCHAR Netbios(NCB* ncb);

// The completion fields of an NCB that the service thread may be writing.
NB_API UCHAR NcbRetcode(const NCB& ncb);
NB_API UCHAR NcbCmdCplt(const NCB& ncb);

// Faults a test puts on this process's adapter. Each holds until used up or
// until ClearFaults.
namespace test {
// The next n datagrams sent are lost, or are delivered twice.
NB_API void DropFrames(int n);
NB_API void DuplicateFrames(int n);
// The next completion of `command` (without kAsync; 0 for any command)
// answers `code`. A receive already pending completes with it at once; a
// command yet to come completes with it without doing its work.
NB_API void ForceCompletion(UCHAR command, UCHAR code);
// The largest datagram sent or taken (1,024 bytes unless set).
NB_API void SetSizeLimit(WORD bytes);
NB_API void ClearFaults();
}  // namespace test

}  // namespace nb
