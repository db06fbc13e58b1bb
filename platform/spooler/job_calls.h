#pragma once
#include <cstdint>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's job calls, as the Windows spooler gives them. A document
// started on an open printer is a job: its bytes are spooled to the job's
// file in the runtime root's spool folder as they are written, and handed
// to the printer's port when the document ends (see port_output.h). A job
// cancelled from the spooler's side (SetJobW) fails every later write and
// is never handed to its port; a printer closed before its document ends
// drops the job. Calls leave their error for GetLastError; faults can be
// injected for "StartDocPrinterW", "WritePrinter", "EndDocPrinter" and
// "SetJobW" (faults.h).
namespace spl {

// Error values of the job calls beyond those of spooler_types.h.
enum : uint32_t {
  ERROR_OPERATION_ABORTED = 995,       // a write to a job cancelled with JOB_CONTROL_CANCEL
  ERROR_CANCELLED = 1223,              // a write to a job deleted with JOB_CONTROL_DELETE
  ERROR_INVALID_DATATYPE = 1804,       // a data type other than "RAW"
  ERROR_INVALID_PRINTER_STATE = 1906,  // a document is already started on the handle
  ERROR_SPL_NO_STARTDOC = 3004,        // no document is started on the handle
};

// Job control commands of SetJobW.
enum : uint32_t {
  JOB_CONTROL_PAUSE = 1,
  JOB_CONTROL_RESUME = 2,
  JOB_CONTROL_CANCEL = 3,
  JOB_CONTROL_DELETE = 5,
};

// Level-1 document information. A null or empty output file sends the job to
// the printer's port; a named one sends it to that file instead. A null data
// type means "RAW".
struct DOC_INFO_1W {
  const char16_t* pDocName;
  const char16_t* pOutputFile;
  const char16_t* pDatatype;
};

// Starts a document of level 1 ("RAW" data only) on the printer and answers
// its job identifier, 0 on failure: ERROR_ACCESS_DENIED (a handle without
// PRINTER_ACCESS_USE), ERROR_INVALID_LEVEL, ERROR_INVALID_DATATYPE,
// ERROR_INVALID_PRINTER_STATE, ERROR_INVALID_PARAMETER (no document
// information; an output file that names no file; or a "FILE:" port and no
// output file, since there is no one to ask for a file name).
SPOOLER_API uint32_t StartDocPrinterW(HANDLE printer, uint32_t level, const uint8_t* doc_info);
// Adds count bytes to the job and reports them written. ERROR_SPL_NO_STARTDOC
// without a document; ERROR_OPERATION_ABORTED or ERROR_CANCELLED once the
// job has been cancelled (nothing is written); ERROR_WRITE_FAULT when the
// spool file cannot take the bytes.
SPOOLER_API BOOL WritePrinter(HANDLE printer, const void* data, uint32_t count, uint32_t* written);
// Ends the document and hands the job to its port. A cancelled job is only
// removed. When the port cannot take it the answer is ERROR_WRITE_FAULT and
// the job's spool file stays in the spool folder.
SPOOLER_API BOOL EndDocPrinter(HANDLE printer);
// Changes a job of this printer, whichever process writes it. Level 2 with
// a JOB_INFO_2W (job_info.h) stores its status and parameters texts (a null
// member keeps what is stored; texts are cut to 255 characters); the
// command, also with level 0: JOB_CONTROL_PAUSE and JOB_CONTROL_RESUME set
// and clear JOB_STATUS_PAUSED (a paused job is still delivered when its
// document ends: nothing here holds jobs back); JOB_CONTROL_CANCEL or
// JOB_CONTROL_DELETE cancel it. ERROR_INVALID_LEVEL for another level;
// ERROR_INVALID_PARAMETER for another command, level 0 without one, or a
// job that is not running on this printer.
SPOOLER_API BOOL SetJobW(HANDLE printer, uint32_t job_id, uint32_t level, const uint8_t* job, uint32_t command);

}  // namespace spl
