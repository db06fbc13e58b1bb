#pragma once
// A job that fails because a file of it could not grow says so: the write
// that met the full disk (or the file-size limit) left that as the thread's
// last error.
#include <string>

#include "platform/win/last_error.h"
#include "platform/win/root.h"

namespace demo {

// `error` is a last error of the platform's or the spooler's (both give a
// full disk the same number).
// Every file a job writes (its spool and spill files, what its port takes)
// is below the runtime root, which is named as the place.
inline std::string DiskFullNote(uint32_t error = win::GetLastError()) {
  if (error != win::kErrorDiskFull) return {};
  return ": the disk is full under the runtime root " + win::RuntimeRoot().string() + " (" +
         std::string(win::ErrorText(win::kErrorDiskFull)) + ")";
}

}  // namespace demo
