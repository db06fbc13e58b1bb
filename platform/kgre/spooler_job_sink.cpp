/*
 * Forwards each sink call to the spooler on one printer handle, which it neither opens nor closes.
 */
#include "platform/kgre/spooler_job_sink.h"

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"

namespace kgre {

BOOL SpoolerJobSink::Write(const void* data, uint32_t bytes, uint32_t* written) {
  return spl::WritePrinter(printer_, data, bytes, written);
}

bool SpoolerJobSink::PrinterData(const std::u16string& name, std::vector<uint8_t>* value) {
  uint32_t type = 0, needed = 0;
  // Passing no buffer asks only for the size; the second call fetches the bytes. If that one
  // fails, value stays resized, so callers must go by the result.
  uint32_t e = spl::GetPrinterDataW(printer_, name.c_str(), &type, nullptr, 0, &needed);
  if (e != spl::ERROR_SUCCESS && e != spl::ERROR_MORE_DATA) return false;
  value->resize(needed);
  e = spl::GetPrinterDataW(printer_, name.c_str(), &type, value->data(), needed, &needed);
  return e == spl::ERROR_SUCCESS;
}

BOOL SpoolerJobSink::StartPage() { return spl::StartPagePrinter(printer_); }

BOOL SpoolerJobSink::EndPage() { return spl::EndPagePrinter(printer_); }

}  // namespace kgre
