/*
 * Converts between the monitor's data and the forms that travel: datagrams, notices, progress
 * blocks and the '*'-separated connection texts. Numbers are written byte by byte in little-endian
 * order at fixed places, so neither alignment nor struct padding matters. The building and parsing
 * halves must change together, as a partner reads by the same offsets. Parsing checks lengths and
 * terminators before it hands out a result.
 */
#include "watcher/lib/remote_status.h"

#include <cstring>

#include "engine/common/tagged_record.h"
#include "platform/win/le_bytes.h"
#include "watcher/lib/printer_context.h"

namespace {

constexpr uint32_t kTextField = 64;
constexpr uint32_t kJobIdField = 256;

// A text of a fixed field: up to its NUL, which must lie within the field.
bool FieldText(const uint8_t* field, uint32_t size, std::string* out) {
  const void* nul = std::memchr(field, 0, size);
  if (!nul) return false;
  out->assign(reinterpret_cast<const char*>(field), static_cast<const uint8_t*>(nul) - field);
  return true;
}

// Copies at most size - 1 characters, so the NUL fits: a 64-byte field holds 63.
void PutText(uint8_t* field, uint32_t size, const std::string& text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

std::vector<uint8_t> BuildRemoteStatusRecord(uint32_t frame, uint16_t kind, const std::string& printer,
                                             const std::string& port, std::span<const uint8_t> data) {
  TaggedRecord record(StatusRecordTemplate());
  le::Store32(record.FieldAddress("COOK"), kRemoteCookie);
  le::Store32(record.FieldAddress("VERS"), kRemoteVersion);
  le::Store32(record.FieldAddress("FRME"), frame);
  le::Store16(record.FieldAddress("MAGI"), kind);
  PutText(record.FieldAddress("PRNT"), kTextField, printer);
  PutText(record.FieldAddress("PORT"), kTextField, port);
  // SIZE counts the data alone, without the header; the parser relies on that.
  le::Store32(record.FieldAddress("SIZE"), static_cast<uint32_t>(data.size()));
  record.AddField("DATA", data.data(), static_cast<uint32_t>(data.size()));
  const uint8_t* all = record.BufferAt(0);
  return std::vector<uint8_t>(all, all + record.TotalSize());
}

// The result is put together in a local record, so *out is unchanged when the parse fails.
bool ParseRemoteStatusRecord(const uint8_t* bytes, size_t size, RemoteStatusRecord* out) {
  TaggedRecord record(StatusRecordTemplate());
  if (!bytes || !record.FillFrom(bytes, size)) return false;
  if (le::Load32(record.FieldAddress("COOK")) != kRemoteCookie) return false;
  if (le::Load32(record.FieldAddress("VERS")) != kRemoteVersion) return false;
  const uint32_t data_size = le::Load32(record.FieldAddress("SIZE"));
  // With the 146-byte header, a datagram of 429 bytes may claim up to 283 bytes of data, which is
  // one notice. Bytes beyond SIZE are ignored.
  if (data_size > size - kStatusRecordHeaderSize) return false;
  RemoteStatusRecord r;
  if (!FieldText(record.FieldAddress("PRNT"), kTextField, &r.printer) ||
      !FieldText(record.FieldAddress("PORT"), kTextField, &r.port))
    return false;
  r.frame = le::Load32(record.FieldAddress("FRME"));
  r.kind = le::Load16(record.FieldAddress("MAGI"));
  r.data.assign(bytes + kStatusRecordHeaderSize, bytes + kStatusRecordHeaderSize + data_size);
  *out = std::move(r);
  return true;
}

// The layout is client at 0, code at 4, stamp at 8, the 17-byte sender at 10 and the 256-byte job
// id at 27, which ends at 283.
std::array<uint8_t, kNoticeSize> EncodeNotice(const RemoteNotice& n) {
  std::array<uint8_t, kNoticeSize> b{};
  le::Store32(&b[0], n.client);
  le::Store32(&b[4], n.code);
  le::Store16(&b[8], n.stamp);
  std::memcpy(&b[10], n.sender.data(), kNetNameSize);
  PutText(&b[27], kJobIdField, n.jobId);
  return b;
}

RemoteNotice DecodeNotice(std::span<const uint8_t> data) {
  std::array<uint8_t, kNoticeSize> b{};
  // The zeroed block lets a short payload decode as zeros and empty texts; a longer one is cut.
  std::memcpy(b.data(), data.data(), data.size() < kNoticeSize ? data.size() : kNoticeSize);
  RemoteNotice n;
  n.client = le::Load32(&b[0]);
  n.code = le::Load32(&b[4]);
  n.stamp = le::Load16(&b[8]);
  std::memcpy(n.sender.data(), &b[10], kNetNameSize);
  // The sender's bytes come from the network and need not hold a NUL, so one is forced.
  n.sender[kNetNameSize - 1] = 0;
  b[kNoticeSize - 1] = 0;  // the job id text ends within its field
  n.jobId = reinterpret_cast<const char*>(&b[27]);
  return n;
}

std::array<uint8_t, kProgressBlockSize> EncodeProgressBlock(const PrinterContext& c) {
  std::array<uint8_t, kProgressBlockSize> b{};
  b[0] = c.pendingPages;
  le::Store16(&b[1], c.pagesSent);
  le::Store32(&b[3], c.progressStart);
  le::Store32(&b[7], c.progressEnd);
  le::Store32(&b[11], c.progressCurrent);
  constexpr size_t kName = sizeof c.documentName / sizeof c.documentName[0];
  // Stops at the NUL or at the end of the array, so a name that fills the array is copied whole
  // without a terminator.
  for (size_t i = 0; i < kName && c.documentName[i]; ++i) le::Store16(&b[15 + 2 * i], c.documentName[i]);
  le::Store16(&b[15 + 2 * kName], c.totalPages);
  return b;
}

std::array<char, kNetNameSize> StatusNetName(uint16_t model_index, bool listener) {
  std::array<char, kNetNameSize> name{};
  std::string text = "LANAGENT" + std::to_string(model_index);
  // Pads to 15 characters: index 12 gives "LANAGENT12" and five blanks. The largest index, 65535,
  // makes 13 characters, so nothing is cut.
  text.resize(15, ' ');
  std::memcpy(name.data(), text.data(), 15);
  // The last byte keeps a listener and a caller of the same model apart on the network.
  name[15] = static_cast<char>(listener ? 0x81 : 0x80);
  name[16] = 0;
  return name;
}

std::u16string StatusClientName(uint16_t model_index) {
  std::u16string name = u"VGL:Client";
  for (char ch : std::to_string(model_index)) name.push_back(static_cast<char16_t>(ch));
  return name;
}

std::string ConnectionText(char letter, const std::array<char, kNetNameSize>& name, const std::string& port,
                           const std::string& printer) {
  // The 16 characters are taken by count, which leaves the NUL out. The two single blanks fill the
  // fields that a notice uses for the partner's printer and port, so the text still splits into
  // six.
  return std::string(1, letter) + "*" + std::string(name.data(), 16) + "* * *" + port + "*" + printer;
}

std::string NoticeText(const std::string& partner, const std::string& partner_printer,
                       const std::string& partner_port, const std::string& port, const std::string& printer) {
  return "N*" + partner + "*" + partner_printer + "*" + partner_port + "*" + port + "*" + printer;
}

// "N*A*B*C*LPT1:*X*Y" gives the port "LPT1:" and the printer "X*Y". A '*' in an earlier field
// would shift the fields after it.
bool SplitConnectionText(const std::string& text, ConnectionFields* out) {
  std::string parts[6];
  size_t from = 0;
  for (int i = 0; i < 6; ++i) {
    // The last field takes the rest: a printer name may hold '*'.
    const size_t at = i < 5 ? text.find('*', from) : std::string::npos;
    if (i < 5 && at == std::string::npos) return false;
    parts[i] = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    // On the last pass this wraps to 0, which does no harm because the loop ends there.
    from = at + 1;
  }
  if (parts[0].size() != 1) return false;
  *out = {parts[0][0], parts[1], parts[2], parts[3], parts[4], parts[5]};
  return true;
}

uint32_t LimitButtonSet(uint32_t code) {
  const uint32_t set = (code >> 24) & 0xF;
  // 0x05000078 becomes 0x03000078: just the four set bits change, and the mode bits above them
  // stay.
  if (set >= 4 && set <= 6) code = (code & ~0x0F000000u) | (3u << 24);
  return code;
}

// Numbers may be written to *atoms before a later one fails, so the array counts only when the
// result is true.
bool ParseAtomList(const std::string& text, std::array<uint16_t, 4>* atoms) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '*') return false;
      ++at;
    }
    uint32_t value = 0;
    size_t digits = 0;
    // Six digits at most keep the value within 999999, so it cannot overflow before the range
    // test. A seventh digit then fails as a missing separator or as trailing text.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits)
      value = value * 10 + static_cast<uint32_t>(text[at] - '0');
    if (digits == 0 || value == 0 || value > 0xFFFF) return false;
    (*atoms)[i] = static_cast<uint16_t>(value);
  }
  return at == text.size();
}

// A null pointer gives an empty text. The character 0xE9 is kept as one byte, while 0x20AC becomes
// '?'.
std::string EightBit(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(*text < 0x100 ? static_cast<char>(*text) : '?');
  return out;
}

std::u16string Widened(const std::string& text) {
  std::u16string out;
  // Unsigned, so that the byte 0xE9 widens to 0x00E9 and not to a sign-extended 0xFFE9.
  for (unsigned char c : text) out.push_back(c);
  return out;
}

std::string KnownPrinter(const PrinterContext& c) { return c.netPrinter[0] ? c.netPrinter : EightBit(c.printerName); }
std::string KnownPort(const PrinterContext& c) { return c.netPort[0] ? c.netPort : EightBit(c.portName); }
