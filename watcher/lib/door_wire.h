#pragma once
// What passes through the door of a model's status monitor (monitor_door.h):
// a later start hands its request over, a start running as SYSTEM asks to
// take the monitor over, `watcher KillAll` asks it to end. One request and
// one answer per connection, each a fixed little-endian record; a
// maintenance task that the monitor took is followed by its report.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct DoorRequest {
  enum Kind : uint32_t { kHandOn = 1, kTakeOver = 2, kEnd = 3 };
  Kind kind = kHandOn;
  bool noArgument = false;  // started without an argument
  int32_t code = 0;         // the start's code: -1 the preview (or none), 168 none given
  int32_t show = 0;         // the starter's show command
  std::u16string port, printer;
};

// Offsets: "WDQ1", kind, flags (bit 0: no argument), code, show, the port
// (260 UTF-16 units) and the printer (128), each ended by a zero within its
// field (a longer text is cut), as in a slot of the instance table.
inline constexpr size_t kDoorPortChars = 260, kDoorPrinterChars = 128;
inline constexpr size_t kDoorRequestKind = 4, kDoorRequestFlags = 8, kDoorRequestCode = 12, kDoorRequestShow = 16,
                        kDoorRequestPort = 20, kDoorRequestPrinter = kDoorRequestPort + 2 * kDoorPortChars,
                        kDoorRequestSize = kDoorRequestPrinter + 2 * kDoorPrinterChars;
static_assert(kDoorRequestSize == 796);

// What the monitor answers: the value (a link request's answer of the main
// window, 0 for the others) and its model's name. A KillAll is answered at
// once; a start's request once it was handled. No answer means the monitor
// was ending: the start tries again.
struct DoorAnswer {
  uint32_t value = 0;
  std::u16string model;
};
inline constexpr size_t kDoorModelChars = 128;
inline constexpr size_t kDoorAnswerValue = 4, kDoorAnswerModel = 8,
                        kDoorAnswerSize = kDoorAnswerModel + 2 * kDoorModelChars;
static_assert(kDoorAnswerSize == 264);

// What became of a maintenance task that a start handed on (a link
// request the monitor took), sent once the task is over, on the request's
// connection after the answer: what the task said of its printouts, for
// the starter's standard output and error.
struct DoorReport {
  enum State : uint32_t {
    kDone = 1,    // the task ran and is over
    kNotRun = 2,  // no task was started for the request
    kEnded = 3,   // the monitor ended before the task was over
  };
  State state = kDone;
  std::u16string out, err;
};
// Offsets: "WDR1", the state, the standard output's text and the standard
// error's (2048 UTF-16 units each), each ended by a zero within its field.
inline constexpr size_t kDoorReportChars = 2048;
inline constexpr size_t kDoorReportState = 4, kDoorReportOut = 8, kDoorReportErr = kDoorReportOut + 2 * kDoorReportChars,
                        kDoorReportSize = kDoorReportErr + 2 * kDoorReportChars;
static_assert(kDoorReportSize == 8200);

std::array<uint8_t, kDoorRequestSize> EncodeDoorRequest(const DoorRequest& request);
// False for bytes that are no request (mark, kind or flags).
bool DecodeDoorRequest(const uint8_t* bytes, DoorRequest* out);
std::array<uint8_t, kDoorAnswerSize> EncodeDoorAnswer(const DoorAnswer& answer);
bool DecodeDoorAnswer(const uint8_t* bytes, DoorAnswer* out);
std::array<uint8_t, kDoorReportSize> EncodeDoorReport(const DoorReport& report);
// False for bytes that are no report (mark or state).
bool DecodeDoorReport(const uint8_t* bytes, DoorReport* out);
