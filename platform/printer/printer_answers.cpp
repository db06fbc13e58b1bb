/*
 * Turns one host command packet into the bytes of its reply, or into nothing when no answer is
 * due. Take checks the packet's framing, picks the case by its command code and lets Reply build
 * the big-endian answer. Between packets it keeps the pen alignment, the faults and the finished
 * page, so a later query reports what was last set.
 */
#include "platform/printer/printer_answers.h"

#include <initializer_list>

#include "platform/printer/printer_faults.h"

namespace printer {

namespace {

constexpr size_t kHeader = 16;
constexpr uint32_t kHeaderConstant = 0x01040000;
// The protocol version this printer speaks.
constexpr uint32_t kVersion = 0x01040001;

uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A reply: its header, then 32-bit values.
std::vector<uint8_t> Reply(uint16_t code, std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> r;
  // The length field counts the header too: one value gives 16 + 4 = 20, sent as 00 14.
  const size_t total = kHeader + 4 * values.size();
  r.reserve(total);
  r.push_back(static_cast<uint8_t>(code >> 8));
  r.push_back(static_cast<uint8_t>(code));
  r.push_back(static_cast<uint8_t>(total >> 8));
  r.push_back(static_cast<uint8_t>(total));
  r.insert(r.end(), {5, 0, 0, 1});
  Put32(r, 0);
  Put32(r, kHeaderConstant);
  for (uint32_t v : values) Put32(r, v);
  return r;
}

}  // namespace

PrinterAnswers::PrinterAnswers(const PrinterSetup& setup) : setup_(setup) {}

std::vector<uint8_t> PrinterAnswers::Take(const uint8_t* packet, size_t size) {
  // The size test comes first, so the length field is read only from a full header.
  if (size < kHeader || Be16(packet + 2) != size) return {};
  const uint32_t code = Be16(packet);
  // A shorter 397 packet falls through to the empty reply below and leaves the stored alignment
  // unchanged.
  if (code == 397 && size >= kHeader + 2) {
    alignment_[0] = packet[kHeader];
    alignment_[1] = packet[kHeader + 1];
    return {};
  }
  if (code == 256) {
    ++queries_;
    return Reply(257, {kVersion});
  }
  if (code != 392 || size < kHeader + 4) return {};
  ++queries_;
  // The item is echoed as the first value of its reply.
  const uint32_t item = Be32(packet + kHeader);
  switch (item) {
    case 0x10000000:  // status block
      return Reply(393, {item, RawStatus1(faults_), RawStatus2(faults_, finished_page_), 0});
    case 0x10000001:  // device information: version, firmware, ..., buffer size
      return Reply(393, {item, kVersion,
                         uint32_t{setup_.firmware_major} << 16 | uint32_t{setup_.firmware_minor} << 8, 0, 0, 0,
                         setup_.buffer_k});
    case 0x10000021:  // pen alignment: its top two bytes
      // Alignment bytes 3 and 5 come back as 0x03050000.
      return Reply(393, {item, uint32_t{alignment_[0]} << 24 | uint32_t{alignment_[1]} << 16});
    case 0x10000022:
    case 0x10000024:
      return Reply(393, {item, 0});
    case 0x10000023:
      return Reply(393, {item, 0, 0, 0, 0});
    case 0x10000080:
      return Reply(393, {item, 0, 0, 0});
    default:
      return {};
  }
}

}  // namespace printer
