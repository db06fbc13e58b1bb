#pragma once
// Dynamic data exchange between processes of one runtime root, shaped as
// the DDE management calls the system's code makes: instances with a
// callback, string and data handles, services registered by name,
// conversations on a service and topic, and execute, poke and request
// transactions in them.
//
// A server's callback runs on the thread that initialised its instance,
// while that thread takes its window messages (GetMessageW, PeekMessageW or
// a modal loop), as a window procedure would. A client that waits for an
// answer keeps answering what is sent to its own thread meanwhile, so a
// client and a server on one thread do not block each other.
#include <cstdint>

#include "platform/dde/export.h"

namespace dde {

using BYTE = uint8_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using ULONG_PTR = uintptr_t;

struct HSZ__;
struct HCONV__;
struct HDDEDATA__;
using HSZ = HSZ__*;
using HCONV = HCONV__*;
using HDDEDATA = HDDEDATA__*;

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2);

// Transaction kinds as the callback sees them.
constexpr UINT XTYP_CONNECT = 0x1062, XTYP_CONNECT_CONFIRM = 0x8072, XTYP_DISCONNECT = 0x80C2,
               XTYP_EXECUTE = 0x4050, XTYP_POKE = 0x4090, XTYP_REQUEST = 0x20B0, XTYP_REGISTER = 0x80A2,
               XTYP_UNREGISTER = 0x80D2;

// DdeInitializeW flags.
constexpr DWORD APPCMD_CLIENTONLY = 0x10, CBF_SKIP_CONNECT_CONFIRMS = 0x40000, CBF_SKIP_REGISTRATIONS = 0x80000,
                CBF_SKIP_UNREGISTRATIONS = 0x100000, CBF_SKIP_DISCONNECTS = 0x200000;

constexpr UINT DNS_REGISTER = 0x1, DNS_UNREGISTER = 0x2;
constexpr UINT CF_TEXT = 1;
constexpr int CP_WINANSI = 1004, CP_WINUNICODE = 1200;
constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;

// A server's answer to an execute or a poke.
constexpr uintptr_t DDE_FACK = 0x8000, DDE_FBUSY = 0x4000, DDE_FNOTPROCESSED = 0;

constexpr UINT DMLERR_NO_ERROR = 0, DMLERR_BUSY = 0x4001, DMLERR_DLL_NOT_INITIALIZED = 0x4003,
               DMLERR_EXECACKTIMEOUT = 0x4005, DMLERR_INVALIDPARAMETER = 0x4006, DMLERR_NO_CONV_ESTABLISHED = 0x400A,
               DMLERR_NOTPROCESSED = 0x4009, DMLERR_POKEACKTIMEOUT = 0x400B, DMLERR_DATAACKTIMEOUT = 0x4002,
               DMLERR_SERVER_DIED = 0x400E, DMLERR_SYS_ERROR = 0x400F;

// The longest a connection waits for the server to accept or refuse.
constexpr DWORD kConnectTimeoutMs = 5000;
// The most data one transaction carries.
constexpr DWORD kMaxDataBytes = 1u << 20;

// Instances. `*inst` must be 0; it receives the new instance.
DDE_API UINT DdeInitializeW(DWORD* inst, PFNCALLBACK callback, DWORD flags, DWORD reserved);
// Ends the instance: its services, conversations and string handles.
DDE_API BOOL DdeUninitialize(DWORD inst);
DDE_API UINT DdeGetLastError(DWORD inst);

// String handles: one per text regardless of case, counted. The 8-bit form
// reads the text as the ANSI code page (Latin-1 here).
DDE_API HSZ DdeCreateStringHandleA(DWORD inst, const char* text, int code_page);
DDE_API HSZ DdeCreateStringHandleW(DWORD inst, const char16_t* text, int code_page);
DDE_API BOOL DdeFreeStringHandle(DWORD inst, HSZ hsz);
DDE_API BOOL DdeKeepStringHandle(DWORD inst, HSZ hsz);
// Copies the text (cut to fit, terminated); answers its full length. A null
// buffer asks only for the length. Characters beyond Latin-1 read as '?'.
DDE_API DWORD DdeQueryStringA(DWORD inst, HSZ hsz, char* buffer, DWORD size, int code_page);
DDE_API DWORD DdeQueryStringW(DWORD inst, HSZ hsz, char16_t* buffer, DWORD size, int code_page);
// 0 when both name the same text regardless of case.
DDE_API int DdeCmpStringHandles(HSZ a, HSZ b);

// Data handles: a copy of the bytes with their item and format.
DDE_API HDDEDATA DdeCreateDataHandle(DWORD inst, const BYTE* src, DWORD size, DWORD offset, HSZ item, UINT fmt,
                                     UINT flags);
// Copies at most `max` bytes from `offset`; answers the bytes copied (or,
// for a null buffer, the size).
DDE_API DWORD DdeGetData(HDDEDATA data, BYTE* dst, DWORD max, DWORD offset);
DDE_API BYTE* DdeAccessData(HDDEDATA data, DWORD* size);
DDE_API BOOL DdeUnaccessData(HDDEDATA data);
DDE_API BOOL DdeFreeDataHandle(HDDEDATA data);

// Services: registers or withdraws a service name of the instance; a null
// name with DNS_UNREGISTER withdraws all of them. Answers non-zero on
// success.
DDE_API HDDEDATA DdeNameService(DWORD inst, HSZ service, HSZ reserved, UINT command);

// Conversations. The first server of the service that accepts the topic
// takes the conversation; null when none does.
DDE_API HCONV DdeConnect(DWORD inst, HSZ service, HSZ topic, const void* context);
DDE_API BOOL DdeDisconnect(HCONV conv);

// A transaction in a conversation: XTYP_EXECUTE (data is the command),
// XTYP_POKE and XTYP_REQUEST (on the item). A request answers a data handle
// the caller frees; an execute or poke answers non-zero when the server
// acknowledged it. With TIMEOUT_ASYNC the transaction is only handed over:
// the answer is non-zero and *result receives its id.
DDE_API HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conv, HSZ item, UINT fmt, UINT type,
                                      DWORD timeout_ms, DWORD* result);

// In a server's callback: the process id of the conversation's partner
// (during XTYP_CONNECT, with the null conversation the callback is given);
// 0 outside the callback of that conversation.
DDE_API DWORD DdeQueryPartnerProcessId(HCONV conv);

}  // namespace dde
