#pragma once
// The test and demonstration commands of the printer-resource menu, which
// the main window forwards to the current status dialog: show an event's
// error (2000-2063), a fixed error (3000-3025), an information dialog
// (4000-4016), the preview notice (4014), the job-done notice (4017) and a
// link (4018).
#include <cstdint>
#include <optional>

#include "monitor/mon_client.h"

struct PrinterContext;

// The error code that commands 3000-3025 show.
std::optional<uint32_t> MenuErrorCode(int command);
// The DialogCode that commands 4000-4016 (not 4014) open.
std::optional<uint32_t> MenuDialogCode(int command);

// Runs the command; false when it is none of these. `vgl` is the program's
// client for dialogs that belong to no printer (the context's error client
// when null).
bool RunStatusMenuCommand(PrinterContext& context, MonitorClient vgl, int command);
