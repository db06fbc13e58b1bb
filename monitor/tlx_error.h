#pragma once
#include <cstdint>

#ifndef DLGSVC_API
#define DLGSVC_API __attribute__((visibility("default")))
#endif

// Records the most recent internal fault in section "Common" of the main
// settings store: "ErrorGlobalReturn" (the status), "ErrorLineNumber" and
// "ErrorSourceFile" (the file's name without its directory). Never shows
// anything; answers 0 even when the store cannot be opened.
extern "C" DLGSVC_API int32_t TlxLogInternalError(int32_t status, const char16_t* source_file, uint16_t line);

// Shows the status to the user: maps it to its MonErrorCode and, when there
// is one to show, shows the error dialog through the client named
// "TLXERROR-" followed by the caller's name, quoting the last logged source
// file (at most 12 characters) and line. A printer index outside the model
// table shows the error without a model. Answers 0.
extern "C" DLGSVC_API int32_t TlxHandleError(int32_t status, const char16_t* caller, int16_t printer_index);

// The MonErrorCode under which a status is shown to the user; 0 for the
// statuses that show nothing (success, cancellation and the like).
DLGSVC_API uint32_t TlxErrorCodeOfStatus(int32_t status);

// The general fault: every status the table does not name.
constexpr uint32_t kMonGeneralFault = 0x11000040;
