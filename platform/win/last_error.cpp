/*
 * Keeps one error value per thread and turns known values into fixed English lines. The value
 * stays until the same thread sets another; reading it does not clear it.
 */
#include "platform/win/last_error.h"

namespace win {

namespace {
// Thread-local, so a failure on one thread cannot overwrite the reason another is about to read.
// Each thread starts at success.
thread_local uint32_t t_last_error = kErrorSuccess;
}  // namespace

uint32_t GetLastError() { return t_last_error; }
void SetLastError(uint32_t error) { t_last_error = error; }

// The views point at string literals, so they stay valid for the whole run and need no copy.
std::string_view ErrorText(uint32_t error) {
  switch (error) {
    case kErrorSuccess: return "The operation completed successfully.";
    case kErrorInvalidFunction: return "Incorrect function.";
    case kErrorFileNotFound: return "The system cannot find the file specified.";
    case kErrorAccessDenied: return "Access is denied.";
    case kErrorInvalidHandle: return "The handle is invalid.";
    case kErrorNotEnoughMemory: return "Not enough storage is available to process this command.";
    case kErrorInvalidData: return "The data is invalid.";
    case kErrorDiskFull: return "There is not enough space on the disk.";
    case kErrorGenFailure: return "A device attached to the system is not functioning.";
    case kErrorNotSupported: return "The request is not supported.";
    case kErrorInvalidParameter: return "The parameter is incorrect.";
    // The time-out values keep separate lines, so a log shows which kind of wait ran out.
    case kErrorSemTimeout: return "The semaphore timeout period has expired.";
    case kErrorInsufficientBuffer: return "The data area passed to a system call is too small.";
    case kErrorAlreadyExists: return "Cannot create a file when that file already exists.";
    case kErrorDllInitFailed: return "A dynamic link library (DLL) initialization routine failed.";
    case kErrorWaitTimeout: return "The wait operation timed out.";
    case kErrorPrinterTimeout: return "The printer did not take the data within its time-out.";
    case kErrorPrivilegeNotHeld: return "A required privilege is not held by the client.";
    case kErrorTimeout: return "This operation returned because the timeout period expired.";
    // Values come from callers unchecked, so one outside the list still gets a printable line.
    default: return "Unknown error.";
  }
}

}  // namespace win
