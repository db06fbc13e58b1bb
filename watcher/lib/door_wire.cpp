/*
 * Converts the door's requests, answers and reports to fixed-size records and back. Each encoder
 * starts from a zeroed array, writes a four-byte mark, then puts the fields at the offsets the
 * header defines. Each decoder tests the mark before it reads the rest, and trusts the caller to
 * pass a buffer of the full record size, as it gets no length.
 */
#include "watcher/lib/door_wire.h"

#include <algorithm>
#include <cstring>

#include "platform/win/le_bytes.h"

namespace {

// The marks differ in their third letter, so a record of one kind is refused by the decoders of
// the other two.
constexpr char kRequestMark[4] = {'W', 'D', 'Q', '1'};
constexpr char kAnswerMark[4] = {'W', 'D', 'A', '1'};
constexpr char kReportMark[4] = {'W', 'D', 'R', '1'};
constexpr uint32_t kNoArgumentFlag = 1;

}  // namespace

std::array<uint8_t, kDoorRequestSize> EncodeDoorRequest(const DoorRequest& r) {
  std::array<uint8_t, kDoorRequestSize> out{};
  std::memcpy(out.data(), kRequestMark, 4);
  le::Store32(out.data() + kDoorRequestKind, r.kind);
  le::Store32(out.data() + kDoorRequestFlags, r.noArgument ? kNoArgumentFlag : 0);
  // Signed values travel as their 32-bit pattern: -1 is sent as 0xFFFFFFFF and the decoder's cast
  // restores -1.
  le::Store32(out.data() + kDoorRequestCode, static_cast<uint32_t>(r.code));
  le::Store32(out.data() + kDoorRequestShow, static_cast<uint32_t>(r.show));
  le::StoreText16(out.data() + kDoorRequestPort, kDoorPortChars, r.port);
  le::StoreText16(out.data() + kDoorRequestPrinter, kDoorPrinterChars, r.printer);
  return out;
}

bool DecodeDoorRequest(const uint8_t* p, DoorRequest* out) {
  if (std::memcmp(p, kRequestMark, 4) != 0) return false;
  const uint32_t kind = le::Load32(p + kDoorRequestKind), flags = le::Load32(p + kDoorRequestFlags);
  // Unknown flag bits refuse the whole request: flags of 2 leave 2 after masking out bit 0. All
  // checks come before the first write, so a refused request leaves *out unchanged.
  if (kind < DoorRequest::kHandOn || kind > DoorRequest::kEnd || (flags & ~kNoArgumentFlag) != 0) return false;
  out->kind = static_cast<DoorRequest::Kind>(kind);
  out->noArgument = (flags & kNoArgumentFlag) != 0;
  out->code = static_cast<int32_t>(le::Load32(p + kDoorRequestCode));
  out->show = static_cast<int32_t>(le::Load32(p + kDoorRequestShow));
  out->port = le::LoadText16(p + kDoorRequestPort, kDoorPortChars);
  out->printer = le::LoadText16(p + kDoorRequestPrinter, kDoorPrinterChars);
  return true;
}

std::array<uint8_t, kDoorAnswerSize> EncodeDoorAnswer(const DoorAnswer& a) {
  std::array<uint8_t, kDoorAnswerSize> out{};
  std::memcpy(out.data(), kAnswerMark, 4);
  le::Store32(out.data() + kDoorAnswerValue, a.value);
  le::StoreText16(out.data() + kDoorAnswerModel, kDoorModelChars, a.model);
  return out;
}

bool DecodeDoorAnswer(const uint8_t* p, DoorAnswer* out) {
  // The mark is the sole test here, as every 32-bit value is a possible answer.
  if (std::memcmp(p, kAnswerMark, 4) != 0) return false;
  out->value = le::Load32(p + kDoorAnswerValue);
  out->model = le::LoadText16(p + kDoorAnswerModel, kDoorModelChars);
  return true;
}

std::array<uint8_t, kDoorReportSize> EncodeDoorReport(const DoorReport& r) {
  std::array<uint8_t, kDoorReportSize> out{};
  std::memcpy(out.data(), kReportMark, 4);
  le::Store32(out.data() + kDoorReportState, r.state);
  le::StoreText16(out.data() + kDoorReportOut, kDoorReportChars, r.out);
  le::StoreText16(out.data() + kDoorReportErr, kDoorReportChars, r.err);
  return out;
}

bool DecodeDoorReport(const uint8_t* p, DoorReport* out) {
  if (std::memcmp(p, kReportMark, 4) != 0) return false;
  const uint32_t state = le::Load32(p + kDoorReportState);
  // States 1 to 3 pass; 0 or 4 is refused before the cast, so the enum holds only named states.
  if (state < DoorReport::kDone || state > DoorReport::kEnded) return false;
  out->state = static_cast<DoorReport::State>(state);
  out->out = le::LoadText16(p + kDoorReportOut, kDoorReportChars);
  out->err = le::LoadText16(p + kDoorReportErr, kDoorReportChars);
  return true;
}
