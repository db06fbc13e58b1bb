#pragma once

struct PrinterContext;

// Taking and releasing the port at a context: the engine's trap events go
// to the context's status dialog while it holds the port.

inline constexpr unsigned kTrapMessage = 0x400 + 6;       // WM_USER+6
inline constexpr unsigned kStatusUnavailable = 0x14126221;

// Without a link or with traps refused the code becomes "status
// unavailable", the retry timer starts and (unless forced) the error is
// shown; the port stays free. Otherwise the engine's state is read
// afresh (forced: its events are dropped first), its status code is shown
// and, when the read succeeds, the context holds the port. Ports without
// printer status take nothing.
void TakePortAt(PrinterContext& context, bool forced);
// Lets go of the port unless a job is open and the release is not forced.
void ReleasePortAt(PrinterContext& context, bool forced);

// The job line of the status dialog sits right of the program icon while
// the port is held with two-way communication on, else it takes the icon's
// place at full width and the icon is hidden.
void LayOutJobLine(PrinterContext& context);

class PortLockTable;
// The idle test for the program's end: an idle context that holds the port
// lets it go, except on a network port, whose context keeps it between jobs.
bool IdleReleasingPort(PrinterContext& context, PortLockTable& table);
