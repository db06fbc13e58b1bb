#pragma once
#include <cstdint>

namespace win {

// Outcome of a platform call. The system's own status codes are mapped from
// these by the callers (the common services, the spooler stand-in, ...).
enum class Status : int32_t {
  Ok = 0,
  NotFound = -1,      // file, key, value, module or entry absent
  BadName = -2,       // a name the store cannot hold (']', '=', line break ...)
  IoError = -3,       // the file system refused
  Timeout = -4,       // a bounded wait ran out
  BadFormat = -5,     // a stored file could not be parsed
  Exists = -6,        // created exclusively and already there
  Invalid = -7,       // bad argument
  Refused = -8,       // a runtime root or folder that others could change
  // A mutex whose owner ended without giving it back: the caller owns it
  // now, and what it guards may be half changed.
  Abandoned = 1,
};

inline bool Ok(Status s) { return s == Status::Ok; }

}  // namespace win
