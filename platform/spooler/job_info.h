#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

// The spooler's job list and its change notifications, as the Windows
// spooler gives them. A job is listed from StartDocPrinterW until it is
// delivered to its port or dropped, in every process of the root.
namespace spl {

// Job status bits.
enum : uint32_t {
  JOB_STATUS_PAUSED = 0x001,
  JOB_STATUS_ERROR = 0x002,
  JOB_STATUS_DELETING = 0x004,
  JOB_STATUS_SPOOLING = 0x008,
  JOB_STATUS_PRINTING = 0x010,
  JOB_STATUS_PRINTED = 0x080,
  JOB_STATUS_DELETED = 0x100,
};

struct SYSTEMTIME {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// Level-2 job information; the texts and the device mode (the printer's
// stored default) follow the records in the caller's buffer. pMachineName
// is "\\" and the computer name of the process that started the job;
// Submitted is UTC.
struct JOB_INFO_2W {
  uint32_t JobId;
  char16_t* pPrinterName;
  char16_t* pMachineName;
  char16_t* pUserName;
  char16_t* pDocument;
  char16_t* pNotifyName;
  char16_t* pDatatype;
  char16_t* pPrintProcessor;
  char16_t* pParameters;
  char16_t* pDriverName;
  uint8_t* pDevMode;
  char16_t* pStatus;
  void* pSecurityDescriptor;
  uint32_t Status;
  uint32_t Priority;
  uint32_t Position;
  uint32_t StartTime;
  uint32_t UntilTime;
  uint32_t TotalPages;
  uint32_t Size;
  SYSTEMTIME Submitted;
  uint32_t Time;
  uint32_t PagesPrinted;
};

// Level 2 only (else ERROR_INVALID_LEVEL): the printer's jobs from position
// first (0-based) on, at most count of them, oldest first. *needed and
// *returned are always set; a buffer smaller than *needed gives
// ERROR_INSUFFICIENT_BUFFER and no records, one not aligned for the record
// ERROR_INVALID_PARAMETER.
SPOOLER_API BOOL EnumJobsW(HANDLE printer, uint32_t first, uint32_t count, uint32_t level, uint8_t* buffer,
                           uint32_t size, uint32_t* needed, uint32_t* returned);
// Level 2 only; ERROR_INVALID_PARAMETER for a job that is not (or no
// longer) one of this printer's.
SPOOLER_API BOOL GetJobW(HANDLE printer, uint32_t job_id, uint32_t level, uint8_t* buffer, uint32_t size,
                         uint32_t* needed);

// A job as the queue keeps it, for a list that needs no printer handle.
struct QueuedJob {
  uint32_t id = 0;
  std::u16string printer, document, user, statusText;
  uint32_t status = 0;  // JOB_STATUS_* bits
};
// The jobs in the queue of the printer (of every printer for an empty name),
// oldest first, whether the printer is still in the printer table or not:
// a job of a printer removed meanwhile is there until it ends. Jobs whose
// writer died are taken off first, as EnumJobsW takes them.
SPOOLER_API std::vector<QueuedJob> QueuedJobs(std::u16string_view printer);

// A change notification: signalled once the jobs of its printer (of every
// printer, for a handle of the print server "\\" + computer name) changed
// after it was made or last re-armed. Any filter with a job bit is taken;
// the options are not used.
struct ChangeObject;
using CHANGE_HANDLE = ChangeObject*;

enum : uint32_t {
  PRINTER_CHANGE_JOB = 0x0000FF00,
  WAIT_OBJECT_0 = 0,
  WAIT_TIMEOUT = 258,
  WAIT_FAILED = 0xFFFFFFFF,
};

// Null on failure (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER for a
// filter without job bits).
SPOOLER_API CHANGE_HANDLE FindFirstPrinterChangeNotification(HANDLE printer, uint32_t filter, uint32_t options,
                                                             const void* notify_options);
// Re-arms the notification; *change gets PRINTER_CHANGE_JOB when something
// changed since it was last armed, else 0.
SPOOLER_API BOOL FindNextPrinterChangeNotification(CHANGE_HANDLE change, uint32_t* what, const void* options,
                                                   void** info);
SPOOLER_API BOOL FindClosePrinterChangeNotification(CHANGE_HANDLE change);
// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT when not within the time
// (on the platform clock; 0 only looks), WAIT_FAILED for a bad handle.
SPOOLER_API uint32_t WaitForPrinterChange(CHANGE_HANDLE change, uint32_t timeout_ms);

}  // namespace spl
