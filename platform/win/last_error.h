#pragma once
// The calling thread's last error: platform calls that fail leave the
// reason here, and callers that answer 0 or null leave theirs, as the
// port stack does.
#include <cstdint>
#include <string_view>

#include "platform/win/export.h"

namespace win {

// Error values that the platform and the port stack leave.
enum : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorDiskFull = 112,
  kErrorGenFailure = 31,
  kErrorNotSupported = 50,
  kErrorInvalidParameter = 87,
  kErrorSemTimeout = 121,
  kErrorInsufficientBuffer = 122,
  kErrorAlreadyExists = 183,
  kErrorDllInitFailed = 1114,
  kErrorWaitTimeout = 258,
  // A write the printer did not take within its time-out; the port stack
  // reads this value as a printer time-out.
  kErrorPrinterTimeout = 512,
  kErrorPrivilegeNotHeld = 1314,
  kErrorTimeout = 1460,
};

WIN_API uint32_t GetLastError();
WIN_API void SetLastError(uint32_t error);

// A line of text for an error value (the system's message for it); a
// generic line for values without one.
WIN_API std::string_view ErrorText(uint32_t error);

}  // namespace win
