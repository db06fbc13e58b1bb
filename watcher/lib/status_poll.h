#pragma once
// The status dialog's polling: when the engine is asked, what the printer's
// own error text says, which code is shown and how, and what the display
// shows for it (text, picture, progress).
#include <array>
#include <cstdint>
#include <functional>

struct PrinterContext;

inline constexpr uint32_t kDoneBits = 0x30000000;     // a job or step is done
inline constexpr uint32_t kDialogCodeBit = 0x40000000;  // an information dialog

// Advances the poll counter: true every 4th tick on a parallel port (2 s),
// every 24th elsewhere (12 s).
bool PollDue(PrinterContext& context);

// The first eight characters of a text (the printer's error text, a job id
// text) as a hexadecimal number, up to the first that is no digit; 0 when
// there is none.
uint32_t LeadingHex(const char* text, size_t size);

// The code the error dialog is to show for a status code, or false when
// nothing changes: 0x221B0052 once per context (later reports close the
// display once its dialog is gone), a code that is not done made modeless
// (bit 28 cleared, bit 29 set), the shown code again changes nothing.
bool CodeToShow(PrinterContext& context, uint32_t code, uint32_t* shown);

// Shows the status code in the error client's dialog (by CodeToShow's
// rules and the network rules; ports without printer status show nothing). A done code first
// writes the job's error text (kind 30) with the code shown. The line and
// last argument are the caller's, as the error dialog reports them.
void ShowStatusCode(PrinterContext& context, uint32_t code, uint16_t line, uint16_t last);

// What the tick leaves to the status dialog.
struct TickActions {
  std::function<void(uint32_t code)> handleCode;  // a printer or job code to handle
  std::function<void()> noCode;                   // the printer is fine again
  std::function<void(PrinterContext&)> retry;     // a query failed: start the retry timer
  std::function<void()> networkJobText;           // whose job a shared printer prints
  std::function<void(uint32_t code)> tellPartner;  // for the kind-2 notice (110: no error)
  bool partnerShows = false;  // a partner's notices arrived: the error display is the partner's
};

// One tick of the status loop (timer 1 of the status dialog): on a poll
// tick the job display update, the progress query, the printer's own
// error (state 62, query 19) or else the job's parameters text, then the
// code or its absence; every tick the next status picture. Skipped while a
// tick runs or without a valid engine link.
void StatusTick(PrinterContext& context, const TickActions& actions);

// The six picture ranges of the printer-resource module, (first, last).
using PictureRanges = std::array<uint16_t, 12>;
// The status picture: the error range for bit 31, the warning range for
// another code that is not done, the printing range cycling while a job is
// open, else the idle picture; network ranges on a network port without
// USB.
uint16_t NextStatusPicture(PrinterContext& context, const PictureRanges& ranges);

// The progress bar's percentage, 0..100; -1 when start equals end (no fill).
int ProgressPercent(uint32_t start, uint32_t end, uint32_t current);

// The string of the status text when it is not an error caption: the id,
// and whether it is formatted with the pages sent (2049) or the port
// (2058). 0 when the text is the error caption of the code (or of 52 for
// 0x80000000).
struct StatusString {
  uint32_t id = 0;
  enum { kPlain, kPages, kPort } format = kPlain;
};
StatusString StatusTextString(const PrinterContext& context, uint32_t code);
