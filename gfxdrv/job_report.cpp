/*
 * Passes a job's status to the installed reporter, or to TlxHandleError when there is none. The
 * two-argument ReportJobError finds the printer index and hands over to the other; a null context
 * still reports, with an empty port and index -1.
 */
#include "gfxdrv/job_report.h"

#include <atomic>

#include "engine/dev_cont.h"
#include "monitor/tlx_error.h"
#include "monitor/vp_cap.h"

namespace {

std::atomic<JobErrorReporter> g_reporter{nullptr};

}  // namespace

int16_t PrinterIndexOf(const DeviceContext* context) {
  uint16_t index = 0;
  if (!context || !context->capabilities || context->capabilities->GetPrinterIndex(&index) < 0) return -1;
  return static_cast<int16_t>(index);
}

void ReportJobError(const DeviceContext* context, int32_t status) {
  ReportJobError(context, status, PrinterIndexOf(context));
}

void ReportJobError(const DeviceContext* context, int32_t status, int16_t printer_index) {
  const char16_t* port = context ? context->portName : u"";
  // Loaded once, so the pointer tested is the pointer called even if it is exchanged meanwhile.
  if (JobErrorReporter reporter = g_reporter.load())
    reporter(status, port, printer_index);
  else
    TlxHandleError(status, port, printer_index);
}

JobErrorReporter SetJobErrorReporter(JobErrorReporter reporter) { return g_reporter.exchange(reporter); }
