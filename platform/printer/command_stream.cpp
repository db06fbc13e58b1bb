/*
 * Splits a byte stream into '$' frames and checks each command frame before the caller sees it.
 * The streaming ReadCommandStream walks the frames in order, copies data frames as raw bytes and
 * passes command frames to ReadPacket, which decodes the packet header and hands the command to
 * Validate. Validate picks the checks by command code: parameter size first, then contents, then
 * class, channel and following length. An empty Check means no fault; the first fault ends the
 * walk and comes back as an offset into the whole stream.
 */
#include "platform/printer/command_stream.h"

#include <optional>

namespace printer {

namespace {

// The '$' mark, a type byte and a 16-bit payload length that does not count these four bytes.
constexpr size_t kFrameHeader = 4;
// Code at 0, total length at 2, class at 4, a zero byte at 5, channel at 6, following length at 8
// and the constant at 12; parameters start at 16.
constexpr size_t kPacketHeader = 16;
constexpr uint32_t kHeaderConstant = 0x01040000;

// Big-endian, with no bounds check: callers make sure the bytes exist. The 32-bit result lets Be32
// shift the upper half by 16 without losing bits.
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

// A fault found inside a packet: what, where (offset into the packet) and why.
struct Fault {
  StreamFault kind;
  size_t at;
  std::string why;
};

using Check = std::optional<Fault>;

// Takes an offset into the parameters and adds the header, so parameter byte 5 is reported as
// packet offset 21.
Check Params(size_t at, std::string why) { return Fault{StreamFault::BadParameters, kPacketHeader + at, std::move(why)}; }

// Parameters of a fixed size.
Check Size(const std::vector<uint8_t>& p, size_t size) {
  if (p.size() != size)
    return Params(0, "parameters of " + std::to_string(p.size()) + " bytes, expected " + std::to_string(size));
  return std::nullopt;
}

// Bytes that the format reserves as 0.
Check Zeros(const std::vector<uint8_t>& p, std::initializer_list<size_t> at) {
  // Indexes without a bounds check, so the size of the parameters must be checked before this is
  // called.
  for (size_t i : at)
    if (p[i] != 0) return Params(i, "reserved byte is not 0");
  return std::nullopt;
}

// Class byte and channel that a command travels with.
struct Route {
  uint8_t class_byte;
  uint16_t channel;
  uint32_t following;
};

// The offsets 4, 6 and 8 are header positions, so these faults are built directly; Params would
// add 16 to them.
Check CheckRoute(const ScpCommand& c, Route r) {
  if (c.class_byte != r.class_byte) return Fault{StreamFault::BadClass, 4, "class " + std::to_string(c.class_byte)};
  if (c.channel != r.channel) return Fault{StreamFault::BadChannel, 6, "channel " + std::to_string(c.channel)};
  if (c.following_length != r.following)
    return Fault{StreamFault::BadFollowingLength, 8, "following length " + std::to_string(c.following_length)};
  return std::nullopt;
}

// Leaves the enclosing function with the first fault, so later checks may rely on the earlier ones
// having passed.
#define CHECK(expr)              \
  do {                           \
    if (Check f_ = (expr)) return f_; \
  } while (0)

// Print sweep: a 48-byte fixed part and n ink records of 16 bytes; the sweep
// data (the following length, repeated in the fixed part) went out before it.
Check PrintSweep(const ScpCommand& c) {
  const auto& p = c.params;
  if (p.size() < 48) return Params(0, "print sweep shorter than its fixed part");
  // The count is the last byte of the fixed part: 2 inks need 48 + 32 = 80 bytes, and the last
  // byte of each record (63 and 79) must be 0.
  const size_t inks = p[47];
  if (p.size() != 48 + 16 * inks) return Params(47, "print sweep size does not match its " + std::to_string(inks) + " ink records");
  CHECK(Zeros(p, {31}));
  for (size_t i = 0; i < inks; ++i) CHECK(Zeros(p, {48 + 16 * i + 15}));
  return CheckRoute(c, {7, 1, c.U32(4)});
}

Check PaperMove(const ScpCommand& c) {
  CHECK(Size(c.params, 4));
  const uint8_t kind = c.params[0];
  // The kind only selects the channel; kinds other than 2 and 5 are not rejected but expected on
  // channel 1.
  return CheckRoute(c, {7, static_cast<uint16_t>(kind == 2 || kind == 5 ? 2 : 1), 0});
}

Check Timer(const ScpCommand& c) {
  CHECK(Size(c.params, 8));
  CHECK(Zeros(c.params, {5, 6, 7}));
  const uint8_t kind = c.params[4];
  if (kind != 1 && kind != 2) return Params(4, "timer kind " + std::to_string(kind));
  return CheckRoute(c, {7, static_cast<uint16_t>(kind == 1 ? 16 : 1), 0});
}

Check QueryItem(const ScpCommand& c) {
  CHECK(Size(c.params, 4));
  // The item decides the class the query must travel with, 5 or 6; the channel is 1 for both
  // groups.
  switch (c.U32(0)) {
    case 0x10000000:
    case 0x10000001:
    case 0x10000021:
    case 0x10000080:
      return CheckRoute(c, {5, 1, 0});
    case 0x10000022:
    case 0x10000023:
    case 0x10000024:
      return CheckRoute(c, {6, 1, 0});
    default:
      return Params(0, "unknown query item");
  }
}

Check StatusReporting(const ScpCommand& c) {
  CHECK(Size(c.params, 12));
  if (c.U32(0) != 0x10000000) return Params(0, "status reporting for an item other than the status");
  CHECK(Zeros(c.params, {9, 10, 11}));
  return CheckRoute(c, {7, 1, 0});
}

Check Filler(const ScpCommand& c) {
  // Empty parameters pass, and the filler's contents are not looked at.
  if (c.params.size() % 4 != 0) return Params(0, "filler not padded to four bytes");
  return CheckRoute(c, {7, 1, 0});
}

Check Marker(const ScpCommand& c) {
  CHECK(Size(c.params, 8));
  CHECK(Zeros(c.params, {5, 6, 7}));
  const uint8_t kind = c.params[4];
  // Kind 2 must announce exactly 4 following bytes, kind 1 none.
  if (kind == 2) return CheckRoute(c, {7, 2, 4});
  if (kind == 1) return CheckRoute(c, {7, 1, 0});
  return Params(4, "marker kind " + std::to_string(kind));
}

// Options: a count, 0, count pairs, and two 0 bytes when the count is even.
Check Options(const ScpCommand& c) {
  const auto& p = c.params;
  if (p.size() < 2) return Params(0, "options without a count");
  const size_t count = p[0];
  // The padding keeps the size a multiple of four: count 3 gives 2 + 6 = 8, count 2 gives 2 + 4 +
  // 2 = 8, count 0 gives 4.
  const size_t size = 2 + 2 * count + (count % 2 == 0 ? 2 : 0);
  if (p.size() != size) return Params(0, "options size does not match the count " + std::to_string(count));
  CHECK(Zeros(p, {1}));
  if (count % 2 == 0) CHECK(Zeros(p, {size - 2, size - 1}));
  return CheckRoute(c, {7, 1, 0});
}

// A new command needs a case here, since an unlisted code is a fault. Each case must check the
// size before it reads parameters by index.
Check Validate(const ScpCommand& c) {
  const auto& p = c.params;
  switch (c.code) {
    case 256:  // protocol version query
      CHECK(Size(p, 0));
      return CheckRoute(c, {5, 1, 0});
    case 384:
      return PrintSweep(c);
    case 385:
      return PaperMove(c);
    case 386:  // maintenance level
      CHECK(Size(p, 4));
      CHECK(Zeros(p, {1, 2, 3}));
      return CheckRoute(c, {7, 1, 0});
    case 387:  // mode parameters: four groups of (byte, byte, 0, byte)
      CHECK(Size(p, 16));
      CHECK(Zeros(p, {2, 6, 10, 14}));
      return CheckRoute(c, {5, 1, 0});
    case 388:  // page-abort code
      CHECK(Size(p, 4));
      CHECK(Zeros(p, {1, 2, 3}));
      return CheckRoute(c, {6, 2, 0});
    case 389:  // echo
      CHECK(Size(p, 8));
      CHECK(Zeros(p, {4, 5, 6, 7}));
      return CheckRoute(c, {7, 1, 0});
    case 390:
      return Timer(c);
    case 392:
      return QueryItem(c);
    case 394:
      return StatusReporting(c);
    case 396:
      return Filler(c);
    case 397:  // pen alignment
      CHECK(Size(p, 4));
      CHECK(Zeros(p, {2, 3}));
      return CheckRoute(c, {7, 1, 0});
    case 398:  // cancel request
      CHECK(Size(p, 4));
      return CheckRoute(c, {3, 2, 0});
    case 399:
      return Marker(c);
    case 400:
      return Options(c);
    case 401:
      CHECK(Size(p, 4));
      CHECK(Zeros(p, {2, 3}));
      return CheckRoute(c, {5, 1, 0});
    case 402:
      CHECK(Size(p, 4));
      return CheckRoute(c, {5, 1, 0});
    case 417:  // job mode
      CHECK(Size(p, 4));
      CHECK(Zeros(p, {2, 3}));
      return CheckRoute(c, {7, 1, 0});
    case 419:  // purge
      CHECK(Size(p, 0));
      return CheckRoute(c, {7, 2, 0});
    default:
      return Fault{StreamFault::UnknownCode, 0, "unknown command code " + std::to_string(c.code)};
  }
}

#undef CHECK

// One command frame's payload as an SCP packet.
Check ReadPacket(const uint8_t* p, size_t size, ScpCommand* out) {
  // Must come first: the reads below reach up to byte 15.
  if (size < kPacketHeader)
    return Fault{StreamFault::PacketTooShort, 0, "command frame of " + std::to_string(size) + " bytes"};
  // The packet's own length includes its header and must equal the frame's payload length, so one
  // frame holds exactly one packet.
  const uint32_t total = Be16(p + 2);
  if (total != size)
    return Fault{StreamFault::PacketLength, 2,
                 "packet length " + std::to_string(total) + " in a frame of " + std::to_string(size)};
  if (p[5] != 0) return Fault{StreamFault::BadHeader, 5, "reserved header byte is not 0"};
  if (Be32(p + 12) != kHeaderConstant) return Fault{StreamFault::BadHeader, 12, "header constant is not 0x01040000"};
  out->code = static_cast<uint16_t>(Be16(p));
  out->class_byte = p[4];
  out->channel = static_cast<uint16_t>(Be16(p + 6));
  out->following_length = Be32(p + 8);
  out->params.assign(p + kPacketHeader, p + size);
  return Validate(*out);
}

}  // namespace

// These readers give 0 when the value would run past the parameters, so a caller cannot tell a
// missing value from a real 0.
uint32_t ScpCommand::U8(size_t at) const { return at < params.size() ? params[at] : 0; }
uint32_t ScpCommand::U16(size_t at) const { return at + 2 <= params.size() ? Be16(params.data() + at) : 0; }
uint32_t ScpCommand::U32(size_t at) const { return at + 4 <= params.size() ? Be32(params.data() + at) : 0; }

StreamResult ReadCommandStream(const uint8_t* data, size_t size) {
  StreamResult result;
  // The callback never stops the walk, so on a fault the result still holds the items read before
  // it.
  StreamResult read = ReadCommandStream(data, size, [&result](StreamItem& item) {
    result.items.push_back(std::move(item));
    return true;
  });
  read.items = std::move(result.items);
  return read;
}

// Each item is handed over as soon as it is checked, so the caller may already have acted on
// earlier items when a later fault is returned. The item is a local that the callback may move
// from.
StreamResult ReadCommandStream(const uint8_t* data, size_t size, const std::function<bool(StreamItem&)>& take) {
  StreamResult result;
  // Moves the result out, so its value must be returned at once.
  auto fail = [&result](StreamFault kind, size_t at, std::string why) {
    result.fault = kind;
    result.fault_offset = at;
    result.message = std::move(why) + " at offset " + std::to_string(at);
    return std::move(result);
  };
  size_t at = 0;
  while (at < size) {
    if (data[at] != '$') return fail(StreamFault::BadFrameMark, at, "frame does not begin with '$'");
    if (size - at < kFrameHeader) return fail(StreamFault::TruncatedFrame, at, "stream ends inside a frame header");
    const uint8_t type = data[at + 1];
    if (type > 1) return fail(StreamFault::BadFrameType, at + 1, "frame type " + std::to_string(type));
    const size_t length = Be16(data + at + 2);
    // Comparing with what is left avoids adding to the offset; the header check above keeps the
    // subtraction from wrapping. A length of 0 passes and gives an empty data item, but is too
    // short for a command.
    if (size - at - kFrameHeader < length)
      return fail(StreamFault::TruncatedFrame, at,
                  "frame of " + std::to_string(length) + " bytes cut at " + std::to_string(size - at - kFrameHeader));
    const uint8_t* payload = data + at + kFrameHeader;
    StreamItem item;
    item.type = static_cast<FrameType>(type);
    item.offset = at;
    if (item.type == FrameType::Data) {
      item.data.assign(payload, payload + length);
    } else if (Check f = ReadPacket(payload, length, &item.command)) {
      // A frame too short for a packet is the fault of its length field.
      const size_t where = f->kind == StreamFault::PacketTooShort ? at + 2 : at + kFrameHeader + f->at;
      // For a frame at 100, a nonzero reserved header byte is reported at 100 + 4 + 5 = 109, a too
      // short packet at 102.
      return fail(f->kind, where, f->why);
    }
    // A stop asked for by the callback is not a fault: the result is returned as at the end of the
    // stream, and the rest stays unchecked.
    if (!take(item)) break;
    at += kFrameHeader + length;
  }
  return result;
}

}  // namespace printer
