#pragma once
#include <cstdint>
#include <string>

#include "platform/spooler/job_info.h"
#include "platform/spooler/spooler_types.h"

struct PrinterContext;

// Whether a spooler job may be shown: never one the monitor marked
// cancelled, nor one without a status text that is paused, deleting,
// printed or deleted.
bool JobQualifies(const spl::JOB_INFO_2W& job);
// Whether it qualifies and prints (JOB_STATUS_PRINTING): the spooler marks
// the job it is printing on the port, while the jobs behind it wait with
// nothing sent. Only such a job is shown, so that what the monitor writes
// of the printer (its error, "OK") goes to the job the printer has.
bool JobPrints(const spl::JOB_INFO_2W& job);

// The submission time (UTC) in local time as "mm/dd/yyyy   hh:mm:ss".
std::u16string JobTimeText(const spl::SYSTEMTIME& utc);

// What finder and reader both show of a job: its document, the open job,
// its time and whose it is.
void ShowJobFields(PrinterContext& context, const spl::JOB_INFO_2W& job);

// Finds the first job of the printer that prints and may be shown
// (JobPrints) and shows it at the context (printer is the context's spooler handle); the copied device mode
// is dropped when none qualifies. True when a job is shown.
bool FindShownJob(PrinterContext& context, spl::HANDLE printer);
