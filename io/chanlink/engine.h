#pragma once
// The MLC protocol engine: packets to and from the port, the command
// channel, credit accounting, link bring-up and reset, and the protocol
// side of closing a channel. Every routine that takes a port runs under
// that port's lock (taken by the caller or by the routine itself).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "io/chanlink/records.h"

namespace chanlink {

// Results of the packet level.
inline constexpr int kPacketProcessed = 1, kPacketRefused = 2, kPacketUnrecoverable = 3, kPacketNoData = 4;

// MLC command codes; a reply is the command | 0x80.
enum : uint8_t {
  kMlcInit = 0x00,
  kMlcOpenChannel = 0x01,
  kMlcCloseChannel = 0x02,
  kMlcCredit = 0x03,
  kMlcCreditRequest = 0x04,
  kMlcDebit = 0x05,
  kMlcConfigSocket = 0x07,
  kMlcExit = 0x08,
  kMlcError = 0x7F,
};

// Client events and the window messages that carry them.
inline constexpr uint16_t kMlcReadStream = 256, kMlcWriteReady = 257, kMlcReadMessage = 258, kMlcDisconnect = 259;
inline constexpr uint32_t kMsgPollTimer = 1125, kMsgPollNow = 1126, kMsgTransfer = 1224, kMsgCallback = 1226,
                          kMsgHiddenDisconnect = 1227;
inline constexpr uint16_t kPollStop = 17, kPollMin = 18, kPollMax = 19;

struct PollOut {
  uint8_t hsid = 0, psid = 0, code = 0;
  uint32_t length = 0;
};

PerPortInfo& Ppi(int port);

// The port calls of the engine: PORTLINK's, unless the fuzz target puts an
// in-memory port here.
struct PortIo {
  int32_t (*read)(uint32_t handle, void* buffer, uint32_t count, uint32_t* read);
  int32_t (*write)(uint32_t handle, const void* data, uint32_t count, uint32_t* written);
  uint32_t (*last_error)(uint32_t handle);
  int32_t (*escape)(uint32_t handle, uint32_t function, void* input, void* output);
};
PortIo& Io();

// With `whole` (the stream writer's data packets) and the resend setting on,
// a round the port takes only in part ends the send with 1 and
// lLastLinkError 512, for the caller to send the packet again whole; any
// other packet goes on from the first byte not taken.
int SendPacket(int port, const uint8_t* data, uint32_t length, const uint8_t* header, bool whole = false);
int SendCommand(int port, std::initializer_list<uint8_t> payload);
int SingleVCOMMRead(int port, uint8_t* buffer, uint32_t count, uint32_t* got);
int MultiVCOMMRead(int port, uint8_t* buffer, uint32_t count, uint32_t* got);
// MultiVCOMMRead with a step for the first read that brings nothing,
// before the stall timer starts: it answers false when the read must fail
// (result kPacketUnrecoverable), and is asked once.
int MultiVCOMMReadThen(int port, uint8_t* buffer, uint32_t count, uint32_t* got,
                       const std::function<bool()>& first_empty);
int PollForData(int port, uint8_t interest, PollOut* out);
// The dispatch of one packet whose header was read: a data packet with its
// payload still on the port, or a command packet's payload length. Results
// of the packet level.
int ProcessDataPacket(int port, const uint8_t* header, uint32_t payload);
int ProcessMLCPacket(int port, uint32_t payload, uint8_t interest, uint8_t* code);
// The direct read of slot 0's data (RetrieveData), under the port lock: a
// packet-level result, with the bytes read in *length.
int RetrieveDirect(int port, uint8_t* buffer, uint32_t wanted, uint32_t* length);
int ReceivePacket(int port, uint8_t interest, uint8_t reply, bool error_on_timeout, uint32_t timeout_ms);
int SendErrorPacket(int port, uint8_t code, bool flush);
int FlushIncomingData(int port);

int MLCInit(int port);
int GetSocketInfo(int port, uint8_t psid, uint8_t status_level);
int MLCIssueCredit(int port, uint8_t hsid, uint8_t psid, uint16_t credits);
int MLCCreditRequest(int port, uint8_t hsid, uint8_t psid, uint16_t credits);
// Adds the printer's credit to a stream's send credit; 3 (after MLC_ERROR 3)
// when the sum would pass 0xFFFF, which then stays as it was.
int AddStreamCredits(int port, StreamChannel* c, uint32_t credits);
int RequestStreamCredits(uint16_t handle);
int GrantAnyCredits(uint16_t handle);
int SendNextMessage(uint16_t handle);

// 1 closed, -10 invalid handle, -13 the close exchange failed. `forced`
// (the link reset) closes the slot even while another close runs.
int CloseChannel(uint16_t handle, bool exchange, bool notify, bool forced = false);
void FreeChannel(int port, int slot);
void StartAllOverAgain(int port, bool stop);
bool Ping(int port);

// Tells a channel's client of an event (256, 257, 258) with a byte count.
void NotifyClient(int port, const ChannelHead* channel, uint16_t event, uint16_t count);

// The device-ID test: the first field whose key is key1 or key2 lists value.
bool DevIdListsValue(const char* text, size_t length, const char* key1, const char* key2, const char* value);

// The port-owner program (its window, its poll timer).
int LaunchHiddenExe();
int KillHiddenExe();
void PostPollTimer(MlcGlobalData* mgd, uint16_t command);
bool PostTo(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam);

}  // namespace chanlink
