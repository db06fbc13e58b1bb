#pragma once
// The information dialogs a status code with bit 30 asks for, and closing
// the dialogs when the printer is fine again.
#include <cstdint>

struct PrinterContext;

// Whether a code may be shown for the context's job: on a network port
// (unless "NwJobs" turned the network notices off) a remote printer shows
// only the own user's job or none, a local printer nothing while another
// computer's job is known.
bool NetworkAllowsShowing(const PrinterContext& context);

// Opens the information dialog of a DialogCode on the error client, owned
// by the status dialog; nothing when one with the same code (modal bit
// aside) already runs or the network rules keep it back.
void OpenInformationDialog(PrinterContext& context, uint32_t code);

// Closes the information dialog, and the error dialog too unless the code
// came from the printer (source 1) and is not 0x20210080 while a job or
// task still runs.
void CloseDialogsOfSource(PrinterContext& context);
