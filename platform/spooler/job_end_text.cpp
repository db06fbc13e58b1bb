/*
 * Turns the error a job ended with into a sentence for a person. JobEndText picks the sentence by
 * error code, and its time-out case calls PortWriteTimeoutText to name the port's limit and the
 * setting behind it. Neither keeps state: the limit is looked up when the text is made, so it is
 * the one in force then.
 */
#include "platform/spooler/job_end_text.h"

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/shown_text.h"
#include "platform/win/text.h"

namespace spl {

std::string PortWriteTimeoutText() {
  const PortWriteTimeout timeout = PortWriteTimeoutInForce();
  std::string text = "the port's write time-out, " + std::to_string(timeout.seconds) +
                     " s (WIN.INI [windows] TransmissionRetryTimeout";
  // Three endings: no setting gives "is not set: the default"; a setting that gave the seconds is
  // shown as it stands; one that did not is shown with the remark that the default holds.
  if (!timeout.setting) return text + " is not set: the default)";
  text += "=" + win::ShownText(win::ToUtf8(*timeout.setting));
  return text + (timeout.by_setting ? ")" : ", which names none: the default)");
}

std::string JobEndText(uint32_t error) {
  switch (error) {
    case ERROR_SUCCESS:
      return "the job printed";
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED:
      return "the job was cancelled before it printed whole";
    case ERROR_DEV_NOT_EXIST:
      return "the printer went away, or its port failed, while it held the job: the job did not print whole";
    case ERROR_PRINT_CANCELLED:
      return "the printer's driver gave the job up before it printed whole (the printer stopped taking it, or the "
             "driver met an error, which it logged)";
    case ERROR_BUSY:
      return "the printer's port stayed with another job that made no progress for as long as a job waits for it: "
             "the job was given up";
    case ERROR_LOCK_FAILED:
      return "a lock the job needs (its port's turn or its writer's) cannot be taken";
    case ERROR_TIMEOUT:
      return "a time-out ended the job: the printer took nothing of it for " + PortWriteTimeoutText() +
             ", or the printer's user-mode driver did not answer within 10 minutes";
    case ERROR_DISK_FULL:
      return "the disk of the spool folder is full: the job was given up";
    case ERROR_WRITE_FAULT:
      return "the job could not be written whole";
    // Unlisted codes end here, so callers get a sentence for any value.
    default:
      return "the job could not be printed";
  }
}

}  // namespace spl
