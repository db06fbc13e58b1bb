#pragma once
// What a received status datagram does at this status monitor.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "watcher/lib/remote_status.h"

struct PrinterContext;

struct RemoteReceipt {
  enum What {
    kDropped,     // malformed, foreign, for no context, or a code not shown
    kIgnored,     // kinds 1 and 3
    kCleared,     // kind 0: the job display was reset at the partner
    kNoError,     // kind 2 with code 110: close the error and information dialogs
    kInformation, // kind 2 with a dialog code: open the information dialog
    kError,       // kind 2: show the code (button sets limited)
    kJobDone,     // kind 4 for this computer's job
  } what = kDropped;
  PrinterContext* context = nullptr;
  uint32_t code = 0;
  RemoteNotice notice;
};

// Where a notice may be shown: the codes the model's capability file knows
// (compared without the done and modeless bits), 110, and dialog codes.
// Any computer on the LAN can send a notice, so nothing else is shown.
bool RemoteCodeAllowed(uint32_t code, const std::set<uint32_t>& model_codes);
// The codes of the events of the model's capability file (a model name,
// or a printer and its port); empty when the file cannot be read.
std::set<uint32_t> ModelErrorCodes(const char16_t* printer, const char16_t* port);

// Checks the bytes, finds the context by the printer and port the sender
// named (for kind 3 also by the connection) and says what the datagram
// does. `own_tag` is this computer's job tag; with `nw_jobs` a kind-2
// notice counts only for a job of this computer. Kind-2 and kind-4 notices
// store their tick stamp in the context.
RemoteReceipt ReceiveRemoteStatus(const uint8_t* bytes, size_t size, std::span<PrinterContext* const> contexts,
                                  uint8_t connection, const std::string& own_tag, bool nw_jobs,
                                  const std::set<uint32_t>& model_codes);
