#pragma once
// The records CHANLINK keeps in shared memory, in their stored layout:
// packed, little-endian, linked by IOHEAP block handles, never by address.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace chanlink {

static_assert(std::endian::native == std::endian::little, "the shared records are stored little-endian");

inline constexpr int kPorts = 3;
inline constexpr int kMaxSlots = 128;
inline constexpr uint8_t kHostRevision = 3;
// bLastMlcCommand: no reply awaited; an MLC_ERROR went either way.
inline constexpr uint8_t kNoCommand = 0xFF;
inline constexpr uint8_t kErrorSent = 127;
inline constexpr uint8_t kStreamChannel = 1, kPacketChannel = 2;

// dwBusyFlags.
inline constexpr uint32_t kBusyFree = 1, kBusyClose = 2, kBusyReset = 4;

#pragma pack(push, 1)

struct MlcGlobalData {
  uint32_t hHiddenWnd;
  uint16_t wTotalChannelsOpened;
  uint16_t wPollTimerState;
  uint32_t bMLCSetupDone;
  uint32_t dwMlcAttachCount;
};
static_assert(sizeof(MlcGlobalData) == 16);

struct PollCounters {
  uint32_t processed;
  uint32_t idle;
};

struct PerPortInfo {
  uint32_t fMlcInitDone;
  // A reserved word, here the block of kMaxSlots process ids that opened
  // each slot's channel (0 none), so that a channel whose opener died can be
  // told from one in use.
  uint32_t hOwnerArray;
  uint32_t reserved8;
  uint32_t reserved12;
  uint8_t bHostRevision;
  uint8_t bPeripheralRevision;
  uint8_t bLastMlcCommand;
  uint8_t bChannelsAllocated;
  uint8_t bChannelsUsed;
  uint32_t hChanPtrArray;
  uint32_t hSocketInfoArray;
  uint32_t hDeviceIdBlock;
  uint8_t bSocketInfoCount;
  uint32_t dwBusyFlags;
  uint32_t dwIdlePolls;
  uint32_t iRedirectCount;
  int32_t lLastLinkError;
  PollCounters PollStats[3];
};
static_assert(sizeof(PerPortInfo) == 74);
static_assert(offsetof(PerPortInfo, bLastMlcCommand) == 18 && offsetof(PerPortInfo, hChanPtrArray) == 21);
static_assert(offsetof(PerPortInfo, bSocketInfoCount) == 33 && offsetof(PerPortInfo, dwBusyFlags) == 34);
static_assert(offsetof(PerPortInfo, lLastLinkError) == 46 && offsetof(PerPortInfo, PollStats) == 50);

struct SocketInfo {
  uint8_t bPsid;
  uint8_t bHostRevision;
  uint8_t bPeripheralRevision;
  uint16_t wHtoPPacketSize;  // payload sizes, header excluded
  uint16_t wPtoHPacketSize;
  uint8_t bStatusLevel;
};
static_assert(sizeof(SocketInfo) == 8 && offsetof(SocketInfo, wPtoHPacketSize) == 5);

// The first 12 bytes of both channel records.
struct ChannelHead {
  uint8_t bType;
  uint8_t bPsid;
  uint8_t bHsid;
  uint8_t bPort;
  uint32_t fOpen;
  uint32_t fAppOpened;
};
static_assert(sizeof(ChannelHead) == 12);

struct StreamChannel {
  ChannelHead head;
  uint32_t fReadPending;
  uint8_t bFlags;  // bit 0: a receive ring is allocated
  uint32_t fRequestedCredits;
  uint32_t hBuffer;
  uint32_t lWritePos;
  uint32_t lReadPos;
  uint32_t lLastPos;
  uint32_t wAllocated;
  uint32_t wLength;
  uint32_t wAvailBytes;
  uint32_t wPtoHMark;
  uint32_t wGrantedCredits;
  uint32_t wHostHtoPCredits;
  uint32_t hNotifyWnd;
  uint32_t hMlcWnd;
  uint32_t hCallBackWnd;
  uint16_t wNotifyMsg;
  uint32_t dwUserValue;
  uint32_t pfnCallback;  // an id in the opener's callback table, never an address
  uint16_t wSocketIndex;
  uint32_t dwCreditRequestTime;
};
static_assert(sizeof(StreamChannel) == 89);
static_assert(offsetof(StreamChannel, hBuffer) == 21 && offsetof(StreamChannel, wHostHtoPCredits) == 57);
static_assert(offsetof(StreamChannel, wNotifyMsg) == 73 && offsetof(StreamChannel, wSocketIndex) == 83);

struct MessageChannel {
  ChannelHead head;
  uint16_t wCredits;
  uint8_t bQueued;
  uint32_t hNotifyWnd;
  uint32_t hMlcWnd;
  uint32_t hCallBackWnd;
  uint16_t wNotifyMsg;
  uint32_t dwUserValue;
  uint32_t pfnCallback;
  uint8_t bBufferCount;
  int32_t iNextMessage;
  uint16_t wMessageLength[2];
  uint32_t hMessageBuffer[2];
  uint32_t hQueueHead;
  uint32_t hQueueTail;
  uint16_t wSocketIndex;
};
static_assert(sizeof(MessageChannel) == 64);
static_assert(offsetof(MessageChannel, bBufferCount) == 37 && offsetof(MessageChannel, hMessageBuffer) == 46);
static_assert(offsetof(MessageChannel, hQueueTail) == 58);

// A queued outgoing message: its payload follows at offset 6.
struct QueuedMessage {
  uint16_t wLength;
  uint32_t hNext;
};
static_assert(sizeof(QueuedMessage) == 6);

#pragma pack(pop)

// Channel handles: (port index << 8) | host socket, host socket 0x80 + slot.
inline uint16_t ChannelHandle(int port, int slot) { return static_cast<uint16_t>(port << 8 | (0x80 + slot)); }
inline int PortOf(uint16_t handle) { return handle >> 8; }
inline int SlotOf(uint16_t handle) { return (handle & 0xFF) - 0x80; }

}  // namespace chanlink
