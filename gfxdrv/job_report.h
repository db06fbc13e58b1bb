#pragma once
#include <cstdint>

struct DeviceContext;

// The job's printer model as the capability files number it, from the
// context's capability object; -1 when the context has none.
int16_t PrinterIndexOf(const DeviceContext* context);

// Shows a status to the user through the error dialog, named by the job's
// port and with its printer's model (TlxHandleError).
void ReportJobError(const DeviceContext* context, int32_t status);
// The same for a printer index the caller found.
void ReportJobError(const DeviceContext* context, int32_t status, int16_t printer_index);

// Where reports go: TlxHandleError unless a test puts its own recorder in.
// Answers the one that was in place; null restores TlxHandleError.
using JobErrorReporter = void (*)(int32_t status, const char16_t* port, int16_t printer_index);
JobErrorReporter SetJobErrorReporter(JobErrorReporter reporter);
