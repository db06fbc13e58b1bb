#pragma once
// The port's turn for a printout of a maintenance sequence (a cleaning
// step, an alignment page): waited for on the status monitor's own thread
// with its windows running, so that its ticks, repaints and Cancel go on
// while another writer (a job that prints) holds the port, and then lent to
// the printout's spooler document, which prints in it.
#include <memory>

#include "platform/ui/types.h"

namespace spl {
class PortTurnLoan;
}
struct PrinterContext;

// The loan of the turn, held while the printout is written; null when the
// wait ended without the turn: the monitor ends (its status dialog is
// gone), the user cancelled the sequence (its task-cancelled flag), the
// holder made no progress for the turn's bound, or this thread writes a
// printout to the port already (asked from a window message run inside
// it).
std::shared_ptr<spl::PortTurnLoan> WaitForPrintoutTurn(PrinterContext& context, ui::HWND status_dialog);
