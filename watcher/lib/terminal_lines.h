#pragma once
// What the status monitor's dialogs show, said on the terminal that the
// monitor keeps (one started by hand from a shell keeps it as its standard
// output). Its windows are headless, so without these lines a person at
// that terminal sees no fault, no clear and no job's end. One line each, as
// a dialog opens or changes: a job the status dialog shows, the error or
// information dialog that opens, changes or closes, the job's end. Nothing
// is written when standard output is no terminal (a monitor the engine
// starts has /dev/null there, and one started with its output to a pipe or
// file lets it go). The lines go through the terminal's own writer
// (terminal_queue.h): a paused terminal never holds the monitor.
#include <functional>
#include <string>

struct PrinterContext;

// Compares what the context's dialogs show with what the terminal was last
// told and says what changed.
void TellTerminal(PrinterContext& context);

// Where the lines go (each without its newline); by default the terminal on
// standard output, when it is one. Tests hear the lines here; an empty
// function restores the terminal.
void SetTerminalLineSink(std::function<void(const std::string&)> sink);
