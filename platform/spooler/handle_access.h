#pragma once
#include <cstdint>
#include <string>

#include "platform/spooler/spooler_types.h"

// What the job calls and the printer calls need of each other's state.
namespace spl {

// The name of the printer an open handle was opened on, and the access it
// was opened with; false for a handle that is not open. A handle of the
// print server has an empty name. (printer_calls.cpp
// keeps the handles.)
bool HandlePrinterName(HANDLE printer, std::u16string* name, uint32_t* access = nullptr);

// Drops the job started on a handle that is being closed, without handing
// it to its port. (job_calls.cpp keeps the jobs.)
void DropJobOfHandle(HANDLE printer);

// Starts the RAW output document of a packet-stream job on a handle of the
// job runner: its writes go to the job's "<id>.out" and, when it ends, to
// the job's port or output file; the job's record and cancel mark stay the
// job's own. The spooler's error value.
uint32_t StartOutputDocument(HANDLE printer, uint32_t job_id, const std::u16string& output_file);

// Cancels a job the way SetJobW does (its writes answer error from now on).
void MarkJobCancelled(uint32_t job_id, uint32_t error);

// The number of jobs the printer has now. (job_info.cpp lists them.)
uint32_t CountJobsOf(std::u16string_view printer);

}  // namespace spl
