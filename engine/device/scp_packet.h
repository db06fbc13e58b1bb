#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "engine/prncore_api.h"

// SCP command packets: a 16-byte big-endian header (code, total length, class
// byte, 0, channel, length of the data that travels after it in data frames,
// 0x01040000) followed by the parameters.

constexpr uint16_t kSCPHeaderSize = 16;
constexpr uint32_t kSCPHeaderConstant = 0x01040000;
// Command buffers: the protocol objects' and the sweep scheduler's.
constexpr uint16_t kSCPProtocolBufferSize = 180;
constexpr uint16_t kSCPSweepBufferSize = 200;

enum SCPCode : uint16_t {
  kSCPVersionQuery = 256,
  kSCPVersionReply = 257,
  kSCPPrintSweep = 384,
  kSCPPaperMove = 385,
  kSCPMaintenanceLevel = 386,
  kSCPModeParameters = 387,
  kSCPPageAbortCode = 388,
  kSCPEcho = 389,
  kSCPTimer = 390,
  kSCPQueryItem = 392,
  kSCPItemReply = 393,
  kSCPStatusReporting = 394,
  kSCPFiller = 396,
  kSCPPenAlignment = 397,
  kSCPCancelRequest = 398,
  kSCPMarker = 399,
  kSCPOptions = 400,
  kSCPByteSetting = 401,
  kSCPFourByteSetting = 402,
  kSCPJobMode = 417,
  kSCPPurge = 419,
};

// Items that query 392 asks for and reply 393 answers.
enum : uint32_t {
  kSCPItemStatus = 0x10000000,
  kSCPItemDeviceInfo = 0x10000001,
  kSCPItemAlignment = 0x10000021,
  kSCPItemFlags = 0x10000022,
  kSCPItemInfoBlock = 0x10000023,
  kSCPItemPageAlignment = 0x10000024,
  kSCPItemExtended = 0x10000080,
};

// The four-byte markers: written as data, then announced by a 399 packet.
enum : uint32_t {
  kSCPMarkerJobStart = 0xDEADBEEF,
  kSCPMarkerCancel = 0xBEEFFEED,
  kSCPMarkerPurge = 0xBEEFFADE,
};

// A packet under construction in a caller's buffer.
struct SCPPacket {
  uint8_t* buffer;
  uint16_t capacity;
  uint16_t position;     // next byte to write; 16 after the header
  uint32_t class_byte;
  uint16_t channel;
};

inline SCPPacket SCPMakePacket(uint8_t* buffer, uint16_t capacity) {
  return SCPPacket{buffer, capacity, kSCPHeaderSize, 0, 0};
}

// Writes code, class byte, 0 and channel. 1 when the buffer cannot hold a
// header.
PRNCORE_API int32_t SCPBeginPacket(uint16_t code, SCPPacket* packet);
// "%b" writes the low byte of the next value, "%w" its low 16 bits, "%d" all
// 32 bits, big-endian; other characters are skipped and a '%' before any
// other letter takes no value. 1, with the packet left incomplete, when a
// field would pass the capacity or the values run out; 0 when all fitted.
PRNCORE_API int32_t SCPFormatPacket(SCPPacket* packet, const char* format, std::initializer_list<uint32_t> values);
// Total length (the write position), following length and the constant.
PRNCORE_API int32_t SCPEndPacket(SCPPacket* packet, uint32_t following_length);

// Builders, one per code: 0, or 1 when the packet does not fit its buffer
// (it must not be sent then). The packet's length is its position after.
PRNCORE_API int32_t SCPBuildVersionQuery(SCPPacket* packet);
// Kinds 2 and 5 (the page-end moves) travel on channel 2, the others on 1.
PRNCORE_API int32_t SCPBuildPaperMove(SCPPacket* packet, uint8_t kind, uint8_t value, uint16_t distance);
PRNCORE_API int32_t SCPBuildMaintenanceLevel(SCPPacket* packet, uint8_t level);
// Twelve bytes b0..b11 go out as b0 b1 0 b2, b3 b4 0 b5, ...
PRNCORE_API int32_t SCPBuildModeParameters(SCPPacket* packet, const uint8_t bytes[12]);
PRNCORE_API int32_t SCPBuildPageAbortCode(SCPPacket* packet, uint8_t value);
PRNCORE_API int32_t SCPBuildEcho(SCPPacket* packet, uint32_t count);
// Kind 1 on channel 16, kind 2 (power-off delay in ms) on channel 1.
PRNCORE_API int32_t SCPBuildTimer(SCPPacket* packet, uint32_t value, uint8_t kind);
PRNCORE_API int32_t SCPBuildQueryItem(SCPPacket* packet, uint32_t item);
PRNCORE_API int32_t SCPBuildStatusReporting(SCPPacket* packet, uint32_t interval, uint8_t mode);
// The bytes, padded with zeros to a multiple of four.
PRNCORE_API int32_t SCPBuildFiller(SCPPacket* packet, std::span<const uint8_t> bytes);
PRNCORE_API int32_t SCPBuildPenAlignment(SCPPacket* packet, uint8_t horizontal, uint8_t vertical);
PRNCORE_API int32_t SCPBuildCancelRequest(SCPPacket* packet);
// Kind 2 (channel 2) announces the four data bytes sent before it; kind 1
// (channel 1) carries the count of sweep bytes already sent.
PRNCORE_API int32_t SCPBuildMarker(SCPPacket* packet, uint32_t value, uint8_t kind);

struct SCPOptionPair {
  uint8_t set;
  uint8_t value;
};
PRNCORE_API int32_t SCPBuildOptions(SCPPacket* packet, std::span<const SCPOptionPair> pairs);
PRNCORE_API int32_t SCPBuildByteSetting(SCPPacket* packet, uint8_t first, uint8_t second);
PRNCORE_API int32_t SCPBuildFourByteSetting(SCPPacket* packet, const uint8_t bytes[4]);
PRNCORE_API int32_t SCPBuildJobMode(SCPPacket* packet, uint16_t mode);
PRNCORE_API int32_t SCPBuildPurge(SCPPacket* packet);

// The print-sweep command block, fields in packet order.
struct SCPSweepCommand {
  uint16_t version;             // 1
  uint8_t direction;            // 1 or 2, 0 when neither
  uint8_t pen_bits;             // 1 black, 2, 4, 8 the colour pens
  uint32_t data_length;         // sweep bytes sent before the packet
  uint32_t delay_ms;            // before the sweep
  uint32_t wait_ms;             // after the sweep
  uint32_t paper_position;
  uint16_t resolution_x30;      // 600 x 30
  uint16_t start;
  uint16_t end;
  uint16_t speed;               // 600 x speed value
  uint16_t move_distance;
  uint8_t move_value;
  uint8_t next_direction;
  uint8_t next_pen_bits;
  uint32_t next_paper_position;
  uint16_t next_start;
  uint16_t next_end;
  uint16_t next_speed;
  uint16_t next_move_distance;
  uint8_t columns;              // 8
};

// One per nozzle column of a sweep.
struct SCPInkRecord {
  uint16_t resolution;
  uint16_t nozzle_count;
  uint16_t first_nozzle;
  uint16_t one;                 // 1
  uint16_t nozzle_count_again;
  uint16_t start;
  uint16_t end;
  uint8_t phase;
};

// 64 + 16 n bytes; its following length is the sweep's data length.
PRNCORE_API int32_t SCPBuildPrintSweep(SCPPacket* packet, const SCPSweepCommand& command,
                                       std::span<const SCPInkRecord> inks);

// Replies. Readers never read past `length` (what was received) and answer:
enum : int32_t {
  kSCPReplyOk = 0,
  kSCPReplyWrongCode = 3,
  kSCPReplyWrongLength = 4,
  kSCPReplyWrongKind = 5,  // another item, or an item outside the table
};

// Item kinds of reply 393, by item id.
enum SCPReplyKind : int32_t {
  kSCPKindStatus = 0,
  kSCPKindDeviceInfo = 1,
  kSCPKindAlignment = 2,
  kSCPKindFlags = 3,
  kSCPKindInfoBlock = 4,
  kSCPKindPageAlignment = 5,
  kSCPKindExtended = 6,
};

// Reply 257: the protocol version at offset 16.
PRNCORE_API int32_t SCPParseVersionReply(const uint8_t* reply, uint32_t length, uint32_t* version);
// Reply 393: the kind of item it answers.
PRNCORE_API int32_t SCPParseReply(const uint8_t* reply, uint32_t length, int32_t* kind);
// 32-bit values of one kind of item reply (read from offset 20).
PRNCORE_API uint32_t SCPItemValueCount(int32_t kind);
// Checks the kind, then the length, then reads SCPItemValueCount(kind)
// values into `values`.
PRNCORE_API int32_t SCPReadItem(const uint8_t* reply, uint32_t length, int32_t kind, uint32_t* values);
