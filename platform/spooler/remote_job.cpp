/*
 * Starts a document through StartDocPrinterW, then sets the machine name in its job record to make
 * the job look submitted by another computer.
 */
#include "platform/spooler/remote_job.h"

#include <string>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_record.h"
#include "platform/spooler/printer_calls.h"

namespace spl {

uint32_t StartDocPrinterFromW(HANDLE printer, uint32_t level, const uint8_t* doc_info, const char16_t* computer) {
  if (!computer || !*computer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uint32_t id = StartDocPrinterW(printer, level, doc_info);
  if (id == 0) return 0;
  const std::u16string machine = u"\\\\" + std::u16string(computer);
  // The record is found by job id, so this can only follow a successful start.
  if (!ChangeJob(id, [&](JobRecord& job) { job.machine = machine; })) {
    SetLastError(ERROR_WRITE_FAULT);
    return id;
  }
  return id;
}

}  // namespace spl
