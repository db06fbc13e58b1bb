#pragma once
// The status datagrams that status monitors of a shared printer exchange,
// and the texts that set their connections up. Everything that comes off
// the wire is checked against the bytes received before a field is read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PrinterContext;

enum RemoteKind : uint16_t {
  kRemoteRegistered = 0,  // connection up, or the job display was reset
  kRemoteProgress = 1,    // a page was sent: the progress block
  kRemoteStatus = 2,      // the printer's status: a notice
  kRemoteNoOp = 3,
  kRemoteJobDone = 4,     // the job is done: a notice with code 110
};

inline constexpr uint32_t kRemoteCookie = 0x12345678;
inline constexpr uint32_t kRemoteVersion = 2;
inline constexpr uint32_t kRegisteredPayload = 10;
inline constexpr uint32_t kProgressBlockSize = 443;
inline constexpr uint32_t kNoticeSize = 283;
inline constexpr uint32_t kNoErrorCode = 110;
inline constexpr size_t kNetNameSize = 17;  // 16 characters and a NUL

// A whole record: the header fields, then DATA. Printer and port are cut to
// their 64-byte fields (63 characters and a NUL).
std::vector<uint8_t> BuildRemoteStatusRecord(uint32_t frame, uint16_t kind, const std::string& printer,
                                             const std::string& port, std::span<const uint8_t> data);

struct RemoteStatusRecord {
  uint32_t frame = 0;
  uint16_t kind = 0;
  std::string printer, port;  // as the sender knows them
  std::vector<uint8_t> data;
};
// False (drop it) for fewer than the header's 146 bytes, another cookie or
// version, a printer or port text without its NUL, or a SIZE beyond the
// bytes received.
bool ParseRemoteStatusRecord(const uint8_t* bytes, size_t size, RemoteStatusRecord* out);

// The notice of kinds 2 and 4.
struct RemoteNotice {
  uint32_t client = 0;  // 0 on the wire: the receiver puts in its own
  uint32_t code = 0;
  uint16_t stamp = 0;
  std::array<char, kNetNameSize> sender{};  // the sender's own name of the connection
  std::string jobId;                         // at most 255 characters
};
std::array<uint8_t, kNoticeSize> EncodeNotice(const RemoteNotice& notice);
// Takes up to 283 bytes; a shorter payload leaves the rest empty. The job id
// text ends within its field.
RemoteNotice DecodeNotice(std::span<const uint8_t> data);

// The progress block of a context: pending page messages (8-bit), pages
// sent (16), progress start, end and current (32 each), the document name
// (64 wide characters) and the total page count (16); the rest zero.
std::array<uint8_t, kProgressBlockSize> EncodeProgressBlock(const PrinterContext& context);

// The name a status monitor of a model uses on the network: "LANAGENT" and
// the model index, blanks to 15 characters, then 0x81 for a listener ("C")
// or 0x80 for a caller ("S"), then NUL.
std::array<char, kNetNameSize> StatusNetName(uint16_t model_index, bool listener);
// The client name each status monitor registers with the agent: one per
// model, so that two models' monitors never take each other's replies.
std::u16string StatusClientName(uint16_t model_index);

// "S*name* * *port*printer" and "C*name* * *port*printer".
std::string ConnectionText(char letter, const std::array<char, kNetNameSize>& name, const std::string& port,
                           const std::string& printer);
// "N*partner*printer there*port there*port*printer".
std::string NoticeText(const std::string& partner, const std::string& partner_printer,
                       const std::string& partner_port, const std::string& port, const std::string& printer);
// The six fields of a connection text; false when it has fewer than six.
struct ConnectionFields {
  char letter = 0;
  std::string name, first, second, port, printer;
};
bool SplitConnectionText(const std::string& text, ConnectionFields* out);

// A received status code before it is shown: the button sets 4, 5 and 6
// (bits 24-27) become 3.
uint32_t LimitButtonSet(uint32_t code);

// 8-bit text as the datagrams carry it (characters above 0xFF become '?'),
// and back.
std::string EightBit(const char16_t* text);
std::u16string Widened(const std::string& text);
// The names a partner uses for the context's printer and port: those a job
// notice gave, else the context's own.
std::string KnownPrinter(const PrinterContext& context);
std::string KnownPort(const PrinterContext& context);

// The four atom numbers of a job notice ("n*n*n*n"); false unless the text
// is exactly four decimal numbers.
bool ParseAtomList(const std::string& text, std::array<uint16_t, 4>* atoms);
