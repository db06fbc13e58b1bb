#pragma once
// Whose job a shared printer prints: the job id text (eight hexadecimal
// digits of a time stamp, then the job tag of the computer and user that
// sent it) that the engine reads from the printer, or a job notice brings.
#include <string>

struct PrinterContext;

// Takes a job id text over: job user and computer, stamp, time text, and
// whether the job is this computer's. A job of this computer that is gone
// or was followed by another marks the job-done notice pending.
void TakeJobIdText(PrinterContext& context, const std::string& text, const std::string& own_tag);

// For a local printer on a network port without an active job notice: asks
// the engine for the job id text (query 20) and takes it over; a failed
// query starts the retry timer.
void NetworkJobTextRefresh(PrinterContext& context, const std::string& own_tag);
