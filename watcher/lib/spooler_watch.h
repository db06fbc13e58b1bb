#pragma once

struct PrinterContext;

// The spooler side of a context: its handle and change notification, and
// the job it shows.

// Opens the printer and a notification of all its changes; false when the
// printer cannot be opened (the context then always counts the jobs as
// changed).
bool OpenSpoolerWatch(PrinterContext& context);
void CloseSpoolerWatch(PrinterContext& context);

// Whether the jobs changed since the last look; re-arms the notification.
bool JobsChanged(PrinterContext& context);

// Reads the shown job again: kJobGone when the spooler no longer has it or
// it may no longer be shown; kJobUnread when it could not be read.
enum { kJobShown = 0, kJobGone = 1, kJobUnread = 2 };
int ReadShownJob(PrinterContext& context);

// Forgets the shown job: the job fields of the device state and of the
// context; the activity becomes idle on ports with printer status.
void ResetJobDisplay(PrinterContext& context);
// The shown job is over (its engine stopped the watch of it: the printer
// has done its last page): the display is reset, and the job is not found
// again while the queue still lists it, as its program ends it there a
// moment later. (The engine that says so runs in that job's own process,
// which lists it in the queue ahead of any later job until it ends: the
// job shown then is that job.) (A done code alone proves no end: a page that started
// before the job was shown is not counted pending, and the job goes on.)
// But a job that left the queue before its end was taken (a monitor slow
// to take its messages, whose look found the next job first) is owed that
// end: the end that comes next is its, and the job shown in its place goes
// on, until its own end or until it leaves the queue.
void EndShownJob(PrinterContext& context);

// The poll's look at the spooler: finds a job to show, or reads the shown
// one again and forgets it when it is gone, then looks for the next.
void UpdateJobDisplay(PrinterContext& context);

// The cancel button: the spooler cancels the shown job, which carries the
// cancelled text (message: the cancelled string) so that every client stops
// showing it; a job running in this process's engine is told too when this
// context holds the port. The job display is then reset, and a job of this
// computer is no longer awaited at a print server.
void CancelShownJob(PrinterContext& context, const char16_t* message);
