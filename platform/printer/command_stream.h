#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/printer/export.h"

namespace printer {

// What the printer takes from its port: frames of '$', a type byte (0 data,
// 1 command) and a 16-bit big-endian payload length; each command frame
// carries one SCP packet (a 16-byte big-endian header and its parameters).

enum class FrameType : uint8_t { Data = 0, Command = 1 };

struct PRINTER_API ScpCommand {
  uint16_t code = 0;
  uint8_t class_byte = 0;
  uint16_t channel = 0;
  uint32_t following_length = 0;  // data sent for this command in data frames
  std::vector<uint8_t> params;    // the bytes after the header

  // Big-endian parameter fields at a byte offset; 0 past the end.
  uint32_t U8(size_t at) const;
  uint32_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
};

struct StreamItem {
  FrameType type = FrameType::Data;
  size_t offset = 0;          // of the frame in the stream
  std::vector<uint8_t> data;  // a data frame's payload
  ScpCommand command;         // a command frame's packet
};

enum class StreamFault {
  None,
  TruncatedFrame,      // the stream ends inside a frame
  BadFrameMark,        // a frame does not start with '$'
  BadFrameType,        // neither data nor command
  PacketTooShort,      // a command frame shorter than an SCP header
  PacketLength,        // the packet's total length is not the frame's
  BadHeader,           // the header's reserved byte or constant is wrong
  UnknownCode,         // no command of that code goes to the printer
  BadClass,            // the class byte is not the command's
  BadChannel,          // the channel is not the command's
  BadFollowingLength,  // the following length is not the command's
  BadParameters,       // parameter bytes of the wrong size or content
};

struct StreamResult {
  StreamFault fault = StreamFault::None;
  size_t fault_offset = 0;  // byte of the stream where the fault lies
  std::string message;
  std::vector<StreamItem> items;  // everything read before the fault

  bool ok() const { return fault == StreamFault::None; }
};

// Reads a whole stream. Never reads outside [data, data + size).
PRINTER_API StreamResult ReadCommandStream(const uint8_t* data, size_t size);
// The same, each item handed to `take` as it is read and not kept (the
// result holds no items), so that a stream is never held twice; reading
// stops early when `take` answers false.
PRINTER_API StreamResult ReadCommandStream(const uint8_t* data, size_t size,
                                           const std::function<bool(StreamItem&)>& take);

}  // namespace printer
