/*
 * Queues for the context's port under a readable holder name, pumping this thread's messages from
 * the wait's callback, and wraps a turn it wins in a shared loan.
 */
#include "watcher/lib/printout_turn.h"

#include <string>

#include "platform/spooler/port_turn.h"
#include "platform/spooler/job_calls.h"
#include "platform/ui/window.h"
#include "platform/win/message_pump.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "watcher/lib/printer_context.h"

std::shared_ptr<spl::PortTurnLoan> WaitForPrintoutTurn(PrinterContext& context, ui::HWND status_dialog) {
  // The turn below on this thread's stack could never come.
  if (spl::PortTurn::LentHere(context.portName)) return nullptr;
  const std::string holder = "the status monitor's printout for \"" + win::ToUtf8(context.printerName) +
                             "\" of process " + std::to_string(win::CurrentProcessId());
  uint32_t error = 0;
  std::shared_ptr<spl::PortTurn> turn = spl::PortTurn::Wait(
      context.portName, holder, 0,
      [&]() -> uint32_t {
        // Drained before the tests below, so a Cancel or a closing dialog handled here ends the
        // wait in this same call.
        while (win::DispatchPendingMessage(true)) {
        }
        // A null dialog counts as ended too.
        const bool ending = !status_dialog || !ui::IsWindow(status_dialog);
        return ending || context.taskCancelled ? uint32_t{spl::ERROR_CANCELLED} : uint32_t{0};
      },
      &error);
  // The error code goes no further: the caller sees null whatever ended the wait.
  return turn ? std::make_shared<spl::PortTurnLoan>(std::move(turn)) : nullptr;
}
