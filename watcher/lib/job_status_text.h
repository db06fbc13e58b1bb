#pragma once
#include <cstdint>
#include <string>

#include "platform/spooler/spooler_types.h"

// The text the status monitor writes into a shown spooler job, so that every
// client of a shared printer sees the printer's state: a message, the kind
// in brackets and the code in eight hexadecimal digits.
enum JobTextKind : int {
  kJobTextCleared = 0,
  kJobTextCancelled = 10,
  kJobTextInformation = 20,
  kJobTextError = 30,
};

// The spooler keeps at most this many characters of a job text.
inline constexpr size_t kJobTextMax = 255;

// "message [kk]cccccccc"; the message is cut so that the kind and code
// always fit the spooler's field.
std::u16string FormatJobStatusText(const char16_t* message, int kind, uint32_t code);

// The code in a parameters text: up to ten characters after its last ']',
// read as a hexadecimal number. 0 when there is no ']' or no digit.
uint32_t CodeOfJobParameters(const char16_t* parameters);

// The string shown for kinds 0 and 10, and for kind 20 by the dialog kind of
// the code (its bits 20-27); 0 when there is none.
uint16_t JobTextStringId(int kind, uint32_t code);

// Stores the text as the job's status and parameters texts (level 2); the
// spooler's success.
bool WriteJobStatusText(spl::HANDLE printer, uint32_t job_id, const std::u16string& text);
// The code the job's parameters text carries; 0 without one or when the job
// cannot be read.
uint32_t ReadJobStatusCode(spl::HANDLE printer, uint32_t job_id);

struct PrinterContext;
// Writes the text of a kind into the context's shown job: the cleared (00)
// and cancelled (10) texts whenever a job is shown; the information (20)
// and error (30) texts only where this computer serves the printer (port
// type 1, or 5 with a local printer). The message comes from RESPACK: the
// kind's string, or the error caption of the code for kind 30. False when
// nothing was written.
bool WriteShownJobText(PrinterContext& context, int kind, uint32_t code);

// "OK" says what the printer said. On a parallel port a state of 0 counts
// once the job's printer has been heard: before that (a trap comes as the
// monitor's window is registered) it would stand for a printer nobody has
// asked, which may already hold the job for a fault it met with its first
// bytes. On a network port with a local printer the state is the print
// server's word.
bool PrinterSaysClear(const PrinterContext& context);

// A text the spooler did not take for the shown job (its record was busy
// a while) is written at a later look, as long as it still says what the
// monitor shows: the error shown, or the printer's OK with no error shown
// and the state still clear.
void WritePendingJobText(PrinterContext& context);
