/*
 * Encodes command packets into a buffer the caller supplies and decodes the printer's replies. A
 * builder opens the packet with its code, class and channel, appends the body field by field at
 * the packet's position, and closes it by writing the lengths, which are known only then. Builders
 * answer 0, or 1 when the buffer or the values run out. Reply parsers answer kSCPReply codes and
 * check the received length before they read a field.
 */
#include "engine/device/scp_packet.h"

namespace {

// High byte first: 0x0102 is stored as 01 02. Bits above the low 16 are dropped.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Each byte is widened to unsigned before its shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Resets the packet to an empty body for `code` with its class and channel.
int32_t Begin(SCPPacket* packet, uint16_t code, uint8_t class_byte, uint16_t channel) {
  // The body starts behind the header. Since position counts from the start of the buffer,
  // SCPEndPacket can store it as the total length, header included.
  packet->position = kSCPHeaderSize;
  packet->class_byte = class_byte;
  packet->channel = channel;
  return SCPBeginPacket(code, packet);
}

// Passes an earlier failure through, so a half-built packet never gets its length fields.
int32_t Finish(int32_t status, SCPPacket* packet, uint32_t following_length) {
  if (status != 0) return status;
  return SCPEndPacket(packet, following_length);
}

int32_t Build(SCPPacket* packet, uint16_t code, uint8_t class_byte, uint16_t channel, const char* format,
              std::initializer_list<uint32_t> values, uint32_t following_length = 0) {
  int32_t status = Begin(packet, code, class_byte, channel);
  if (status == 0) status = SCPFormatPacket(packet, format, values);
  return Finish(status, packet, following_length);
}

// Appends byte by byte, so when the buffer runs full the bytes that did fit stay in the packet and
// the status is 1.
int32_t PutBytes(SCPPacket* packet, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    const int32_t status = SCPFormatPacket(packet, "%b", {b});
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

// Fills bytes 0, 1 and 4 to 7 of the header; the rest waits for SCPEndPacket. It does not touch
// position, which Begin sets beforehand.
int32_t SCPBeginPacket(uint16_t code, SCPPacket* packet) {
  if (packet->capacity < kSCPHeaderSize) return 1;
  uint8_t* p = packet->buffer;
  Put16(p, code);
  p[4] = static_cast<uint8_t>(packet->class_byte);
  p[5] = 0;
  Put16(p + 6, packet->channel);
  return 0;
}

// Takes one value for each %b, %w or %d (1, 2 or 4 bytes): "%b%w" with 5 and 0x0102 appends 05 01
// 02 and moves position by 3. Other characters and unknown letters write nothing and use no value,
// and surplus values are ignored.
int32_t SCPFormatPacket(SCPPacket* packet, const char* format, std::initializer_list<uint32_t> values) {
  const uint32_t* next = values.begin();
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') continue;
    const char letter = *++f;
    if (letter == '\0') break;
    uint32_t width = 0;
    if (letter == 'b') width = 1;
    else if (letter == 'w') width = 2;
    else if (letter == 'd') width = 4;
    else continue;
    // Checked before each write, so a failure leaves position just behind the last complete field.
    if (next == values.end() || packet->position + width > packet->capacity) return 1;
    uint8_t* p = packet->buffer + packet->position;
    if (width == 1) p[0] = static_cast<uint8_t>(*next);
    else if (width == 2) Put16(p, *next);
    else Put32(p, *next);
    packet->position = static_cast<uint16_t>(packet->position + width);
    ++next;
  }
  return 0;
}

// Call it after the last body field, because it stores the current position as the length.
// following_length counts the bytes sent after this packet, which that length does not include.
int32_t SCPEndPacket(SCPPacket* packet, uint32_t following_length) {
  if (packet->capacity < kSCPHeaderSize) return 1;
  uint8_t* p = packet->buffer;
  Put16(p + 2, packet->position);
  Put32(p + 8, following_length);
  Put32(p + 12, kSCPHeaderConstant);
  return 0;
}

int32_t SCPBuildVersionQuery(SCPPacket* packet) { return Build(packet, kSCPVersionQuery, 5, 1, "", {}); }

int32_t SCPBuildPaperMove(SCPPacket* packet, uint8_t kind, uint8_t value, uint16_t distance) {
  const uint16_t channel = (kind == 2 || kind == 5) ? 2 : 1;
  return Build(packet, kSCPPaperMove, 7, channel, "%b%b%w", {kind, value, distance});
}

int32_t SCPBuildMaintenanceLevel(SCPPacket* packet, uint8_t level) {
  return Build(packet, kSCPMaintenanceLevel, 7, 1, "%b%b%b%b", {level, 0, 0, 0});
}

// Spreads four groups of three bytes over sixteen by putting a zero before each group's last byte:
// 40, 45, 65 goes out as 40, 45, 0, 65.
int32_t SCPBuildModeParameters(SCPPacket* packet, const uint8_t b[12]) {
  return Build(packet, kSCPModeParameters, 5, 1, "%b%b%b%b%b%b%b%b%b%b%b%b%b%b%b%b",
               {b[0], b[1], 0, b[2], b[3], b[4], 0, b[5], b[6], b[7], 0, b[8], b[9], b[10], 0, b[11]});
}

int32_t SCPBuildPageAbortCode(SCPPacket* packet, uint8_t value) {
  return Build(packet, kSCPPageAbortCode, 6, 2, "%b%b%b%b", {value, 0, 0, 0});
}

int32_t SCPBuildEcho(SCPPacket* packet, uint32_t count) {
  return Build(packet, kSCPEcho, 7, 1, "%d%d", {count, 0});
}

int32_t SCPBuildTimer(SCPPacket* packet, uint32_t value, uint8_t kind) {
  const uint16_t channel = kind == 1 ? 16 : 1;
  return Build(packet, kSCPTimer, 7, channel, "%d%b%b%b%b", {value, kind, 0, 0, 0});
}

int32_t SCPBuildQueryItem(SCPPacket* packet, uint32_t item) {
  const bool class6 = item == kSCPItemFlags || item == kSCPItemInfoBlock || item == kSCPItemPageAlignment;
  return Build(packet, kSCPQueryItem, class6 ? 6 : 5, 1, "%d", {item});
}

int32_t SCPBuildStatusReporting(SCPPacket* packet, uint32_t interval, uint8_t mode) {
  return Build(packet, kSCPStatusReporting, 7, 1, "%d%d%b%b%b%b", {kSCPItemStatus, interval, mode, 0, 0, 0});
}

// Pads the body with zeros to a multiple of four: 5 bytes get 3 more, while 8 bytes or none get no
// padding.
int32_t SCPBuildFiller(SCPPacket* packet, std::span<const uint8_t> bytes) {
  int32_t status = Begin(packet, kSCPFiller, 7, 1);
  if (status == 0) status = PutBytes(packet, bytes);
  for (size_t n = bytes.size(); status == 0 && n % 4 != 0; ++n) status = SCPFormatPacket(packet, "%b", {0});
  return Finish(status, packet, 0);
}

int32_t SCPBuildPenAlignment(SCPPacket* packet, uint8_t horizontal, uint8_t vertical) {
  return Build(packet, kSCPPenAlignment, 7, 1, "%b%b%b%b", {horizontal, vertical, 0, 0});
}

int32_t SCPBuildCancelRequest(SCPPacket* packet) { return Build(packet, kSCPCancelRequest, 3, 2, "%w%w", {1, 1}); }

// Kind 2 announces four bytes that follow the packet; they are not part of it, so the caller has
// to send them.
int32_t SCPBuildMarker(SCPPacket* packet, uint32_t value, uint8_t kind) {
  const bool announced = kind == 2;
  return Build(packet, kSCPMarker, 7, announced ? 2 : 1, "%d%b%b%b%b", {value, kind, 0, 0, 0}, announced ? 4 : 0);
}

// The count goes out as one byte, hence the limit of 255 pairs. Two pairs take 2 + 4 = 6 bytes and
// are padded to 8; three take exactly 8.
int32_t SCPBuildOptions(SCPPacket* packet, std::span<const SCPOptionPair> pairs) {
  if (pairs.size() > 0xFF) return 1;
  int32_t status = Begin(packet, kSCPOptions, 7, 1);
  if (status == 0) status = SCPFormatPacket(packet, "%b%b", {static_cast<uint32_t>(pairs.size()), 0});
  for (const SCPOptionPair& pair : pairs) {
    if (status != 0) break;
    status = SCPFormatPacket(packet, "%b%b", {pair.set, pair.value});
  }
  // Count, 0 and the pairs make a multiple of four only for an odd count.
  if (status == 0 && pairs.size() % 2 == 0) status = SCPFormatPacket(packet, "%b%b", {0, 0});
  return Finish(status, packet, 0);
}

int32_t SCPBuildByteSetting(SCPPacket* packet, uint8_t first, uint8_t second) {
  return Build(packet, kSCPByteSetting, 5, 1, "%b%b%b%b", {first, second, 0, 0});
}

int32_t SCPBuildFourByteSetting(SCPPacket* packet, const uint8_t b[4]) {
  return Build(packet, kSCPFourByteSetting, 5, 1, "%b%b%b%b", {b[0], b[1], b[2], b[3]});
}

// Sends the low byte first, unlike %w: mode 0x0102 goes out as 02 01 00 00.
int32_t SCPBuildJobMode(SCPPacket* packet, uint16_t mode) {
  return Build(packet, kSCPJobMode, 7, 1, "%b%b%b%b", {mode & 0xFFu, static_cast<uint32_t>(mode >> 8), 0, 0});
}

int32_t SCPBuildPurge(SCPPacket* packet) { return Build(packet, kSCPPurge, 7, 2, "", {}); }

// The fixed part is 48 bytes and each ink record 16, so two inks make a body of 80 and no padding
// is ever needed. The data length appears both in the body and as the header's following length,
// since the sweep data comes after the packet.
int32_t SCPBuildPrintSweep(SCPPacket* packet, const SCPSweepCommand& c, std::span<const SCPInkRecord> inks) {
  if (inks.size() > 0xFF) return 1;
  int32_t status = Begin(packet, kSCPPrintSweep, 7, 1);
  if (status == 0)
    status = SCPFormatPacket(packet, "%w%b%b%d%d%d%d%w%w%w%w%w%b%b%b%b%d%w%w%w%w%b%b",
                             {c.version, c.direction, c.pen_bits, c.data_length, c.delay_ms, c.wait_ms,
                              c.paper_position, c.resolution_x30, c.start, c.end, c.speed, c.move_distance,
                              c.move_value, 0, c.next_direction, c.next_pen_bits, c.next_paper_position,
                              c.next_start, c.next_end, c.next_speed, c.next_move_distance, c.columns,
                              static_cast<uint32_t>(inks.size())});
  for (const SCPInkRecord& r : inks) {
    if (status != 0) break;
    status = SCPFormatPacket(packet, "%w%w%w%w%w%w%w%b%b",
                             {r.resolution, r.nozzle_count, r.first_nozzle, r.one, r.nozzle_count_again, r.start,
                              r.end, r.phase, 0});
  }
  return Finish(status, packet, c.data_length);
}

// Replies.

namespace {

// Describes one reply item; size includes the four bytes of the item number itself.
struct ItemShape {
  uint32_t item;
  uint32_t size;        // bytes after the header
  uint32_t other_size;  // a second accepted size (0: none)
  uint32_t values;
};

// An entry's index is the kind that SCPParseReply reports, so reordering the table renumbers the
// kinds. Sizes are 4 bytes for the item plus 4 per value: 4 + 3 * 4 = 16 for the status. Device
// info may also arrive with 44 bytes, of which only the first six values are read.
constexpr ItemShape kItems[] = {
    {kSCPItemStatus, 16, 0, 3},   {kSCPItemDeviceInfo, 28, 44, 6}, {kSCPItemAlignment, 8, 0, 1},
    {kSCPItemFlags, 8, 0, 1},     {kSCPItemInfoBlock, 20, 0, 4},   {kSCPItemPageAlignment, 8, 0, 1},
    {kSCPItemExtended, 16, 0, 3},
};
constexpr int32_t kKindCount = static_cast<int32_t>(sizeof(kItems) / sizeof(kItems[0]));

}  // namespace

int32_t SCPParseVersionReply(const uint8_t* reply, uint32_t length, uint32_t* version) {
  *version = 0;
  // Two bytes are enough to read the code, so a short reply of another type is reported as a wrong
  // code and not as a wrong length.
  if (reply == nullptr || length < 2) return kSCPReplyWrongLength;
  if (Get16(reply) != kSCPVersionReply) return kSCPReplyWrongCode;
  if (length < kSCPHeaderSize + 4) return kSCPReplyWrongLength;
  const uint32_t total = Get16(reply + 2);
  // Bytes received beyond the stated total are accepted; a total larger than what arrived is not.
  if (total < kSCPHeaderSize + 4 || total > length) return kSCPReplyWrongLength;
  *version = Get32(reply + 16);
  return kSCPReplyOk;
}

// Identifies the item only. The total length in the header is left to SCPReadItem, and kind stays
// -1 on every failure.
int32_t SCPParseReply(const uint8_t* reply, uint32_t length, int32_t* kind) {
  *kind = -1;
  if (reply == nullptr || length < 2) return kSCPReplyWrongLength;
  if (Get16(reply) != kSCPItemReply) return kSCPReplyWrongCode;
  if (length < kSCPHeaderSize + 4) return kSCPReplyWrongLength;
  const uint32_t item = Get32(reply + 16);
  for (int32_t k = 0; k < kKindCount; ++k) {
    if (kItems[k].item == item) {
      *kind = k;
      return kSCPReplyOk;
    }
  }
  return kSCPReplyWrongKind;
}

// Tells how many words SCPReadItem writes for a kind, 0 for a kind outside the table.
uint32_t SCPItemValueCount(int32_t kind) { return kind >= 0 && kind < kKindCount ? kItems[kind].values : 0; }

// The caller's array must hold SCPItemValueCount(kind) words; it is written only when all checks
// have passed.
int32_t SCPReadItem(const uint8_t* reply, uint32_t length, int32_t kind, uint32_t* values) {
  int32_t found = -1;
  const int32_t status = SCPParseReply(reply, length, &found);
  if (status != kSCPReplyOk) return status;
  // Also guards the table access below: found is a valid index here, so a kind outside the table
  // cannot match it.
  if (found != kind) return kSCPReplyWrongKind;
  const ItemShape& shape = kItems[kind];
  const uint32_t total = Get16(reply + 2);
  // The total must be what the header says and what actually arrived.
  if (total > length || total < kSCPHeaderSize) return kSCPReplyWrongLength;
  const uint32_t size = total - kSCPHeaderSize;
  // An other_size of 0 means there is no second size; without that test a reply with an empty body
  // would match it.
  if (size != shape.size && (shape.other_size == 0 || size != shape.other_size)) return kSCPReplyWrongLength;
  // Values start at byte 20, behind the 16 header bytes and the item number. Six values end at
  // byte 44, exactly the 16 + 28 of the shorter device info.
  for (uint32_t i = 0; i < shape.values; ++i) values[i] = Get32(reply + 20 + 4 * i);
  return kSCPReplyOk;
}
