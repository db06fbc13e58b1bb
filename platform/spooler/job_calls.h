#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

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
  ERROR_DEV_NOT_EXIST = 55,            // the printer went away, or its port failed, in the middle of the job
  ERROR_PRINT_CANCELLED = 63,          // the job's writer gave it up (AbortPrinter)
  ERROR_LOCK_FAILED = 167,             // a lock the job needs cannot be had: its port's turn (port_turn.h),
                                       // or its writer's (job_queue.h); JobLockProblem says why
  ERROR_BUSY = 170,                    // the port's holder made no progress for as long as a job waits for it
  ERROR_OPERATION_ABORTED = 995,       // a write to a job cancelled with JOB_CONTROL_CANCEL
  ERROR_CANCELLED = 1223,              // a write to a job deleted with JOB_CONTROL_DELETE
  ERROR_INVALID_DATATYPE = 1804,       // a data type other than "RAW"
  ERROR_INVALID_PRINTER_STATE = 1906,  // a document is already started on the handle
  ERROR_TIMEOUT = 1460,                // the printer took nothing for the port's write time-out, or the
                                       // user-mode driver did not answer within 10 minutes
  ERROR_UNKNOWN_PRINTER_DRIVER = 1797, // the printer's user-mode driver cannot be had
  ERROR_SPL_NO_STARTDOC = 3004,        // no document is started on the handle
};

// Job control commands of SetJobW.
enum : uint32_t {
  JOB_CONTROL_PAUSE = 1,
  JOB_CONTROL_RESUME = 2,
  JOB_CONTROL_CANCEL = 3,
  JOB_CONTROL_DELETE = 5,
};

// The second data type: the kernel module's packet stream. Such a job keeps
// each write as one block of its job file (job_file.h) and is played, as it
// is written, by a runner thread through the printer's user-mode driver
// (the module named by the printer data value "SPLUserModePrinterDriver");
// the driver's output goes to the job's port. Each write answers the
// driver's answer to its block; StartPagePrinter and EndPagePrinter answer
// the driver's page hooks.
inline constexpr std::u16string_view kKernelStreamDatatype = u"BREVANT KM";

// Level-1 document information. A null or empty output file sends the job to
// the printer's port; a named one sends it to that file instead. A null data
// type means "RAW".
struct DOC_INFO_1W {
  const char16_t* pDocName;
  const char16_t* pOutputFile;
  const char16_t* pDatatype;
};

// Starts a document of level 1 ("RAW" or kKernelStreamDatatype) on the
// printer and answers its job identifier, 0 on failure: ERROR_ACCESS_DENIED
// (a handle without PRINTER_ACCESS_USE), ERROR_INVALID_LEVEL,
// ERROR_INVALID_DATATYPE, ERROR_UNKNOWN_PRINTER_DRIVER (a packet-stream
// document on a printer whose user-mode driver cannot be loaded),
// ERROR_INVALID_PRINTER_STATE, ERROR_INVALID_PARAMETER (no document
// information; an output file that names no file; or a "FILE:" port and no
// output file, since there is no one to ask for a file name),
// ERROR_LOCK_FAILED when the lock of the job's writer cannot be taken
// (JobLockProblem says why), ERROR_WRITE_FAULT when the job's record cannot
// be written.
SPOOLER_API uint32_t StartDocPrinterW(HANDLE printer, uint32_t level, const uint8_t* doc_info);
// Adds count bytes to the job and reports them written. The first write of
// a job whose bytes go on to a printer serving its port (a packet-stream
// job's first record) waits for the port's turn (port_turn.h): the jobs of
// a port print one after another, each whole. ERROR_SPL_NO_STARTDOC
// without a document; ERROR_OPERATION_ABORTED or ERROR_CANCELLED once the
// job has been cancelled (nothing is written; a job cancelled while it
// waits for its port never reaches it), ERROR_TIMEOUT once the spooler
// gave it up; ERROR_BUSY when it gave up waiting for its port (the writer
// holding it made no progress for kPortTurnWaitMs); ERROR_LOCK_FAILED when
// the port's turn cannot be had (its note or lock file cannot serve; the
// spooler log, JobLockProblem and PortTurnProblem say why);
// ERROR_DEV_NOT_EXIST once the printer the
// bytes go on to went away or its port failed; ERROR_DISK_FULL when the spool file
// cannot grow (a full disk or the file-size limit), else ERROR_WRITE_FAULT
// when it cannot take the bytes.
SPOOLER_API BOOL WritePrinter(HANDLE printer, const void* data, uint32_t count, uint32_t* written);
// Reads what the printer of a RAW job says back: on a port that a simulated
// printer serves (the job's bytes go on to it as they are written) its
// device ID text, which carries the printer's status while a fault lasts;
// ERROR_NOT_SUPPORTED on any other port.
SPOOLER_API BOOL ReadPrinter(HANDLE printer, void* buffer, uint32_t size, uint32_t* read);
// Marks the start and the end of a page. Nothing for a "RAW" document; for a
// packet-stream document the driver's DrvSplStartPage or DrvSplEndPage.
SPOOLER_API BOOL StartPagePrinter(HANDLE printer);
SPOOLER_API BOOL EndPagePrinter(HANDLE printer);
// Ends the document and hands the job to its port (a packet-stream job: the
// driver ends its document, and what it wrote goes to the port). A job that
// did not print whole fails: a cancelled one is only removed and answers
// its cancel (ERROR_OPERATION_ABORTED, ERROR_CANCELLED, or ERROR_TIMEOUT
// when the spooler gave it up), one whose printer went away
// ERROR_DEV_NOT_EXIST, one that gave up waiting for its port ERROR_BUSY,
// one whose port's turn could not be had ERROR_LOCK_FAILED,
// one its writer aborted ERROR_PRINT_CANCELLED (or the cause it gave
// AbortPrinterWithError), and a
// packet-stream job the error of its driver's output document. When the
// port cannot take a "RAW" job the answer is ERROR_WRITE_FAULT and its spool
// file is removed; a packet-stream job's file stays only when it printed and
// the printer data value "KeepPrintedJobs" is 1 (REG_DWORD, or the text "1").
// A job one of whose writes failed is never delivered: its file is removed
// and the answer is that write's (ERROR_DISK_FULL for a full disk, else
// ERROR_WRITE_FAULT).
SPOOLER_API BOOL EndDocPrinter(HANDLE printer);
// Gives up the document on the handle, as its writer does when the job can
// no longer print whole: nothing more of it reaches the printer, its later
// writes answer ERROR_OPERATION_ABORTED, and its EndDocPrinter answers
// ERROR_PRINT_CANCELLED (or what stopped it before). ERROR_SPL_NO_STARTDOC
// without a document.
SPOOLER_API BOOL AbortPrinter(HANDLE printer);
// The same, naming why the writer gave the job up: its EndDocPrinter (and
// its later writes) answer `error`, such as ERROR_TIMEOUT for a printer that
// took nothing for the port's write time-out. The first cause given holds.
// ERROR_INVALID_PARAMETER for 0.
SPOOLER_API BOOL AbortPrinterWithError(HANDLE printer, uint32_t error);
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

// The job's spool file: its bytes so far, or for a packet-stream job its
// job file, which stays after the job as EndDocPrinter says.
SPOOLER_API std::filesystem::path JobSpoolFile(uint32_t job_id);

// Why the last job call of this thread that failed with ERROR_LOCK_FAILED
// (StartDocPrinterW, a write, the end that answers it) failed, for a
// message: which lock, its file and the reason ("the port "LPT1:" cannot be
// taken in turn: <file>: <reason>"); empty when none did since this
// thread's last StartDocPrinterW.
SPOOLER_API std::string JobLockProblem();

// The job of the document started on the handle, 0 when none is; safe to
// ask from another thread while the document's calls run.
SPOOLER_API uint32_t JobOnHandle(HANDLE printer);

// What the printer on the job's port said when it last took nothing of the
// job and was asked why (ReadPrinter): the condition words of its status
// ("busy", "jam", "paper-out+cover-open", ...), as a print queue shows the
// state of a printer that holds a job; empty while the printer takes it,
// and for a job that is gone.
SPOOLER_API std::u16string PrinterSaysOfJob(uint32_t job_id);

// Plays a kept job file again as a new packet-stream document on the
// printer and answers its job identifier, 0 on failure (the error as
// EndDocPrinter's, or ERROR_INVALID_DATA for a damaged file). A damaged
// file is played up to the damage; then the job is cancelled and the
// damage is logged (spooler_log.h); *damage (may be null) tells what it is.
// A file that is no job file at all starts no job; one that is no regular
// file (a FIFO, a device) or larger than kMaxJobFileBytes is not read.
SPOOLER_API uint32_t PlayJobFile(HANDLE printer, const std::filesystem::path& file, const char16_t* document,
                                 std::string* damage = nullptr);
// The same for a job file read already; `name` names it in the log.
SPOOLER_API uint32_t PlayJobBytes(HANDLE printer, std::span<const uint8_t> bytes, const std::string& name,
                                  const char16_t* document, std::string* damage = nullptr);
// The largest job file that is played again or taken apart.
inline constexpr size_t kMaxJobFileBytes = size_t{1} << 30;

// Internal to the spooler library: takes the jobs of the printer whose
// writer died off the queue, with their files; and one such job.
void ReclaimDeadJobs(const std::u16string& printer);
struct JobRecord;
void ReclaimJob(const JobRecord& job);

}  // namespace spl
