#pragma once
// NETXPORT: the status monitor's way to the network. It starts the hidden
// agent LANAGENT when none runs, opens a session with it and turns each
// request function into one request message sent by DDE; the agent's
// replies come back by poke to the client's own DDE service and reach the
// registered window as message 1064 with a 60-byte notification block.
// The network functions answer 1 for success and 0 for failure.
#include <cstdint>

#include "net/dde_client.h"
#include "net/net_op.h"
#include "net/netxport/notify_block.h"
#include "platform/ui/types.h"


NETXPORT_API void NetCreate();
NETXPORT_API void NetDestroy(const char16_t* service);
NETXPORT_API int NetInitSession(const char16_t* service, const char16_t* client, const void* owner_tag);
NETXPORT_API int NetCloseSession();
NETXPORT_API int NetNewConnexCall(const char* local, const char* remote);
NETXPORT_API int NetNewConnexListen(const char* local);
NETXPORT_API ui::HWND NetRegVGL(ui::HWND window);
NETXPORT_API intptr_t NetRegisterCB(intptr_t value, int index);
NETXPORT_API int NetSend(uint8_t connex, const uint8_t* data, uint32_t length);
NETXPORT_API int NetRecv(uint8_t connex, uint8_t* buffer, uint32_t length);
NETXPORT_API int NetCloseConnex(uint8_t connex);
NETXPORT_API int NetSetOpt(uint8_t connex, uint32_t options);
NETXPORT_API int NetDGramSetRemote(uint8_t connex, const char* remote);
NETXPORT_API int NetDGramFlushConnex(uint8_t connex);
NETXPORT_API int GetHostname();
NETXPORT_API const char* GetTopic(uint32_t code);
NETXPORT_API int SM(uint32_t code, NetOp& header, const uint8_t* payload, uint32_t length);
NETXPORT_API void VectorExecute(const uint8_t* message, uint32_t length);
NETXPORT_API void InvokeCB(uint32_t operation, CBData& data, uint32_t length, uint32_t kind);
NETXPORT_API void HandleNewSessionAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
NETXPORT_API void HandleCallAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
NETXPORT_API void HandleListenAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
NETXPORT_API void HandleSendAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
NETXPORT_API void HandleRecvAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
NETXPORT_API void HandleCloseConnexAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
NETXPORT_API void HandleCloseSessionAck(const NetOp& h, uint32_t operation, const uint8_t* payload, uint32_t length);
// While message 1064 is handled: the address behind the block's data
// token; null for any other token.
NETXPORT_API const uint8_t* NetDataAddress(uint32_t token);

namespace netxport {
// How long SM pauses between two tries, and how often it tries.
inline constexpr uint32_t kRetryPauseMs = 50;
inline constexpr int kTries = 30;
// The agent's start: probes of its DDE service, kProbePauseMs apart.
inline constexpr int kProbes = 11;
inline constexpr uint32_t kProbePauseMs = 2000;
}  // namespace netxport
